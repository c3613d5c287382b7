#!/bin/bash
# The Win32 end-to-end tests: the real stubs under Wine and Xvfb, operated by
# the test driver of the same kind. One fresh Wine prefix per run
# (build/wine/prefix); every tests/wine/*.script is a case (see prepare.py for
# its directives).
#
# Every case runs on the 64-bit stub (x64) under 64-bit Wine. The 32-bit
# stub (x86), the product, runs every case where the kernel runs i386
# programs itself, the cases of x86-emulated.list where they run only through
# the emulator, and none where they do not run at all. A case with the
# directive "#% only x86" or "#% only x64" runs on that stub alone.
# SORVEX_X86_ALL=1 runs every case on an emulated 32-bit stub too.
#
#   tests/wine/run.sh [CASE...]     only the named cases
#
# Prints one line per case and stub, why any were not run, and
# "N passed, M failed, K skipped" last (skipped: not run on a stub, never
# counted as passed); exits non-zero on failure.
set -uo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
source tests/wine/wine-common.sh
WINE_DIR=$ROOT/build/wine

if ! require_built_tools; then
  echo "0 passed, 1 failed"
  exit 1
fi

# Everything below runs inside one X server.
run_in_xvfb "$ROOT/tests/wine/run.sh" "$@"

if [ $# -gt 0 ]; then
  cases=("$@")
else
  cases=()
  for script in tests/wine/*.script; do cases+=("$(basename "$script" .script)"); done
fi

mode=$(i386_mode)
[ "$mode" = emulated ] && [ "${SORVEX_X86_ALL:-}" = 1 ] && mode=native
case $mode in
  native) x86_note="every case" ;;
  emulated) x86_note="the cases of tests/wine/x86-emulated.list (i386 runs only through the emulator)" ;;
  *) x86_note="no case (this kernel runs no i386 program and no emulator is registered: see make setup)" ;;
esac

# Whether a case runs on a kind of stub; prints the reason when it does not.
runs_on() {
  local name=$1 kind=$2 only
  only=$(sed -n 's/^#% only \(x86\|x64\)$/\1/p' "tests/wine/$name.script")
  if [ -n "$only" ] && [ "$only" != "$kind" ]; then
    echo "meant for the $only stub only"
    return 1
  fi
  [ "$kind" = x64 ] && return 0
  case $mode in
    native) return 0 ;;
    emulated)
      grep -qx "$name" tests/wine/x86-emulated.list && return 0
      echo "not in the emulated subset"
      ;;
    *) echo "no i386 support" ;;
  esac
  return 1
}

use_wine_prefix "$WINE_DIR/prefix"
start=$SECONDS
rm -rf "$WINE_DIR"
mkdir -p "$WINE_DIR/logs"
start_wine "$WINE_DIR/logs/wineboot.log"
echo "wine tests: prefix ready in $((SECONDS - start)) s (i386: $mode)"

passed=0
failed=0
skipped=0
not_run=()
failures=()
for kind in x64 x86; do
  work=$WINE_DIR/work/$kind
  mkdir -p "$work"
  cp "$(driver_of "$kind")" "$(build_dir_of "$kind")/sorvex-companion.exe" "$(build_dir_of "$kind")/sorvex-planted.dll" \
    "$work/"
  scale=$(timeout_scale_of "$kind")
  if [ $kind = x64 ]; then
    echo "== the 64-bit stub (x64) under 64-bit Wine: every case"
  else
    echo "== the 32-bit stub (x86): $x86_note"
  fi
  kind_start=$SECONDS
  ran=0
  for name in "${cases[@]}"; do
    script=tests/wine/$name.script
    if [ ! -f "$script" ]; then
      echo "FAIL $name [$kind]: no such case ($script)"
      failed=$((failed + 1))
      continue
    fi
    if ! why=$(runs_on "$name" "$kind"); then
      skipped=$((skipped + 1))
      not_run+=("$name [$kind]: $why")
      continue
    fi
    log=$WINE_DIR/logs/$kind-$name.log
    case_start=$SECONDS
    ran=$((ran + 1))
    if ! commands=$("$PYTHON" tests/wine/prepare.py "$script" "$work" "$BUILDER" "$(stub_of "$kind")" 2>"$log"); then
      ok=1
    else
      # "#% lang LOCALE": the driver, and the program it starts, run under
      # that locale, from which Wine takes the ANSI code page.
      lang=$(sed -n 's/^#% lang \(.*\)$/\1/p' "$script")
      touch "$work/.case-start"
      # "#% dll-overrides LIST": Wine's WINEDLLOVERRIDES for the case, e.g.
      # native libraries first, searched for as Windows searches.
      overrides=$(sed -n 's/^#% dll-overrides \(.*\)$/\1/p' "$script")
      # "#% user-environment NAME VALUE": the value NAME of HKCU\Environment
      # holds VALUE ($OUT in it expanded) for the case. Wine, like Windows'
      # shell, builds the environment of a program started from the host out
      # of that key (the host's own TMP and TEMP never reach it), and the
      # program under test inherits it from the driver. The key is put back
      # after the case.
      user_environment=$(sed -n 's/^#% user-environment \(.*\)$/\1/p' "$script")
      if [ -n "$user_environment" ]; then
        "$WINE" reg export 'HKCU\Environment' "$WINE_DIR/environment.reg" /y >>"$log" 2>&1
        while read -r variable value; do
          value=${value//\$OUT/$(windows_path "$work/out/$name")}
          echo "HKCU\Environment: $variable = $value" >>"$log"
          LC_ALL=C.UTF-8 "$WINE" reg add 'HKCU\Environment' /v "$variable" /t REG_SZ /d "$value" /f >>"$log" 2>&1
        done <<<"$user_environment"
      fi
      # "#% fixed-random BYTE": the case runs with the getrandom shim that
      # prepare.py built preloaded (Wine passes no LD_PRELOAD of a program's
      # own environment on to its process, so every process of the case has
      # it; it acts in the process of the case's program alone).
      preload=${LD_PRELOAD:-}
      grep -q '^#% fixed-random' "$script" && preload=$work/$name.fixed-random.so
      run_driver() {
        (cd "$work" && LANG=${lang:-$LANG} LC_ALL=${lang:-${LC_ALL:-}} SORVEX_TIMEOUT_SCALE=$scale \
          WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-}${overrides:+;$overrides}" LD_PRELOAD=$preload \
          timeout $((120 * scale)) "$WINE" sorvex-driver.exe "$(basename "$commands")") >>"$log" 2>&1
      }
      printed=$(stat -c %s "$log")
      run_driver
      ok=$?
      # The driver prints each command before it carries it out, its first
      # one too, and a driver that cannot go on says why. A run that printed
      # nothing at all never reached the case: Wine ended the driver before
      # it ran (seen once in CI among some 270 runs). The case has not
      # started, so the driver starts once more, and the log says so.
      if [ $ok != 0 ] && [ "$(stat -c %s "$log")" = "$printed" ]; then
        echo "the driver printed nothing and ended with $ok: Wine did not run it; started once more" >>"$log"
        run_driver
        ok=$?
      fi
      if [ -n "$user_environment" ]; then
        "$WINE" reg delete 'HKCU\Environment' /f >>"$log" 2>&1
        "$WINE" reg import "$WINE_DIR/environment.reg" >>"$log" 2>&1
      fi
      # A case may bring its own source (a spanned set's); otherwise demo/sample.
      reference=demo/sample
      [ -d "$work/$name.source" ] && reference=$work/$name.source
      [ -d "$work/$name-source" ] && reference=$work/$name-source
      if [ $ok = 0 ] && grep -q '^#% check-extracted' "$script"; then
        # "#% check-extracted SUB": the files landed in that folder of $OUT.
        sub=$(sed -n 's/^#% check-extracted \(.*\)$/\1/p' "$script")
        diff -r "$reference" "$work/out/$name/$sub" >>"$log" 2>&1 || ok=1
      fi
      # "#% check-nothing-else-written": whatever the run wrote lies in $OUT.
      if [ $ok = 0 ] && grep -q '^#% check-nothing-else-written' "$script"; then
        written=$(find "$work" "$WINEPREFIX/drive_c" -newer "$work/.case-start" \
          ! -path "$work/out/$name" ! -path "$work/out/$name/*" 2>/dev/null)
        if [ -n "$written" ]; then
          printf 'written outside $OUT:\n%s\n' "$written" >>"$log"
          ok=1
        fi
      fi
      # "#% check-trace": the program ran under Wine's trace, which went to
      # the log; check_trace.py reads it there.
      if [ $ok = 0 ] && grep -q '^#% check-trace' "$script"; then
        # "#% check-trace silent": the run was a silent one.
        trace_mode=$(sed -n 's/^#% check-trace *\(.*\)$/\1/p' "$script")
        "$PYTHON" tests/wine/check_trace.py "$log" "$kind" $trace_mode >"$log.trace" 2>&1 || ok=1
        # A passing case keeps the driver's lines and the findings, not the
        # trace itself (tens of megabytes).
        [ $ok = 0 ] && grep -av '^[0-9a-f]*:[0-9a-f]*:' "$log" >"$log.short" && mv "$log.short" "$log"
        cat "$log.trace" >>"$log"
        rm -f "$log.trace"
      fi
      code_page=$(sed -n 's/^#% check-names \([0-9]*\)$/\1/p' "$script")
      if [ $ok = 0 ] && [ -n "$code_page" ]; then
        "$PYTHON" tests/wine/names.py check "$work/out/$name" "$code_page" >>"$log" 2>&1 || ok=1
      fi
    fi
    mountpoint -q "$work/out/$name" && umount "$work/out/$name"
    if [ $ok = 0 ]; then
      passed=$((passed + 1))
      echo "PASS $name [$kind] ($((SECONDS - case_start)) s)"
      # What a passing case unzipped is checked and done with; some cases
      # write gigabytes, and a CI machine's disk may be small.
      rm -rf "$work/out/$name"
    else
      failed=$((failed + 1))
      echo "disk: $(df -h --output=avail "$work" | tail -1 | tr -d ' ') free in $work" >>"$log"
      # "#% large-output": what a case of gigabytes left goes even so.
      grep -q '^#% large-output' "$script" && rm -rf "$work/out/$name"
      echo "FAIL $name [$kind] ($((SECONDS - case_start)) s); transcript:"
      sed 's/^/    /' "$log" | tail -40
      failures+=("$name [$kind]: $log")
    fi
  done
  echo "wine tests: $ran cases on the $kind stub in $((SECONDS - kind_start)) s"
done

stop_wine
echo "wine tests: done in $((SECONDS - start)) s"
if [ $skipped -gt 0 ]; then
  echo "wine tests: $skipped case runs not run (not counted as passed), by stub and reason:"
  printf '%s\n' "${not_run[@]}" | sed 's/^[^ ]* \[\(x86\|x64\)\]: /\1: /' | sort | uniq -c |
    sed 's/^ *\([0-9]*\) \(.*\)/  \2: \1/'
  [ "$mode" = native ] || echo "wine tests: the 32-bit stub did not run every case; it ran $x86_note"
fi
# The failures' transcripts once more, last, where a shortened log keeps them.
for failure in "${failures[@]}"; do
  echo "== transcript of $failure"
  tail -15 "${failure##*: }" | sed 's/^/    /'
done
echo "$passed passed, $failed failed, $skipped skipped"
[ $failed = 0 ]
