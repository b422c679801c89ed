// The stand-in opens a processing from its file as the platform opens it:
// the example processing (every element kind of both form models) written
// to a .epf, opened by a session, is the same processing, and
// ИспользуемоеИмяФайла is the file.
#include <gtest/gtest.h>

#include <fstream>

#include "epf_writer.h"
#include "platform/processing/packed_file.h"
#include "platform/processing/reader.h"
#include "platform/session/session.h"
#include "platform/ui/scripted_user.h"

namespace fs = std::filesystem;
using namespace bsl;

namespace {

// The example refers to the demo infobase's catalog and enumeration, whose
// type ids belong to a configuration and are no file's to write: here they
// become strings (the writer refuses them, formats.Epf.WhatTheRecordsCannot...).
void withoutConfigurationTypes(processing::TypeDescription& t) {
    for (auto& name : t.types)
        if (name.rfind("cfg:", 0) == 0 && name.find('.') != std::string::npos &&
            name.rfind("cfg:ExternalDataProcessorObject.", 0) != 0)
            name = "xs:string";
}
processing::Processing exampleForAFile() {
    processing::Processing p = processing::readProcessing(EXAMPLE_PROCESSING);
    for (auto& a : p.attributes)
        withoutConfigurationTypes(a.type);
    for (auto& t : p.tabularSections)
        for (auto& c : t.columns)
            withoutConfigurationTypes(c.type);
    for (auto& f : p.forms) {
        for (auto* list : {&f.attributes, &f.parameters})
            for (auto& a : *list) {
                withoutConfigurationTypes(a.type);
                for (auto& c : a.columns)
                    withoutConfigurationTypes(c.type);
            }
    }
    return p;
}

TEST(PackedSession, TheExampleOpensFromItsFileWithItsFileName) {
    const processing::Processing source = exampleForAFile();
    const fs::path folder = fs::temp_directory_path() / "formats-packed-session";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / "Пример.epf";
    {
        std::ofstream out(file, std::ios::binary);
        out << formats::epf::writeProcessing(source, {&formats::epf::buildNamed("8.3"), 0});
    }
    const processing::Processing packed = processing::readProcessingSource(file);
    EXPECT_EQ(packed.attributes, source.attributes);
    EXPECT_EQ(packed.tabularSections, source.tabularSections);
    ASSERT_EQ(packed.forms.size(), source.forms.size());
    for (size_t i = 0; i < source.forms.size(); ++i) {
        EXPECT_EQ(packed.forms[i].elements, source.forms[i].elements) << source.forms[i].name;
        EXPECT_EQ(packed.forms[i].events, source.forms[i].events) << source.forms[i].name;
        EXPECT_EQ(packed.forms[i].moduleText, source.forms[i].moduleText) << source.forms[i].name;
    }

    session::SessionOptions options;
    options.processing = file;
    options.generation = Generation::V83;
    session::Session s(options);
    EXPECT_EQ(s.processing().fileName(), file);
    fs::remove_all(folder);
}

// assumption: docs/session.md, "Processing files": a file written for a
// later generation is refused by an earlier one; an earlier file opens in a
// later one.
TEST(PackedSession, AFileOpensOnlyInItsGenerationOrALaterOne) {
    const processing::Processing source = exampleForAFile();
    const fs::path folder = fs::temp_directory_path() / "formats-packed-generations";
    fs::remove_all(folder);
    fs::create_directories(folder);
    struct Case {
        std::string written;
        Generation opened;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"8.3", Generation::V83, true},
        {"8.3", Generation::V82, false},
        {"8.2", Generation::V83, true},
        {"8.2", Generation::V82, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written + " in " + std::to_string(static_cast<int>(c.opened)));
        const fs::path file = folder / ("Пример-" + c.written + ".epf");
        std::ofstream(file, std::ios::binary)
            << formats::epf::writeProcessing(source, {&formats::epf::buildNamed(c.written), 0});
        session::SessionOptions options;
        options.processing = file;
        options.generation = c.opened;
        if (c.opens) {
            EXPECT_NO_THROW(session::Session{options});
        } else {
            try {
                session::Session s(options);
                ADD_FAILURE() << "opened";
            } catch (const ui::SessionError& e) {
                EXPECT_NE(std::string(e.what()).find("не открывается"), std::string::npos)
                    << e.what();
            }
        }
    }
    fs::remove_all(folder);
}

} // namespace
