#!/usr/bin/env bash
# The 3D frame of vlview's ray caster and of VTK's GPU ray caster, side by side
# in one run on the same display (Xvfb, Mesa's software renderer): the sample
# volume at 800 x 600, camera and colours as the 3D viewer opens, one voxel per
# sample along the view. Also the 2D frame at 1024 x 1024.
#
#   bench/render/run-3d-comparison.sh BUILD_DIR
#
# Needs Debian's python3-vtk9 (benchmark only; not a dependency of vlview).
set -euo pipefail
build=${1:?usage: run-3d-comparison.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
sample="$build/app/512x512x463-16U.raw"
export LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  set -euo pipefail
  build=$1; here=$2; sample=$3
  ours=$("$build/bench/render/bench_render" --benchmark_filter=BM_Frame3D --benchmark_format=json 2>/dev/null)
  vtk_default=$(/usr/bin/python3 "$here/vtk_peer.py" "$sample" --sample-distance 1.0)
  vtk_fine=$(/usr/bin/python3 "$here/vtk_peer.py" "$sample" --sample-distance 0.625)
  vtk_bone=$(/usr/bin/python3 "$here/vtk_peer.py" "$sample" --sample-distance 1.0 --level 1600 --width 1200)
  flat=$("$build/bench/render/bench_render" --benchmark_filter=BM_Frame2D --benchmark_format=json 2>/dev/null)
  /usr/bin/python3 - "$ours" "$vtk_default" "$vtk_fine" "$vtk_bone" "$flat" <<"PY"
import json, sys
ours, vtk_default, vtk_fine, vtk_bone, flat = sys.argv[1:]
def medians(text):
    return {b["run_name"].split("/")[1]: b["real_time"] for b in json.loads(text)["benchmarks"]
            if b.get("aggregate_name") == "median"}
mine = medians(ours)
default = mine["opened"]
bone = mine["bone"]
peer = json.loads(vtk_default)["median_ms"]
fine = json.loads(vtk_fine)["median_ms"]
peer_bone = json.loads(vtk_bone)["median_ms"]
print(f"3D 800x600, window -10/1300 (as opened): vlview {default:.1f} ms, VTK (1.0 mm) {peer:.1f} ms, ratio {default / peer:.2f}; VTK (0.625 mm) {fine:.1f} ms, ratio {default / fine:.2f}")
print(f"3D 800x600, window 1600/1200 (bone):     vlview {bone:.1f} ms, VTK (1.0 mm) {peer_bone:.1f} ms, ratio {bone / peer_bone:.2f}")
for name, value in medians(flat).items():
    print(f"2D 1024x1024 {name}: median {value:.2f} ms")
PY
' _ "$build" "$here" "$sample"
