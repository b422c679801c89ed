// Which form each client opens, from the main and the auxiliary form and
// their kinds.
#include "example_copy.h"
#include "platform/processing/reader.h"

#include <gtest/gtest.h>

using namespace bsl::processing;
using namespace processing_test;

namespace {

const std::string root = "Пример.xml";

Mutation forms(const std::string& main, const std::string& auxiliary) {
    return both(replace(root, "Form.Основная</DefaultForm>", "Form." + main + "</DefaultForm>"),
                replace(root, "Form.ФормаУправляемая</AuxiliaryForm>",
                        "Form." + auxiliary + "</AuxiliaryForm>"));
}

Mutation noAuxiliary(const std::string& main) {
    return both(replace(root, "Form.Основная</DefaultForm>", "Form." + main + "</DefaultForm>"),
                replace(root,
                        "<AuxiliaryForm>ExternalDataProcessor.Пример.Form.ФормаУправляемая"
                        "</AuxiliaryForm>",
                        "<AuxiliaryForm/>"));
}

std::string nameOf(const Form* f) {
    return f ? f->name : "-";
}

// Assumed: the auxiliary form stands in for a main form the client cannot
// show; an ordinary client shows a managed main form when it has no ordinary
// one (docs/processing.md, "Which form opens").
TEST(MainForm, EachClientOpensTheFormOfItsKind) {
    struct Row {
        std::string name;
        Mutation mutate;
        std::string ordinary, managed, defaultManaged;
    };
    const std::vector<Row> rows = {
        {"OrdinaryMainManagedAuxiliary", [](const fs::path&) {}, "Основная", "ФормаУправляемая",
         "ФормаУправляемая"},
        {"ManagedMainOrdinaryAuxiliary", forms("ФормаУправляемая", "Основная"), "Основная",
         "ФормаУправляемая", "ФормаУправляемая"},
        {"OnlyOrdinaryMain", noAuxiliary("Основная"), "Основная", "-", ""},
        {"OnlyManagedMain", noAuxiliary("ФормаУправляемая"), "ФормаУправляемая", "ФормаУправляемая",
         "ФормаУправляемая"},
        {"TwoManaged", forms("ФормаУправляемая", "ФормаВыбораУправляемая"), "ФормаУправляемая",
         "ФормаУправляемая", "ФормаУправляемая"},
        {"TwoOrdinary", forms("Основная", "ФормаВыбора"), "Основная", "-", ""},
        {"ManagedOnlyAsAuxiliaryOfOrdinary", forms("ФормаВыбора", "ФормаВыбораУправляемая"),
         "ФормаВыбора", "ФормаВыбораУправляемая", "ФормаВыбораУправляемая"},
        {"NoMainForm",
         both(replace(root, "<DefaultForm>ExternalDataProcessor.Пример.Form.Основная</DefaultForm>",
                      "<DefaultForm/>"),
              replace(root,
                      "<AuxiliaryForm>ExternalDataProcessor.Пример.Form.ФормаУправляемая"
                      "</AuxiliaryForm>",
                      "<AuxiliaryForm/>")),
         "-", "-", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ExampleCopy copy;
        row.mutate(copy.dir());
        const Processing p = readProcessing(copy.dir());
        EXPECT_EQ(nameOf(p.mainForm(FormKind::Ordinary)), row.ordinary);
        EXPECT_EQ(nameOf(p.mainForm(FormKind::Managed)), row.managed);
        EXPECT_EQ(p.defaultManagedForm, row.defaultManaged);
    }
}

} // namespace
