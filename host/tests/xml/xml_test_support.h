// Runs XML snippets with the XML objects registered, in a folder of their own
// for the files they write; "{dir}" in a snippet names that folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "platform/xml/register_xml.h"
#include "script_harness.h"

namespace bsl::xml::test {

class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name)
        : path_(std::filesystem::path(::testing::TempDir()) /
                (name + "_" + std::to_string(getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored; // a leftover temporary folder is harmless
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::string read(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(file(name), std::ios::binary) << bytes;
    }
    // The snippet with "{dir}" replaced by this folder.
    std::string place(std::string source) const {
        const std::string mark = "{dir}";
        for (size_t at = source.find(mark); at != std::string::npos; at = source.find(mark, at))
            source.replace(at, mark.size(), path_.string());
        return source;
    }

private:
    std::filesystem::path path_;
};

inline bsl::test::Outcome runXml(const std::string& source) {
    return bsl::test::runSnippet(source, HostSettings{}, [](Interpreter& in) { registerXml(in); });
}

} // namespace bsl::xml::test
