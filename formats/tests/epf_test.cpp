// Pelorin.epf of each build written from onec/<build> and read back: nothing
// lost or changed, the module texts byte for byte, the records in the
// shapes of that build's platform-made files, the same bytes every time, and
// what the records cannot hold refused by name.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "brace.h"
#include "container.h"
#include "epf_reader.h"
#include "epf_writer.h"
#include "platform/processing/packed_file.h"
#include "platform/processing/reader.h"
#include "source_check.h"

namespace fs = std::filesystem;
using namespace bsl::processing;
using namespace formats;
using brace::Value;

namespace {

const std::vector<std::string> kBuilds = {"8.1", "8.2", "8.3"};
constexpr int64_t kTime = 1767225600;

const Processing& sources(const std::string& build) {
    static std::map<std::string, Processing> read;
    auto it = read.find(build);
    if (it == read.end())
        it = read.emplace(build, readProcessing(fs::path(ONEC_SOURCES) / build)).first;
    return it->second;
}

epf::WriteOptions options(const std::string& build) {
    return {&epf::buildNamed(build), kTime};
}

const std::string& packed(const std::string& build) {
    static std::map<std::string, std::string> files;
    auto it = files.find(build);
    if (it == files.end())
        it = files.emplace(build, epf::writeProcessing(sources(build), options(build))).first;
    return it->second;
}

std::string fileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
std::string withMark(std::string bytes) {
    return bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? bytes : "\xEF\xBB\xBF" + bytes;
}

std::map<std::string, std::string> topEntries(const std::string& file) {
    std::map<std::string, std::string> m;
    for (auto& e : container::read(file, true, "Pelorin.epf").entries)
        m[e.name] = e.body;
    return m;
}

Value record(const std::map<std::string, std::string>& entries, const std::string& name) {
    return brace::parse(entries.at(name), name);
}

TEST(Epf, EveryPartReadsBackAsTheSourcesHaveIt) {
    for (const auto& build : kBuilds) {
        SCOPED_TRACE(build);
        const Processing& s = sources(build);
        const Processing r = epf::readProcessingFile(packed(build), "Pelorin.epf");
        EXPECT_EQ(r.name, s.name);
        EXPECT_EQ(r.synonym, s.synonym);
        EXPECT_EQ(r.comment, s.comment);
        EXPECT_EQ(r.id, s.id);
        EXPECT_EQ(r.containerId, s.containerId);
        EXPECT_EQ(r.objectType, s.objectType);
        EXPECT_EQ(r.attributes, s.attributes);
        EXPECT_EQ(r.tabularSections, s.tabularSections);
        EXPECT_EQ(r.defaultForm, s.defaultForm);
        EXPECT_EQ(r.auxiliaryForm, s.auxiliaryForm);
        EXPECT_EQ(r.defaultManagedForm, s.defaultManagedForm);
        EXPECT_EQ(r.objectModuleText, s.objectModuleText);
        ASSERT_EQ(r.forms.size(), s.forms.size());
        for (size_t i = 0; i < s.forms.size(); ++i) {
            const Form &a = r.forms[i], &b = s.forms[i];
            SCOPED_TRACE(b.name);
            EXPECT_EQ(a.name, b.name);
            EXPECT_EQ(a.id, b.id);
            EXPECT_EQ(a.synonym, b.synonym);
            EXPECT_EQ(a.kind, b.kind);
            EXPECT_EQ(a.title, b.title);
            EXPECT_EQ(a.events, b.events);
            EXPECT_EQ(a.elements, b.elements);
            EXPECT_EQ(a.attributes, b.attributes);
            EXPECT_EQ(a.commands, b.commands);
            EXPECT_EQ(a.parameters, b.parameters);
            EXPECT_EQ(a.properties, b.properties);
            EXPECT_EQ(a.moduleText, b.moduleText);
        }
        ASSERT_EQ(r.templates.size(), s.templates.size());
        for (size_t i = 0; i < s.templates.size(); ++i) {
            EXPECT_EQ(r.templates[i].name, s.templates[i].name);
            EXPECT_EQ(r.templates[i].id, s.templates[i].id);
            EXPECT_EQ(r.templates[i].synonym, s.templates[i].synonym);
            EXPECT_EQ(r.templates[i].templateType, s.templates[i].templateType);
            EXPECT_EQ(r.templates[i].data.value_or("?"), fileBytes(s.templates[i].dataFile));
        }
    }
}

TEST(Epf, ModuleTextsAreTheSourceFilesByteForByte) {
    for (const auto& build : kBuilds) {
        SCOPED_TRACE(build);
        const Processing& s = sources(build);
        auto entries = topEntries(packed(build));
        auto module = container::read(entries.at(s.id + ".0"), false, "object module");
        ASSERT_EQ(module.entries.size(), 2u);
        EXPECT_EQ(module.entries[1].name, "text");
        EXPECT_EQ(module.entries[1].body, withMark(fileBytes(s.objectModulePath)));
        for (const Form& f : s.forms) {
            SCOPED_TRACE(f.name);
            const std::string source = withMark(fileBytes(f.modulePath));
            if (f.kind == FormKind::Managed) {
                EXPECT_EQ("\xEF\xBB\xBF" +
                              record(entries, f.id + ".0").at(2, "body").asString("body"),
                          source);
            } else {
                auto inner = container::read(entries.at(f.id + ".0"), false, f.name);
                ASSERT_EQ(inner.entries.size(), 2u);
                EXPECT_EQ(inner.entries[0].name, "form");
                EXPECT_EQ(inner.entries[1].name, "module");
                EXPECT_EQ(inner.entries[1].body, source);
            }
        }
    }
}

// The shapes the platform-made files of each build show (docs/formats.md).
TEST(Epf, RecordsHaveTheShapesOfTheBuild) {
    struct Shape {
        std::string build, version;
        size_t nameBlockItems;
        long long attributeRecord;
        size_t attributeItems;
        std::string lineNumbers; // version,count
        long long formDescriptor;
    };
    const std::vector<Shape> shapes = {
        {"8.1", "{\r\n{106,0}}", 5, 25, 21, "8,21", 7},
        {"8.2", "{\r\n{216,0}}", 5, 25, 21, "8,21", 9},
        {"8.3", "{\r\n{216,0,\r\n{80316,0}}}", 9, 27, 23, "13,24", 13},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.build);
        const Processing& s = sources(shape.build);
        auto entries = topEntries(packed(shape.build));
        // Entry names sorted in byte order, the fixed ones last.
        std::vector<std::string> names;
        for (auto& e : container::read(packed(shape.build), true, "x").entries)
            names.push_back(e.name);
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
        EXPECT_EQ(entries.at("root"), "\xEF\xBB\xBF{2," + s.containerId + ",}");
        EXPECT_EQ(entries.at("version"), "\xEF\xBB\xBF" + shape.version);
        const Value versions = record(entries, "versions");
        EXPECT_EQ(versions.at(1, "v").asNumber("v"), static_cast<long long>(entries.size() + 1));
        std::set<std::string> listed;
        for (size_t i = 4; i < versions.size(); i += 2)
            listed.insert(versions.items()[i].asString("v"));
        std::set<std::string> present(names.begin(), names.end());
        EXPECT_EQ(listed, present);

        const Value d = record(entries, s.containerId);
        const Value& body = d.at(3, "d").at(1, "d");
        EXPECT_EQ(body.at(1, "d").at(3, "d").at(1, "d").size(), shape.nameBlockItems);
        const Value& attribute = body.at(6, "d").at(2, "d").at(0, "d").at(1, "d");
        EXPECT_EQ(attribute.at(0, "a").asNumber("a"), shape.attributeRecord);
        EXPECT_EQ(attribute.size(), shape.attributeItems);
        const Value& lineNumbers =
            body.at(3, "d").at(2, "d").at(0, "d").at(1, "d").at(7, "d").at(1, "d").at(4, "d");
        EXPECT_EQ(lineNumbers.at(0, "l").text() + "," + lineNumbers.at(1, "l").text(),
                  shape.lineNumbers);
        EXPECT_EQ(lineNumbers.size(), 2 + 2 * size_t(lineNumbers.at(1, "l").asNumber("l")));

        auto module = container::read(entries.at(s.id + ".0"), false, "module");
        EXPECT_EQ(module.headerCount, 1u);
        for (const Form& f : s.forms) {
            SCOPED_TRACE(f.name);
            const Value fd = record(entries, f.id);
            const Value& r = shape.build == "8.1" ? fd.at(1, "f").at(1, "f")
                                                  : fd.at(1, "f").at(1, "f").at(1, "f");
            EXPECT_EQ(r.at(0, "f").asNumber("f"), shape.formDescriptor);
            if (f.kind == FormKind::Managed) {
                const Value b = record(entries, f.id + ".0");
                EXPECT_EQ(b.at(0, "b").asNumber("b"), shape.build == "8.3" ? 4 : 2);
                EXPECT_EQ(b.at(1, "b").at(0, "b").asNumber("b"), shape.build == "8.3" ? 49 : 28);
                EXPECT_EQ(b.size(), shape.build == "8.3" ? 10u : 8u);
            } else {
                auto inner = container::read(entries.at(f.id + ".0"), false, f.name);
                EXPECT_EQ(inner.headerCount, 2u);
                const Value stream = brace::parse(inner.entries[0].body, "form");
                EXPECT_EQ(stream.at(0, "s").asNumber("s"), 27);
                EXPECT_EQ(stream.at(1, "s").at(0, "s").asNumber("s"),
                          shape.build == "8.3" ? 18 : 16);
            }
        }
    }
}

TEST(Epf, TheSameSourcesGiveTheSameBytes) {
    for (const auto& build : kBuilds) {
        const std::string again =
            epf::writeProcessing(readProcessing(fs::path(ONEC_SOURCES) / build), options(build));
        EXPECT_EQ(again, packed(build)) << build;
        for (const auto& e : container::read(again, true, build).entries) {
            EXPECT_EQ(container::unixSecondsFromStamp(e.created), kTime) << e.name;
            EXPECT_EQ(e.modified, e.created) << e.name;
        }
    }
}

FormElement* findElement(std::vector<FormElement>& elements,
                         const std::function<bool(const FormElement&)>& pick) {
    for (auto& e : elements) {
        if (pick(e)) return &e;
        if (auto* inner = findElement(e.children, pick)) return inner;
    }
    return nullptr;
}

TEST(Epf, WhatTheRecordsCannotHoldStopsTheBuildByName) {
    struct Case {
        std::string what, build;
        std::function<void(Processing&)> spoil;
        std::vector<std::string> named;
    };
    auto formOf = [](Processing& p, FormKind kind) -> Form& {
        for (Form& f : p.forms)
            if (f.kind == kind) return f;
        throw std::runtime_error("no form of that kind");
    };
    const std::vector<Case> cases = {
        {"an unknown managed element kind",
         "8.3",
         [&](Processing& p) {
             Form& f = formOf(p, FormKind::Managed);
             f.elements.back().kind = "DendrogramField";
             f.elements.back().name = "Дерево";
         },
         {"Form.xml", "Дерево", "DendrogramField"}},
        {"an unknown ordinary element kind",
         "8.2",
         [&](Processing& p) {
             Form& f = formOf(p, FormKind::Ordinary);
             FormElement* e =
                 findElement(f.elements, [](const FormElement& x) { return x.kind == "Надпись"; });
             e->kind = "Дендрограмма";
             e->name = "Схема";
         },
         {"OrdinaryForm.xml", "Схема", "Дендрограмма"}},
        {"a type of the configuration",
         "8.1",
         [](Processing& p) { p.attributes.front().type.types = {"cfg:CatalogRef.Клиенты"}; },
         {"ОтправкаСМС.xml", "cfg:CatalogRef.Клиенты"}},
        {"a form attribute of a type without an id",
         "8.3",
         [&](Processing& p) {
             Form& f = formOf(p, FormKind::Managed);
             f.attributes.front().type.types = {"v8:ValueTree"};
             f.attributes.front().name = "Дерево";
         },
         {"Form.xml", "Дерево", "v8:ValueTree"}},
        {"an attribute without its identifier",
         "8.2",
         [](Processing& p) {
             p.attributes.back().id.clear();
             p.attributes.back().name = "БезИдентификатора";
         },
         {"ОтправкаСМС.xml", "БезИдентификатора"}},
        {"a template kind other than binary data",
         "8.3",
         [](Processing& p) { p.templates.front().templateType = "SpreadsheetDocument"; },
         {"МакетХМЛ", "SpreadsheetDocument"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Processing p = sources(c.build);
        c.spoil(p);
        try {
            epf::writeProcessing(p, options(c.build));
            ADD_FAILURE() << "written";
        } catch (const brace::FormatError& e) {
            for (const auto& n : c.named)
                EXPECT_NE(std::string(e.what()).find(n), std::string::npos) << e.what();
        }
    }
}

// A copy of onec/8.3 with one file's text changed.
fs::path spoiltCopy(const fs::path& relative, const std::string& from, const std::string& to) {
    const fs::path folder = fs::temp_directory_path() / "formats-spoilt-sources";
    fs::remove_all(folder);
    fs::copy(fs::path(ONEC_SOURCES) / "8.3", folder, fs::copy_options::recursive);
    const fs::path file = folder / relative;
    std::string text = fileBytes(file);
    const size_t at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("no " + from + " in " + file.string());
    text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    return folder;
}

TEST(Epf, SourcesHoldingWhatTheFileWouldLoseStopTheBuild) {
    for (const auto& build : kBuilds)
        EXPECT_NO_THROW(epf::checkNothingIsLost(sources(build))) << build;
    const fs::path root = fs::u8path("ОтправкаСМС.xml");
    const fs::path main = fs::u8path("ОтправкаСМС/Forms/ФормаТонкая/Ext/Form.xml");
    struct Case {
        std::string what;
        fs::path file;
        std::string from, to;
        std::vector<std::string> named;
    };
    const std::vector<Case> cases = {
        {"an attribute's format",
         root,
         "<Format/>",
         "<Format><v8:item><v8:lang>ru</v8:lang><v8:content>ЧДЦ=2</v8:content></v8:item></Format>",
         {"ОтправкаСМС.xml", "Format", "СимволыВсего"}},
        {"an attribute's comment",
         root,
         "<Comment/>\n\t\t\t\t\t<Type>",
         "<Comment>заметка</Comment>\n\t\t\t\t\t<Type>",
         {"ОтправкаСМС.xml", "Comment"}},
        {"a field's extended tooltip with a text",
         main,
         "<ExtendedTooltip name=\"",
         "<ExtendedTooltip><Title><v8:item><v8:lang>ru</v8:lang><v8:content>?</v8:content></"
         "v8:item></Title></ExtendedTooltip><ExtendedTooltip name=\"",
         {"Form.xml", "ExtendedTooltip"}},
        {"a font the model does not keep",
         main,
         "<DataPath>",
         "<Font ref=\"style:LargeTextFont\" kind=\"StyleItem\"/><DataPath>",
         {"Form.xml", "Font"}},
        {"a form shown in the help",
         fs::u8path("ОтправкаСМС/Forms/Основная.xml"),
         "<IncludeHelpInContents>false",
         "<IncludeHelpInContents>true",
         {"Основная.xml", "IncludeHelpInContents"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = spoiltCopy(c.file, c.from, c.to);
        try {
            epf::checkNothingIsLost(readProcessing(folder));
            ADD_FAILURE() << "passed";
        } catch (const ProcessingError& e) {
            EXPECT_GT(e.line(), 0) << e.what();
            for (const auto& n : c.named)
                EXPECT_NE(std::string(e.what()).find(n), std::string::npos) << e.what();
        }
        fs::remove_all(folder);
    }
}

TEST(Epf, TheStandInRefusesADamagedFileByName) {
    const fs::path file = fs::temp_directory_path() / "formats-damaged-Pelorin.epf";
    {
        std::ofstream out(file, std::ios::binary);
        const std::string& good = packed("8.3");
        out << good.substr(0, good.size() / 3);
    }
    try {
        readProcessingSource(file);
        ADD_FAILURE() << "read";
    } catch (const ProcessingError& e) {
        EXPECT_EQ(e.file(), file);
        EXPECT_NE(std::string(e.what()).find("не читается"), std::string::npos) << e.what();
    }
    fs::remove(file);
}

} // namespace
