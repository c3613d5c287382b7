# Whether this machine runs 32-bit x86 (i386) Linux programs, and how.
# Sourced by tools/setup.sh and tests/wine/wine-common.sh.
#
# The 32-bit Wine loader is an i386 program. Some kernels run those natively;
# others refuse them ("Exec format error"). On those, qemu's user-mode
# emulator can run them once binfmt_misc hands i386 ELF files to it: slow
# (some twenty times), but enough to run the 32-bit stub in a few tests.
#
#   i386_mode      prints native, emulated or none
#   ensure_i386    (setup, as root) registers the emulator where the kernel
#                  needs it; prints one line saying what it did

I386_BINFMT_DIR=/proc/sys/fs/binfmt_misc
I386_ENTRY=qemu-i386
I386_EMULATOR=/usr/bin/qemu-i386-static

# The ELF header of an i386 executable or shared object, and the bits that
# matter, as qemu's own binfmt configuration registers them.
I386_MAGIC='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
I386_MASK='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

# The smallest i386 program: an ELF header, one loadable segment and
# "mov eax,1; xor ebx,ebx; int 0x80" (exit 0). Written here so that the
# question can be asked before any i386 package is installed.
i386_runs() {
  local probe status
  probe=$(mktemp "${TMPDIR:-/tmp}/i386-probe.XXXXXX") || return 1
  printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'`
        `'\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00'`
        `'\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00'`
        `'\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08'`
        `'\x00\x80\x04\x08\x5d\x00\x00\x00\x5d\x00\x00\x00\x05\x00\x00\x00'`
        `'\x00\x10\x00\x00\xb8\x01\x00\x00\x00\x31\xdb\xcd\x80' >"$probe"
  chmod +x "$probe"
  "$probe" 2>/dev/null
  status=$?
  rm -f "$probe"
  return $status
}

i386_entry_enabled() {
  [ -f "$I386_BINFMT_DIR/$I386_ENTRY" ] && head -1 "$I386_BINFMT_DIR/$I386_ENTRY" | grep -qx enabled
}

i386_mode() {
  if ! i386_runs; then
    echo none
  elif i386_entry_enabled; then
    echo emulated
  else
    echo native
  fi
}

# Whether the kernel itself runs i386 programs: asked with the emulator's
# entry switched off for a moment, so that the answer is the kernel's.
i386_native() {
  local status=0
  if i386_entry_enabled; then
    echo 0 >"$I386_BINFMT_DIR/$I386_ENTRY" 2>/dev/null || return 1
    i386_runs || status=1
    echo 1 >"$I386_BINFMT_DIR/$I386_ENTRY"
    return $status
  fi
  i386_runs
}

i386_drop_entry() {
  [ -f "$I386_BINFMT_DIR/$I386_ENTRY" ] && echo -1 >"$I386_BINFMT_DIR/$I386_ENTRY" 2>/dev/null
  return 0
}

ensure_i386() {
  if i386_native; then
    # The kernel's own support is faster than any emulator: drop ours.
    if i386_entry_enabled; then
      i386_drop_entry
      echo "setup: i386 programs run natively; removed the emulator's binfmt entry"
    fi
    return 0
  fi
  if i386_entry_enabled && i386_runs; then
    echo "setup: this kernel runs no i386 program; they run through qemu (binfmt entry $I386_ENTRY present)"
    return 0
  fi
  local why=""
  if [ "$(id -u)" != 0 ]; then
    why="registering the emulator needs root"
  elif [ ! -x "$I386_EMULATOR" ]; then
    why="$I386_EMULATOR is missing (package qemu-user-static)"
  else
    [ -f "$I386_BINFMT_DIR/register" ] ||
      mount -t binfmt_misc binfmt_misc "$I386_BINFMT_DIR" 2>/dev/null || why="cannot mount binfmt_misc"
    if [ -z "$why" ]; then
      i386_drop_entry
      # F: the kernel opens the emulator now, so that it serves every
      # process whatever its root.
      printf '%s' ":$I386_ENTRY:M::$I386_MAGIC:$I386_MASK:$I386_EMULATOR:F" \
        >"$I386_BINFMT_DIR/register" 2>/dev/null || why="the kernel refused the binfmt_misc entry"
    fi
    [ -z "$why" ] && ! i386_runs && why="an i386 program still does not run through the emulator"
  fi
  if [ -n "$why" ]; then
    echo "setup: this kernel runs no i386 program and the emulator could not be registered ($why):" \
      "the 32-bit stub cannot be run here; the Wine tests run the 64-bit stub only"
    return 0
  fi
  echo "setup: this kernel runs no i386 program; registered qemu-i386 with binfmt_misc: the" \
    "32-bit Wine runs emulated"
}
