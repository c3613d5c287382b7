/* The host side of the temp-clash case, preloaded (LD_PRELOAD) into the Wine
   processes of the case. In the process of the program under test (its
   command line, as the host sees it, holds FIXED_PROGRAM), every getrandom
   call, from which Wine draws the bytes of RtlGenRandom, gives bytes of one
   value (FIXED_BYTE); elsewhere the host's getrandom answers. Built without
   linking the C library (every process has it loaded), for either kind of
   Wine. */
typedef __SIZE_TYPE__ size_t;
typedef long (*GetRandom)(void *buffer, size_t length, unsigned flags);

extern int open(const char *path, int flags, ...);
extern long read(int file, void *buffer, size_t length);
extern int close(int file);
extern void *dlsym(void *handle, const char *name);
#define RTLD_NEXT ((void *)-1l)

static int InTheProgram(void) {
  static char line[4096];
  int file = open("/proc/self/cmdline", 0);
  if (file < 0) return 0;
  long length = read(file, line, sizeof line - 1);
  close(file);
  const char *wanted = FIXED_PROGRAM;
  for (long at = 0; at < length; at++) {
    long i = 0;
    while (wanted[i] && at + i < length && line[at + i] == wanted[i]) i++;
    if (!wanted[i]) return 1;
  }
  return 0;
}

long getrandom(void *buffer, size_t length, unsigned flags) {
  if (!InTheProgram()) return ((GetRandom)dlsym(RTLD_NEXT, "getrandom"))(buffer, length, flags);
  for (size_t i = 0; i < length; i++) ((volatile unsigned char *)buffer)[i] = FIXED_BYTE;
  return (long)length;
}
