// The thread's last-error value. The program runs on one thread, as on the
// device; thread_local keeps the contract honest for the host's own threads.
#include "device.h"

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

DWORD WINAPI GetLastError() { return t_lastError; }

void WINAPI SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }
