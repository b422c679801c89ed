// Файл: a path and what the file system says about it. Made with
// Новый Файл(ПолноеИмя); the file need not exist.
#pragma once

#include <filesystem>

#include "bsl/core/object.h"

namespace bsl::files {

class FileObject : public Object {
public:
    explicit FileObject(std::filesystem::path path) : path_(std::move(path)) {}
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace bsl::files
