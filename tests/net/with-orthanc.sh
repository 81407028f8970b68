#!/usr/bin/env bash
# Runs a command beside a private Orthanc archive.
#
#   with-orthanc.sh COMMAND [ARG...]
#
# Orthanc 1.10 cannot bind one address and listens on every interface, so it
# runs inside a new network namespace that has only the loopback interface
# (as root with `unshare -n`, as a user with `unshare -rn`). The command runs
# in the same namespace and reaches the archive on 127.0.0.1 through:
#
#   VL_ORTHANC_DICOM   dicom://ORTHANC@127.0.0.1:4242
#   VL_ORTHANC_WEB     http://127.0.0.1:8042/dicom-web
#   VL_ORTHANC_REST    http://127.0.0.1:8042
#   VL_ORTHANC_STORAGE the archive's storage folder (a temporary one)
#   VL_ORTHANC_PID     the archive's process, for tests that stop it mid-retrieve
#
# The archive knows our AE titles VLVIEW (port 11112) and VLMOVE (port 11113)
# as modalities, so it answers their C-FIND, C-GET and C-MOVE. It checks the
# called AE title, so a wrong one is rejected.
#
# Exits 77 (a skip for CTest) when no namespace can be made or Orthanc is
# missing; otherwise with the command's status.
set -uo pipefail

if [[ "${VL_IN_ORTHANC_NAMESPACE:-}" != 1 ]]; then
  if ! command -v Orthanc >/dev/null; then
    echo "with-orthanc: Orthanc is not installed (scripts/install-deps.sh installs it); skipping" >&2
    exit 77
  fi
  if [[ $(id -u) -eq 0 ]]; then unshare_flags=-n; else unshare_flags=-rn; fi
  if ! unshare $unshare_flags true 2>/dev/null; then
    echo "with-orthanc: cannot make a private network namespace (unshare $unshare_flags); skipping" >&2
    exit 77
  fi
  VL_IN_ORTHANC_NAMESPACE=1 exec unshare $unshare_flags bash "$0" "$@"
fi

ip link set lo up || { echo "with-orthanc: cannot bring up loopback" >&2; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vl-orthanc.XXXXXX")
orthanc_pid=""
cleanup() {
  [[ -n "$orthanc_pid" ]] && kill "$orthanc_pid" 2>/dev/null && wait "$orthanc_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

plugins=/usr/share/orthanc/plugins
cat >"$work/orthanc.json" <<JSON
{
  "Name": "vlview-test",
  "StorageDirectory": "$work/storage",
  "IndexDirectory": "$work/storage",
  "StorageCompression": false,
  "HttpServerEnabled": true,
  "HttpPort": 8042,
  "RemoteAccessAllowed": false,
  "AuthenticationEnabled": false,
  "DicomServerEnabled": true,
  "DicomAet": "ORTHANC",
  "DicomPort": 4242,
  "DicomCheckCalledAet": true,
  "DicomCheckModalityHost": false,
  "DicomAlwaysAllowEcho": true,
  "DicomAlwaysAllowStore": true,
  "DicomScuTimeout": 10,
  "DicomModalities": {
    "vlview": ["VLVIEW", "127.0.0.1", 11112],
    "vlmove": ["VLMOVE", "127.0.0.1", 11113]
  },
  "Plugins": ["$plugins/libOrthancDicomWeb.so", "$plugins/libOrthancGdcm.so"],
  "DicomWeb": { "Enable": true, "Root": "/dicom-web/", "EnableWado": true, "StudiesMetadata": "Full" },
  "Gdcm": { "Enable": true },
  "ConcurrentJobs": 2,
  "LimitFindResults": 0,
  "LimitFindInstances": 0
}
JSON

Orthanc "$work/orthanc.json" >"$work/orthanc.log" 2>&1 &
orthanc_pid=$!
for _ in $(seq 1 200); do
  curl -sf http://127.0.0.1:8042/system >/dev/null 2>&1 && break
  if ! kill -0 "$orthanc_pid" 2>/dev/null; then
    echo "with-orthanc: Orthanc did not start:" >&2
    cat "$work/orthanc.log" >&2
    exit 1
  fi
  sleep 0.1
done
if ! curl -sf http://127.0.0.1:8042/system >/dev/null; then
  echo "with-orthanc: Orthanc did not answer within 20 s" >&2
  cat "$work/orthanc.log" >&2
  exit 1
fi

export VL_ORTHANC_DICOM="dicom://ORTHANC@127.0.0.1:4242"
export VL_ORTHANC_WEB="http://127.0.0.1:8042/dicom-web"
export VL_ORTHANC_REST="http://127.0.0.1:8042"
export VL_ORTHANC_STORAGE="$work/storage"
export VL_ORTHANC_PID="$orthanc_pid"
"$@"
status=$?
if [[ $status -ne 0 && -n "${VL_ORTHANC_SHOW_LOG:-}" ]]; then cat "$work/orthanc.log" >&2; fi
exit $status
