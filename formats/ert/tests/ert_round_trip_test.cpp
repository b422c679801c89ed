// A report written from the fixture's sources and read back: the same
// dialog, module and name, through the file alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dialog_xml.h"
#include "ert_reader.h"
#include "ert_writer.h"
#include "streams.h"

namespace nomvex::ert {
namespace {

const std::filesystem::path kFixture = std::filesystem::path(ERT_FIXTURE_DIR) / "Проба";

std::string readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("ert-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                   "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

using RoundTrip = ScratchFolder;

TEST_F(RoundTrip, GivesBackTheDialogTheModuleAndTheName) {
    ReportSources written;
    written.name = "Проба";
    written.dialog = readDialogXml(kFixture / "Dialog.xml");
    written.module = readWhole(kFixture / "Module.txt");
    const auto file = folder_ / "Проба.ert";
    writeReportFile(written, file);

    const ReportSources read = readReportFile(file);
    EXPECT_EQ(read.name, written.name);
    std::string crlf; // the fixture's module has LF breaks; the file keeps CR LF
    for (char c : written.module)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(read.module, crlf);
    EXPECT_EQ(read.description, "");
    Dialog expected = written.dialog;
    expected.sourceLine = read.dialog.sourceLine;
    for (auto& c : expected.controls)
        c.sourceLine = 0;
    ASSERT_EQ(read.dialog.controls.size(), expected.controls.size());
    for (std::size_t i = 0; i < expected.controls.size(); ++i)
        EXPECT_EQ(read.dialog.controls[i], expected.controls[i])
            << "control " << expected.controls[i].name;
    EXPECT_EQ(read.dialog, expected);
}

TEST_F(RoundTrip, RefusesWhatIsNoReportFile) {
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"text.ert", "{\"Dialogs\"}", "not a compound file"},
        {"empty.ert", "", "not a compound file"},
    };
    for (const auto& c : cases) {
        const auto path = folder_ / c.name;
        std::ofstream(path, std::ios::binary) << c.bytes;
        try {
            readReportFile(path);
            ADD_FAILURE() << "read " << c.name;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(path.string() + ": " + c.message),
                      std::string::npos)
                << error.what();
        }
    }
}

TEST(RawDeflate, RefusesDamagedData) {
    const std::string packed = deflateRaw("Процедура");
    EXPECT_EQ(inflateRaw(packed, "s"), "Процедура");
    EXPECT_THROW(inflateRaw(packed.substr(0, packed.size() - 1), "s"), std::runtime_error);
    EXPECT_THROW(inflateRaw(packed + "x", "s"), std::runtime_error);
    EXPECT_THROW(inflateRaw("\xFF\xFF", "s"), std::runtime_error);
}

} // namespace
} // namespace nomvex::ert
