#!/usr/bin/env bash
# The 3D frame of vlview's ray caster and of VTK's GPU ray caster, side by side
# in one run on the same display (Xvfb, Mesa's software renderer): the sample
# volume at 800 x 600, camera as the 3D viewer opens, turning 2 degrees a frame.
# Both sample every stepMm millimetres (vlview's step, half the smallest voxel
# spacing) with the same preset file: the default one (as the 3D view opens)
# and ct-bone (shaded). Also vlview's interactive (drag) frames with both.
# Ends with the 2D frame at 1024 x 1024.
#
#   bench/render/run-3d-comparison.sh BUILD_DIR [FRAMES]
#
# Needs Debian's python3-vtk9 (benchmark only; not a dependency of vlview).
set -euo pipefail
build=${1:?usage: run-3d-comparison.sh BUILD_DIR [FRAMES]}
frames=${2:-30}
here=$(cd "$(dirname "$0")" && pwd)
presets=$(cd "$here/../../resources/presets" && pwd)
sample="$build/app/512x512x463-16U.raw"
export LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  set -euo pipefail
  build=$1; here=$2; sample=$3; presets=$4; frames=$5
  bench() { "$build/app/vlview" --render-bench --frames "$frames" "$@" 2>/dev/null; }
  opened=$(bench)
  bone=$(bench --preset ct-bone)
  opened_drag=$(bench --interactive)
  bone_drag=$(bench --preset ct-bone --interactive)
  step=$(/usr/bin/python3 -c "import json, sys; print(json.loads(sys.argv[1])[\"stepMm\"])" "$opened")
  peer() { /usr/bin/python3 "$here/vtk_peer.py" "$sample" --sample-distance "$step" --frames "$frames" "$@"; }
  vtk_opened=$(peer --preset "$presets/default.json")
  vtk_bone=$(peer --preset "$presets/ct-bone.json")
  printf "%s\n" "$opened" "$bone" "$opened_drag" "$bone_drag" "$vtk_opened" "$vtk_bone" >&2
  flat=$("$build/bench/render/bench_render" --benchmark_filter=BM_Frame2D --benchmark_format=json 2>/dev/null || echo "{\"benchmarks\": []}")
  /usr/bin/python3 - "$opened" "$bone" "$opened_drag" "$bone_drag" "$vtk_opened" "$vtk_bone" "$flat" <<"PY"
import json, sys
opened, bone, opened_drag, bone_drag, vtk_opened, vtk_bone, flat = [json.loads(a) for a in sys.argv[1:]]
step = opened["stepMm"]
for name, ours, peer in (("default (as opened)", opened, vtk_opened), ("ct-bone", bone, vtk_bone)):
    mine, p90, theirs = ours["medianMs"], ours["p90Ms"], peer["median_ms"]
    print(f"3D 800x600 {name}, step {step} mm: vlview {mine:.1f} ms (p90 {p90:.1f}), "
          f"VTK {theirs:.1f} ms, ratio {mine / theirs:.2f}")
for name, ours in (("default (as opened)", opened_drag), ("ct-bone", bone_drag)):
    mine, p90 = ours["medianMs"], ours["p90Ms"]
    print(f"3D 800x600 {name}, interactive: vlview {mine:.1f} ms (p90 {p90:.1f})")
for b in flat["benchmarks"]:
    if b.get("aggregate_name") == "median":
        run = b["run_name"].split("/")[1]
        time = b["real_time"]
        print(f"2D 1024x1024 {run}: median {time:.2f} ms")
PY
' _ "$build" "$here" "$sample" "$presets" "$frames"
