// Fault injection and the native memory calls.
#include <malloc.h>
#include <stdlib.h>
#include <string.h>

#include <functional>

#include <map>
#include <vector>

#include "platform/posix/posix_internal.h"

namespace {

// Per-call state indexed by PosixCall: calls counts every call made, and pending maps an absolute
// call number to the result to inject. requested records sizes only for Read and Write. A
// diskSpace of -1 means no limit.
struct Faults {
  int calls[(int)PosixCall::Count] = {};
  std::multimap<int, long> pending[(int)PosixCall::Count];  // call number -> result
  std::vector<UINT> requested[(int)PosixCall::Count];       // bytes each read or write asked for
  bool traceReads = false;                                  // readOffsets is kept
  std::vector<long> readOffsets;                            // where in its file each read began
  long diskSpace = -1;
  std::function<void(const BYTE*, size_t)> freeHook;
};

Faults& F() {
  static Faults faults;
  return faults;
}

}  // namespace

// nth counts from the calls made so far, so nth 1 is the next call. For example, after 3 reads,
// nth 2 fires on read number 5.
void PosixInjectFault(PosixCall call, int nth, long result) {
  Faults& f = F();
  f.pending[(int)call].insert({f.calls[(int)call] + nth, result});
}

void PosixSetDiskSpace(long bytes) { F().diskSpace = bytes; }

int PosixCallCount(PosixCall call) { return F().calls[(int)call]; }

const std::vector<UINT>& PosixRequestSizes(PosixCall call) { return F().requested[(int)call]; }

void PosixTraceReadOffsets() { F().traceReads = true; }

const std::vector<long>& PosixReadOffsets() { return F().readOffsets; }

bool PosixTracingReads() { return F().traceReads; }

void PosixNoteReadOffset(long offset) { F().readOffsets.push_back(offset); }

// Assigning a fresh Faults resets counters, injections, traces, the disk budget and the free hook
// together.
void PosixClearFaults() { F() = Faults(); }

// Counts the call whether or not it faults. On a hit it hands back the stored result, which the
// caller interprets, and removes it so the same call number cannot fire twice.
bool PosixFault(PosixCall call, long* result, UINT count) {
  Faults& f = F();
  int n = ++f.calls[(int)call];
  if (call == PosixCall::Read || call == PosixCall::Write) f.requested[(int)call].push_back(count);
  auto it = f.pending[(int)call].find(n);
  if (it == f.pending[(int)call].end()) return false;
  if (result) *result = it->second;
  f.pending[(int)call].erase(it);
  return true;
}

// A write asking for more than is left is cut to what remains. For example, with 100 left and 150
// asked, 100 is returned and the budget reaches 0.
UINT PosixTakeDiskSpace(UINT count) {
  Faults& f = F();
  if (f.diskSpace < 0) return count;
  if ((long)count > f.diskSpace) count = (UINT)f.diskSpace;
  f.diskSpace -= count;
  return count;
}

// Local and global blocks are plain heap blocks; a "movable" global block is
// never moved, so GlobalLock hands back the block itself.

HLOCAL LocalAlloc(UINT flags, size_t bytes) {
  // An injected Alloc fault returns null. A request for zero bytes still allocates one byte, so
  // success is non-null.
  if (PosixFault(PosixCall::Alloc, nullptr)) return nullptr;
  void* p = malloc(bytes ? bytes : 1);
  if (p && (flags & LMEM_ZEROINIT)) memset(p, 0, bytes);
  return p;
}

HLOCAL LocalFree(HLOCAL block) {
  // The hook sees the block and its usable size before it is released; that size may exceed the
  // size that was asked for.
  if (block && F().freeHook) F().freeHook((const BYTE*)block, malloc_usable_size(block));
  free(block);
  return nullptr;
}

// Only the zero-init flag is passed on; the other global flags are dropped.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes) { return LocalAlloc(flags & GMEM_ZEROINIT, bytes); }
LPVOID GlobalLock(HGLOBAL block) { return block; }
BOOL GlobalUnlock(HGLOBAL) { return FALSE; }
HGLOBAL GlobalHandle(LPCVOID pointer) { return (HGLOBAL)pointer; }

void PosixSetFreeHook(std::function<void(const BYTE*, size_t)> hook) { F().freeHook = std::move(hook); }
HGLOBAL GlobalFree(HGLOBAL block) { return LocalFree(block); }
