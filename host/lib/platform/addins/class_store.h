// The session's store of COM class registrations: the file that stands for
// HKEY_CLASSES_ROOT, where a loaded component registers itself and where
// Новый finds a ProgID's class and server. A setting of the session, never
// the developer's own store: by default a file in the session's folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/addins/component_library.h"
#include "platform/com.h"

namespace bsl::addins {

class ClassStore {
public:
    explicit ClassStore(std::filesystem::path file) : file_(std::move(file)) {}
    const std::filesystem::path& file() const { return file_; }

    // The library's DllRegisterServer, writing into this store.
    HRESULT registerLibrary(const ComponentLibrary& library) const;

    struct Registration {
        std::u16string progId; // as registered
        CLSID clsid{};
        std::filesystem::path server; // InprocServer32
    };
    // ProgID → CLSID → InprocServer32 (ProgIDs and keys compare without
    // regard to case); none when a link is missing or malformed.
    std::optional<Registration> find(std::u16string_view progId) const;
    // Every ProgID of the "AddIn." kind whose server is the file at `server`.
    std::vector<Registration> componentsServedBy(const std::filesystem::path& server) const;

private:
    std::filesystem::path file_;
};

// "{5F578555-0ECF-4472-B8D0-ADDA28A52B1F}" to a GUID; none when malformed.
std::optional<GUID> parseGuid(std::u16string_view text);

} // namespace bsl::addins
