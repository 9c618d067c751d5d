#!/usr/bin/env bash
# Checks a wheel where a user of Debian 12 (bookworm, CPython 3.11) or
# Debian 13 (trixie, CPython 3.13) would meet it: in a chroot of each that
# holds only python3, python3-venv and python3-pip (no compiler, no -dev or
# library packages), the wheel goes into a fresh virtual environment of the
# chroot's own /usr/bin/python3 and runs the README's first example, which must
# print what its comments say (tools/readme_example.py).
#
# Usage: scripts/check_wheel_chroots.sh [--create-only] [WHEEL]
#   WHEEL          default: the newest dist/roadmesh-*.whl
#   --create-only  make the chroots and stop
# Environment:
#   ROADMESH_CHROOTS        where the chroots live (default: build/chroots)
#   ROADMESH_CHROOT_SUITES  which Debian releases (default: "bookworm trixie")
#   ROADMESH_DEBIAN_MIRROR  default: the Debian mirror of this machine's apt sources
#
# The chroots are made once with debootstrap (installed with apt-get when
# missing) and kept; delete a chroot's folder to make it again. Needs root.
# Prints one line per release and exits non-zero when any release fails.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BASE="${ROADMESH_CHROOTS:-$ROOT/build/chroots}"
read -r -a SUITES <<<"${ROADMESH_CHROOT_SUITES:-bookworm trixie}"
PACKAGES=(python3 python3-venv python3-pip ca-certificates)
READY=.roadmesh-chroot-ready
# Inside a chroot: where the wheel, the example and the environment go.
WORK=/opt/roadmesh-check
HOST_PYTHON="$ROOT/.venv/bin/python"
[[ -x "$HOST_PYTHON" ]] || HOST_PYTHON=/usr/bin/python3

CREATE_ONLY=0
WHEEL=""
for arg in "$@"; do
  case "$arg" in
    --create-only) CREATE_ONLY=1 ;;
    -h | --help) sed -n '2,19p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "check_wheel_chroots: unknown option $arg" >&2; exit 2 ;;
    *) WHEEL="$arg" ;;
  esac
done
if [[ "$(id -u)" != 0 ]]; then
  echo "check_wheel_chroots: needs root (debootstrap, chroot, mount)" >&2
  exit 2
fi

# The mounts this run made, undone on any exit, innermost first.
MOUNTS=()
unmount_all() {
  local i
  for ((i = ${#MOUNTS[@]} - 1; i >= 0; i--)); do
    umount "${MOUNTS[i]}" 2>/dev/null || umount -l "${MOUNTS[i]}" || true
  done
  MOUNTS=()
}
trap unmount_all EXIT
# A signal ends the run through the EXIT trap, so the mounts go with it.
trap 'exit 1' INT TERM HUP

mount_proc() {
  local target="$1/proc"
  if ! mountpoint -q "$target"; then
    mount -t proc proc "$target"
    MOUNTS+=("$target")
  fi
}

# A clean environment: nothing of the host's Python, pip or locale settings
# leaks in; pip trusts the chroot's certificate store, which holds the host's
# local authorities too (copied in when the chroot was made).
in_chroot() {
  local dir="$1"
  shift
  env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive PIP_CERT=/etc/ssl/certs/ca-certificates.crt \
    PIP_DISABLE_PIP_VERSION_CHECK=1 chroot "$dir" "$@"
}

debian_mirror() {
  if [[ -n "${ROADMESH_DEBIAN_MIRROR:-}" ]]; then
    echo "$ROADMESH_DEBIAN_MIRROR"
    return
  fi
  local uris
  uris="$({
    cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '/^URIs:/ { for (i = 2; i <= NF; i++) print $i }'
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      awk '/^deb / { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; break } }'
  } | grep -E '/debian/?$' || true)"
  echo "${uris%%$'\n'*}" | grep . || echo http://deb.debian.org/debian
}

# The host's own certificate authorities (an intercepting proxy's, say), so
# that pip in the chroot reaches PyPI wherever the host does.
copy_local_authorities() {
  compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null || return 0
  mkdir -p "$1/usr/local/share/ca-certificates" &&
    cp /usr/local/share/ca-certificates/*.crt "$1/usr/local/share/ca-certificates/"
}

mounted_under() {
  awk -v dir="$1" 'index($2, dir "/") == 1 || $2 == dir { print $2 }' /proc/mounts
}

make_chroot() {
  local suite="$1" dir="$BASE/$1"
  [[ -f "$dir/$READY" ]] && return 0
  local new="$dir.new"
  for stale in "$dir" "$new"; do
    if [[ -e "$stale" ]]; then
      if [[ -n "$(mounted_under "$stale")" ]]; then
        echo "check_wheel_chroots: $stale is unfinished and has mounts inside; unmount them first:" >&2
        mounted_under "$stale" >&2
        exit 1
      fi
      rm -rf "$stale"
    fi
  done
  if ! command -v debootstrap >/dev/null; then
    apt-get install -y -q debootstrap >/dev/null || { apt-get update -q >/dev/null && apt-get install -y -q debootstrap >/dev/null; }
  fi
  local mirror log="$BASE/$suite.create.log"
  mirror="$(debian_mirror)"
  echo "check_wheel_chroots: making the $suite chroot from $mirror in $dir (log: $log)"
  mkdir -p "$new"
  # One && chain: errexit does not reach inside a list that ends in ||.
  {
    debootstrap --variant=minbase "$suite" "$new" "$mirror" &&
      cp /etc/resolv.conf "$new/etc/resolv.conf" &&
      copy_local_authorities "$new" &&
      mount_proc "$new" &&
      in_chroot "$new" apt-get update -q &&
      in_chroot "$new" apt-get install -y -q --no-install-recommends "${PACKAGES[@]}" &&
      in_chroot "$new" update-ca-certificates &&
      in_chroot "$new" apt-get clean &&
      unmount_all
  } >"$log" 2>&1 || {
    tail -n 20 "$log" >&2
    echo "check_wheel_chroots: making the $suite chroot failed (log: $log)" >&2
    exit 1
  }
  touch "$new/$READY"
  mv "$new" "$dir"
}

# Runs the README example from WHEEL in the chroot of SUITE; prints one line.
check_in() {
  local suite="$1" wheel="$2" dir="$BASE/$1"
  local log="$BASE/$suite.check.log" python
  rm -rf "${dir:?}$WORK"
  mkdir -p "$dir$WORK"
  cp "$wheel" "$dir$WORK/"
  "$HOST_PYTHON" "$ROOT/tools/readme_example.py" write "$dir$WORK/readme_example.py"
  mount_proc "$dir"
  python="$(in_chroot "$dir" /usr/bin/python3 -c 'import platform; print(platform.python_version())')"
  local status=0
  {
    echo "== $suite, CPython $python: $(basename "$wheel")"
    in_chroot "$dir" /usr/bin/python3 -m venv "$WORK/venv" &&
      in_chroot "$dir" "$WORK/venv/bin/pip" install "$WORK/$(basename "$wheel")" &&
      in_chroot "$dir" sh -c "cd $WORK && exec venv/bin/python readme_example.py >output.txt" &&
      cat "$dir$WORK/output.txt" &&
      "$HOST_PYTHON" "$ROOT/tools/readme_example.py" check "$dir$WORK/output.txt"
  } >"$log" 2>&1 || status=$?
  unmount_all
  if [[ $status == 0 ]]; then
    echo "$suite (CPython $python): pass - the README example printed what its comments say"
  else
    echo "$suite (CPython $python): FAIL (log: $log)"
    grep -E 'ERROR|Error|error|readme example' "$log" | tail -n 3 | sed 's/^/    /'
  fi
  return $status
}

mkdir -p "$BASE"
exec 9>"$BASE/.lock"
flock 9
for suite in "${SUITES[@]}"; do
  make_chroot "$suite"
done
[[ $CREATE_ONLY == 1 ]] && exit 0

if [[ -z "$WHEEL" ]]; then
  WHEEL="$(ls -t "$ROOT"/dist/roadmesh-*.whl 2>/dev/null | head -n 1 || true)"
  [[ -n "$WHEEL" ]] || { echo "check_wheel_chroots: no dist/roadmesh-*.whl; run scripts/wheel.sh or name a wheel" >&2; exit 2; }
fi
[[ -f "$WHEEL" ]] || { echo "check_wheel_chroots: no wheel at $WHEEL" >&2; exit 2; }
WHEEL="$(cd "$(dirname "$WHEEL")" && pwd)/$(basename "$WHEEL")"

failed=0
for suite in "${SUITES[@]}"; do
  check_in "$suite" "$WHEEL" || failed=1
done
exit $failed
