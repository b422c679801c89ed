// ert-build SOURCE_FOLDER OUTPUT.ert: writes a 7.7 external report file from
// its source folder (Dialog.xml, Module.txt, Description.txt optional).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "dialog_xml.h"
#include "ert_writer.h"

namespace {

std::string readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: ert-build SOURCE_FOLDER OUTPUT.ert\n";
        return 2;
    }
    try {
        const std::filesystem::path folder = std::filesystem::absolute(argv[1]).lexically_normal();
        nomvex::ert::ReportSources sources;
        sources.name =
            (folder.has_filename() ? folder.filename() : folder.parent_path().filename()).string();
        sources.dialog = nomvex::ert::readDialogXml(folder / "Dialog.xml");
        sources.module = readWhole(folder / "Module.txt");
        if (std::filesystem::exists(folder / "Description.txt"))
            sources.description = readWhole(folder / "Description.txt");
        nomvex::ert::writeReportFile(sources, argv[2]);
    } catch (const std::exception& error) {
        std::cerr << "ert-build: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
