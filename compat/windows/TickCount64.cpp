// GetTickCount64 for the shipped programs, so that they load on Windows XP
// and Server 2003.
//
// The statically linked winpthread (under libstdc++'s mutexes and once
// flags) times its waits with GetTickCount64, which came with Vista; a
// module that imports a function its Windows lacks is refused by the loader
// as a whole. Defining the import slot here keeps the linker from taking it
// from kernel32: calls go to the system's function where it exists and to
// GetTickCount, widened by a count of its wraps, where it does not.
#include <windows.h>

#include <atomic>

namespace {

using TickCount64 = ULONGLONG(WINAPI*)();

// GetTickCount wraps every 49.7 days. The last value handed out holds the
// wraps seen in its high half; a smaller low half than last time is one more
// wrap. (A wrap between two calls more than 49.7 days apart is missed: the
// only users are waits, which call it far more often.)
ULONGLONG WINAPI widenedTickCount() {
    static std::atomic<unsigned long long> last{0};
    unsigned long long seen = last.load();
    while (true) {
        const DWORD now = GetTickCount();
        unsigned long long wraps = seen & 0xFFFFFFFF00000000ULL;
        if (now < static_cast<DWORD>(seen)) wraps += 0x100000000ULL;
        const unsigned long long next = wraps | now;
        if (last.compare_exchange_weak(seen, next)) return next;
    }
}

TickCount64 systemTickCount64() {
    FARPROC found = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTickCount64");
    // Through void(*)(), which converts to any function pointer type without a warning.
    return reinterpret_cast<TickCount64>(reinterpret_cast<void (*)()>(found));
}

ULONGLONG WINAPI tickCount64() {
    // Looked up once; racing first calls store the same value.
    static std::atomic<TickCount64> system{nullptr};
    static std::atomic<bool> looked{false};
    if (!looked.load()) {
        system.store(systemTickCount64());
        looked.store(true);
    }
    const TickCount64 found = system.load();
    return found ? found() : widenedTickCount();
}

} // namespace

// The import slot itself, under the name the import library would give it.
extern "C" {
#if defined(__i386__)
TickCount64 importedTickCount64 __asm__("__imp__GetTickCount64@0") = tickCount64;
#else
TickCount64 importedTickCount64 __asm__("__imp_GetTickCount64") = tickCount64;
#endif
}
