// Opens a report file with Windows' own structured storage (run under wine
// by the tests): lists the root's elements and reads each stream by name, as
// the 7.7 platform finds them. Prints "<name>\t<size>" per stream; the exit
// code is 0 when every listed stream opened and read whole.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

template <typename T> struct Released {
    T* p = nullptr;
    ~Released() {
        if (p) p->Release();
    }
};

bool readWhole(IStorage* root, const wchar_t* name, ULONGLONG expected) {
    Released<IStream> stream;
    if (FAILED(root->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream.p)))
        return false;
    std::vector<char> buffer(4096);
    ULONGLONG total = 0;
    for (;;) {
        ULONG got = 0;
        if (FAILED(stream.p->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &got)))
            return false;
        if (got == 0) break;
        total += got;
    }
    return total == expected;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    if (FAILED(CoInitialize(nullptr))) return 3;
    int result = 0;
    {
        Released<IStorage> root;
        if (FAILED(StgOpenStorage(argv[1], nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                                  &root.p))) {
            std::fprintf(stderr, "StgOpenStorage failed\n");
            return 4;
        }
        Released<IEnumSTATSTG> elements;
        if (FAILED(root.p->EnumElements(0, nullptr, 0, &elements.p))) return 5;
        STATSTG stat;
        while (elements.p->Next(1, &stat, nullptr) == S_OK) {
            char name[256] = {};
            WideCharToMultiByte(CP_UTF8, 0, stat.pwcsName, -1, name, sizeof name, nullptr, nullptr);
            const bool isStream = stat.type == STGTY_STREAM;
            const bool read = isStream && readWhole(root.p, stat.pwcsName, stat.cbSize.QuadPart);
            std::printf("%s\t%llu%s\n", name, static_cast<unsigned long long>(stat.cbSize.QuadPart),
                        isStream ? (read ? "" : "\tunreadable") : "\tstorage");
            if (!read) result = 1;
            CoTaskMemFree(stat.pwcsName);
        }
    }
    CoUninitialize();
    return result;
}
