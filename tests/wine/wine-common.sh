# Shared by tests/wine/run.sh and tools/demo.sh (sourced): the Wine settings,
# the prefix, the stubs of both kinds, and the X server everything runs in.
source "$ROOT/tools/i386.sh"

# The 64-bit loader runs 64-bit programs itself and hands 32-bit ones to the
# 32-bit loader (an i386 program: native or emulated, see tools/i386.sh).
WINE=/usr/lib/wine/wine64

# The system's Python, whose packages setup installs (pefile).
PYTHON=/usr/bin/python3

# The programs every Wine run needs; stops with a message when one is
# missing. stub_of and driver_of name a kind's (x86 or x64) stub and driver.
require_built_tools() {
  BUILDER=$ROOT/build/native/sorvex-build
  local f
  for f in "$BUILDER" "$(stub_of x86)" "$(driver_of x86)" "$(stub_of x64)" "$(driver_of x64)" "$WINE"; do
    if [ ! -e "$f" ]; then
      echo "$f is missing (make build first)" >&2
      return 1
    fi
  done
}

build_dir_of() {
  case $1 in
    x86) echo "$ROOT/build/win32" ;;
    x64) echo "$ROOT/build/win64" ;;
  esac
}
stub_of() { echo "$(build_dir_of "$1")/sorvex-stub.exe"; }
driver_of() { echo "$(build_dir_of "$1")/sorvex-driver.exe"; }

# How much longer the driver's waits and a case's limit are for a kind: an
# emulated i386 Wine is far slower than a native one.
timeout_scale_of() {
  if [ "$1" = x86 ] && [ "$(i386_mode)" = emulated ]; then
    echo 4
  else
    echo 1
  fi
}

# Re-runs the calling script inside a fresh Xvfb server (once), with a window
# manager: windows get their frames as on a desktop, and Wine does not wait
# for a manager's answer each time it hides a window.
run_in_xvfb() {
  if [ -z "${SORVEX_IN_XVFB:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" env SORVEX_IN_XVFB=1 "$@"
  fi
  if ! command -v openbox >/dev/null; then
    echo "openbox is missing (make setup installs it)" >&2
    exit 1
  fi
  openbox --sm-disable >/dev/null 2>&1 &
  # Ready once it has claimed the screen's window-manager selection.
  local waited
  for waited in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
}

# Wine quiet, no Mono or Gecko installers, this prefix.
use_wine_prefix() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
}

# Creates the prefix (some 20 to 40 s) and keeps the Wine server up for the
# programs that follow; stop it with stop_wine.
start_wine() {
  local log=$1
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$WINE" wineboot -i >"$log" 2>&1
    wineserver -w
  fi
  wineserver -p
}

stop_wine() {
  wineserver -k 2>/dev/null
}

# The Windows path of a host path (Wine's Z: drive is the host's root).
windows_path() {
  local p
  p=$(realpath -m "$1")
  echo "Z:${p//\//\\}"
}
