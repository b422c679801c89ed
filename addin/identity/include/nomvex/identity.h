// Who the add-in is: the names COM and 1C know it by, and the five registry
// default values that make it creatable by its ProgID. The add-in registers
// itself with them (DllRegisterServer) and the installer writes the same
// values, so both take them from here.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace nomvex::identity {

inline constexpr std::string_view kClsid = "{5F578555-0ECF-4472-B8D0-ADDA28A52B1F}";
inline constexpr std::string_view kProgId = "AddIn.Nomvex";
// The component type 1C looks for under the class and the ProgID.
inline constexpr std::string_view kDescription = "V7 AddIn 2.0";
inline constexpr std::string_view kLibraryName = "Nomvex.dll";

// ASCII text in the caller's characters: UTF-16 in the add-in, wchar_t in the
// installer.
template <class Char> std::basic_string<Char> text(std::string_view ascii) {
    return std::basic_string<Char>(ascii.begin(), ascii.end());
}

template <class Char> struct RegistryValue {
    std::basic_string<Char> key; // under HKEY_CLASSES_ROOT
    std::basic_string<Char> value;
};

// The five default values, in the order they are written; nothing else.
// server is the DLL's path as InprocServer32 holds it.
template <class Char>
std::array<RegistryValue<Char>, 5> registryValues(const std::basic_string<Char>& server) {
    const auto progId = text<Char>(kProgId);
    const auto clsid = text<Char>(kClsid);
    const auto description = text<Char>(kDescription);
    const auto classKey = text<Char>("CLSID\\") + clsid;
    return {{
        {progId, description},
        {progId + text<Char>("\\Clsid"), clsid},
        {classKey, description},
        {classKey + text<Char>("\\InprocServer32"), server},
        {classKey + text<Char>("\\ProgID"), progId},
    }};
}

// The keys of those values, the leaves first: the order of removal.
template <class Char> std::array<std::basic_string<Char>, 5> registryKeysLeavesFirst() {
    auto values = registryValues(std::basic_string<Char>());
    return {values[4].key, values[1].key, values[0].key, values[3].key, values[2].key};
}

} // namespace nomvex::identity
