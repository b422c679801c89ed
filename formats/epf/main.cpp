// epf-build: writes a processing's file (.epf) from its source folder, and
// optionally the folder as the 8.3 designer dumps it (ordinary forms as
// Form.bin), from which the designer builds the same processing.
//
//   epf-build --build 8.3 --source onec/8.3 --output Pelorin.epf [--dump DIR]
//
// Entry times are SOURCE_DATE_EPOCH when set, else a fixed moment, so the
// same sources give the same bytes.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "epf_writer.h"
#include "source_check.h"
#include "platform/processing/reader.h"

namespace fs = std::filesystem;

namespace {

// 2026-01-01 00:00:00 UTC.
constexpr int64_t kFixedTime = 1767225600;

int64_t entryTime() {
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (!epoch || !*epoch) return kFixedTime;
    char* end = nullptr;
    long long v = std::strtoll(epoch, &end, 10);
    if (*end || v < 0) throw std::runtime_error("SOURCE_DATE_EPOCH is not a number of seconds");
    return v;
}

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    fs::path partial = path;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) throw std::runtime_error(partial.string() + ": cannot be written");
    }
    fs::rename(partial, path);
}

// The source folder with each ordinary form's description and module
// replaced by its Form.bin.
void writeDump(const bsl::processing::Processing& p, const fs::path& source, const fs::path& dump,
               const formats::epf::WriteOptions& options) {
    fs::remove_all(dump);
    fs::create_directories(dump);
    fs::path root = p.rootFile;
    fs::copy_file(root, dump / root.filename());
    fs::copy(source / fs::u8path(p.name), dump / fs::u8path(p.name), fs::copy_options::recursive);
    for (const auto& f : p.forms) {
        if (f.kind != bsl::processing::FormKind::Ordinary) continue;
        fs::path ext = dump / fs::u8path(p.name) / "Forms" / fs::u8path(f.name) / "Ext";
        // The designer keeps an ordinary form's module inside Form.bin, with no
        // Module.bsl beside it.
        fs::remove(ext / "OrdinaryForm.xml");
        fs::remove_all(ext / "Form");
        writeFile(ext / "Form.bin", formats::epf::ordinaryFormContainer(p, f, options));
    }
}

int usage() {
    std::cerr << "usage: epf-build --build 8.1|8.2|8.3 --source FOLDER --output FILE.epf [--dump "
                 "FOLDER]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string build, source, output, dump;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        if (a == "--build")
            build = argv[++i];
        else if (a == "--source")
            source = argv[++i];
        else if (a == "--output")
            output = argv[++i];
        else if (a == "--dump")
            dump = argv[++i];
        else
            return usage();
    }
    if (build.empty() || source.empty() || output.empty()) return usage();
    try {
        formats::epf::WriteOptions options{&formats::epf::buildNamed(build), entryTime()};
        bsl::processing::Processing p = bsl::processing::readProcessing(source);
        formats::epf::checkNothingIsLost(p);
        writeFile(output, formats::epf::writeProcessing(p, options));
        if (!dump.empty())
            writeDump(p, fs::is_directory(source) ? fs::path(source) : p.rootFile.parent_path(),
                      dump, options);
    } catch (const std::exception& e) {
        std::cerr << "epf-build: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
