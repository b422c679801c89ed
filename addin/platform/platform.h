// The few system services the add-in needs beyond COM itself: where its
// module lies, the registry under HKEY_CLASSES_ROOT and the user's number
// format. One implementation per platform (platform_windows.cpp,
// platform_posix.cpp).
#pragma once

#include <string>
#include <string_view>

namespace nomvex::platform {

// Full path of the loaded add-in module.
std::u16string modulePath();

// The short (8.3) form of an existing path, or the path itself where the
// file system has none.
std::u16string shortPathName(const std::u16string& path);

// Decimal separator of the user default locale.
char16_t userDecimalSeparator();

// Creates (or opens) a key under HKEY_CLASSES_ROOT and sets its default value
// as REG_SZ. False when the key cannot be created or the value written.
bool registrySetDefaultValue(const std::u16string& key, const std::u16string& value);

// Deletes a key under HKEY_CLASSES_ROOT that has no subkeys. False when it
// cannot be deleted (missing keys included).
bool registryDeleteKey(const std::u16string& key);

} // namespace nomvex::platform

namespace nomvex::platform {

// Where test mode keeps the last request and answer: "C:\req.xml" and
// "C:\res.xml" on Windows; elsewhere ${TMPDIR:-/tmp}/nomvex/req.xml and res.xml.
std::u16string testModeFile(const std::u16string& name);

// Writes a whole file, replacing any file of that name. On failure returns
// false and the system's description of the error.
bool writeFile(const std::u16string& path, std::string_view bytes, std::u16string& error);

} // namespace nomvex::platform
