// A module that imports one function Windows Server 2003 lacks
// (GetTickCount64, Vista) and one Vista lacks (TryAcquireSRWLockExclusive,
// Windows 7): the control case of the import checks. Declared here because
// the project builds against the XP headers.
#include <windows.h>

extern "C" {
__declspec(dllimport) ULONGLONG WINAPI GetTickCount64();
__declspec(dllimport) BOOLEAN WINAPI TryAcquireSRWLockExclusive(void* lock);

__declspec(dllexport) ULONGLONG probeLaterWindows(void* lock) {
    return TryAcquireSRWLockExclusive(lock) ? GetTickCount64() : 0;
}
}
