// Process-level services of the stub that Win32 does not name one to one.
#include "platform/platform.h"

void EndAtStartupGuard() { ExitProcess(0); }
