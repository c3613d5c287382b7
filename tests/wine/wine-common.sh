# Shared by tests/wine/run.sh and tools/demo.sh (sourced): the Wine settings,
# the prefix, and the X server everything runs in.

# The programs every Wine run needs; stops with a message when one is
# missing.
require_built_tools() {
  BUILDER=$ROOT/build/native/sorvex-build
  STUB=$ROOT/build/win32/sorvex-stub.exe
  DRIVER=$ROOT/build/win32/sorvex-driver.exe
  local f
  for f in "$BUILDER" "$STUB" "$DRIVER"; do
    if [ ! -e "$f" ]; then
      echo "$f is missing (make build first)" >&2
      return 1
    fi
  done
}

# Re-runs the calling script inside a fresh Xvfb server (once).
run_in_xvfb() {
  if [ -z "${SORVEX_IN_XVFB:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" env SORVEX_IN_XVFB=1 "$@"
  fi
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
    wineboot -i >"$log" 2>&1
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
