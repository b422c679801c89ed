// Spoiling the example processing: a fresh copy of its folder and the
// edits a test makes to it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace processing_test {

namespace fs = std::filesystem;

// A copy of the example in a fresh temporary folder, removed afterwards.
class ExampleCopy {
public:
    ExampleCopy() {
        std::string pattern = (fs::temp_directory_path() / "processing-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        fs::copy(EXAMPLE_PROCESSING, dir_, fs::copy_options::recursive);
    }
    ~ExampleCopy() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    ExampleCopy(const ExampleCopy&) = delete;
    ExampleCopy& operator=(const ExampleCopy&) = delete;
    const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
};

inline fs::path at(const fs::path& dir, const std::string& relative) {
    return dir / fs::u8path(relative);
}

inline std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeAll(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

using Mutation = std::function<void(const fs::path& dir)>;

// Replaces the first occurrence; a case whose text is gone fails loudly.
inline Mutation replace(std::string file, std::string from, std::string to) {
    return [=](const fs::path& dir) {
        const fs::path p = at(dir, file);
        std::string text = readAll(p);
        const auto pos = text.find(from);
        if (pos == std::string::npos) throw std::runtime_error("no \"" + from + "\" in " + file);
        text.replace(pos, from.size(), to);
        writeAll(p, text);
    };
}

inline Mutation removeFile(std::string file) {
    return [=](const fs::path& dir) {
        if (!fs::remove(at(dir, file))) throw std::runtime_error("no file " + file);
    };
}

inline Mutation writeFile(std::string file, std::string text) {
    return [=](const fs::path& dir) { writeAll(at(dir, file), text); };
}

inline Mutation both(Mutation a, Mutation b) {
    return [=](const fs::path& dir) {
        a(dir);
        b(dir);
    };
}

} // namespace processing_test
