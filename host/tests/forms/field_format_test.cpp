// An ordinary field with a format string shows its value formatted, as the
// person sees it: a port without digit grouping, a date in its pattern.
#include <gtest/gtest.h>

#include "platform/session/session.h"

namespace {

using bsl::session::Session;
using nlohmann::json;

bsl::processing::FormAttribute attribute(const char* name, const char* type, int digits = 0) {
    bsl::processing::FormAttribute a;
    a.name = name;
    a.type.types = {type};
    a.type.digits = digits;
    return a;
}

bsl::processing::FormElement field(const char* name, const char* format) {
    bsl::processing::FormElement e;
    e.kind = "ПолеВвода";
    e.name = name;
    e.dataPath = name;
    if (*format) e.properties["Формат"] = format;
    return e;
}

std::shared_ptr<bsl::processing::Processing> formatted() {
    auto p = std::make_shared<bsl::processing::Processing>();
    p->name = "Проба";
    p->rootFile = "/nonexistent/Проба.xml";
    p->defaultForm = "Основная";
    bsl::processing::Form f;
    f.name = "Основная";
    f.title = "Проба";
    f.attributes = {attribute("Порт", "xs:decimal", 6), attribute("Сумма", "xs:decimal", 10),
                    attribute("Дата", "xs:dateTime")};
    f.elements = {field("Порт", "ЧГ=0"), field("Сумма", ""), field("Дата", "ДФ=dd.MM.yyyy")};
    p->forms.push_back(f);
    return p;
}

TEST(FieldFormat, OrdinaryFieldsShowTheirValuesFormatted) {
    bsl::session::SessionOptions o;
    o.model = formatted();
    Session s(o);
    s.openForm();
    s.setField("Порт", 443128);
    s.setField("Сумма", 443128);
    s.setField("Дата", "15.03.2024 10:30:00");
    json end = s.endEvent();
    const json& fields = end["forms"][0]["fields"];
    EXPECT_EQ(fields["Порт"], "443128");
    // No format: the number's presentation, grouped by a no-break space.
    EXPECT_EQ(fields["Сумма"], "443\u00A0128");
    EXPECT_EQ(fields["Дата"], "15.03.2024");
}

} // namespace
