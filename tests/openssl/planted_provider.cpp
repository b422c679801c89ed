// Stands for a DLL that another user of the machine planted next to an
// OpenSSL configuration naming it as a provider: OpenSSL loading it is the
// fault the tests look for. When loaded it creates the file that the
// variable NOMVEX_PLANTED_MARKER names; it offers no provider.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        wchar_t marker[MAX_PATH];
        DWORD length = GetEnvironmentVariableW(L"NOMVEX_PLANTED_MARKER", marker, MAX_PATH);
        if (length > 0 && length < MAX_PATH) {
            HANDLE file = CreateFileW(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        }
    }
    return TRUE;
}
