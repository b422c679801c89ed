// The installer's narrow boundary to the operating system. The install
// procedure talks only to these interfaces, so it runs unchanged against the
// real Win32 calls and against in-memory stand-ins.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nomvex::installer {

// Payloads carried inside the program, addressed by (type, name).
class PayloadSource {
public:
    virtual ~PayloadSource() = default;
    // The payload's bytes, read in place; nothing when no such payload exists.
    virtual std::optional<std::span<const std::byte>> find(std::wstring_view type,
                                                           std::wstring_view name) const = 0;
};

// A file open for writing; closed when the object goes away.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    // Writes up to size bytes and returns how many were written (0: none).
    virtual std::size_t write(const std::byte* data, std::size_t size) = 0;
};

struct FileCreation {
    std::unique_ptr<OutputFile> file; // null when the file could not be created
    std::wstring fullPath;            // the path as the system expands it
    std::wstring systemError;         // the system's text for the failure, as given
};

class FileWriter {
public:
    virtual ~FileWriter() = default;
    // Creates the file, replacing an existing one, with no sharing while open.
    virtual FileCreation create(const std::wstring& path) = 0;
    // The path as the system expands it against the current folder and drive
    // (as create's fullPath): the one file a later reader of it finds.
    virtual std::wstring fullPath(const std::wstring& path) const = 0;
};

// An open registry key; closed when the object goes away.
class RegistryKey {
public:
    virtual ~RegistryKey() = default;
    // Sets the key's default (unnamed) value as a string; false on failure.
    virtual bool setDefaultValue(const std::wstring& value) = 0;
};

class RegistryWriter {
public:
    virtual ~RegistryWriter() = default;
    // Creates or opens a key under the classes root; null when that fails.
    virtual std::unique_ptr<RegistryKey> createKey(const std::wstring& subkey) = 0;
};

class MessageDisplay {
public:
    virtual ~MessageDisplay() = default;
    virtual void showError(const std::wstring& text) = 0;
    virtual void showInformation(const std::wstring& text) = 0;
};

} // namespace nomvex::installer
