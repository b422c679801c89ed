// Settings and counters of the COM layer for systems without COM. Used by the
// tests; Windows has the real thing and no such knobs.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace nomvex::compat {

// Number conventions of the "user default locale".
struct Locale {
    char16_t decimalSeparator = u',';
    char16_t thousandSeparator = u'\u00A0';
    std::u16string shortDateFormat = u"dd.MM.yyyy"; // d, dd, M, MM, yyyy
    std::u16string timeFormat = u"H:mm:ss";         // H, HH, mm, ss
};

const Locale& userLocale();
void setUserLocale(const Locale& locale); // default: Russian conventions

// Live BSTRs and SAFEARRAYs, for leak checks.
std::size_t liveStrings();
std::size_t liveArrays();

// The file that holds HKEY_CLASSES_ROOT: the path set here, else the one
// NOMVEX_CLASSES_ROOT names (shared by every module of the process), else
// $XDG_CONFIG_HOME/nomvex/classes_root.reg (or ~/.config/...).
std::filesystem::path registryStorePath();
void setRegistryStorePath(const std::filesystem::path& path);

// Reads the store: every key with its default value (absent when none), in
// key order. For tests and inspection.
struct RegistryEntry {
    std::u16string key;
    bool hasDefault = false;
    std::u16string defaultValue;
    std::size_t namedValues = 0;
};
std::vector<RegistryEntry> registryEntries();
// The same for the store in a given file.
std::vector<RegistryEntry> registryEntries(const std::filesystem::path& store);

// Path of the add-in "module" as reported to modulePath(); defaults to the
// running executable. Lets tests place the module in a folder of their own.
void setModulePath(const std::u16string& path);

} // namespace nomvex::compat
