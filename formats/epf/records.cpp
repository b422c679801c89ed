#include "records.h"

#include <array>

namespace formats::epf {

using brace::Value;

namespace {

struct Property {
    std::string_view id;
    std::string_view value; // brace text
    bool only83;
};

// The property list of НомерСтроки, the same in every tabular section: 21
// properties in 8.2, 24 in 8.3. The format item differs by release.
constexpr std::array<Property, 24> kLineNumberProperties{{
    {"1183c14f-f814-49c6-9233-a3c26b3f64cf",
     R"({"#",9ad557b1-249e-48dc-824b-3e149ecf10a6,{3,0,0}})", false},
    {"2723eb98-b4c1-498a-a6f3-70444757902f", R"({"#",98ea8e5a-b586-442b-b944-6e3447734aa7,0})",
     false},
    {"2bbba66b-fabf-4863-8ba3-54b3c64c896e", R"({"B",0})", false},
    {"2c8143d5-4248-4c43-8bfb-307c0be2e415", R"({"B",0})", false},
    {"33c74a4d-561f-4bc0-9eaa-8d21c893c0a9",
     R"({"#",ad3615c5-aae6-4725-89be-91827523abd9,{ad3615c5-aae6-4725-89be-91827523abd9,0}})",
     true},
    {"3eaf5a8b-06d6-47b0-ac7d-a9698247f499", R"({"U"})", false},
    {"4690ff70-e3fa-4914-9127-6a9acc5fc949", R"({"#",87024738-fc2a-4436-ada1-df79d395c424,{0}})",
     false},
    {"4de03908-56f4-4396-a61e-17253afca9ac", R"({"B",0})", false},
    {"580c29e2-8af4-4258-882a-7cf8073e61c8", R"({"#",87024738-fc2a-4436-ada1-df79d395c424,{0}})",
     false},
    {"6c4f7074-e7d4-48eb-b31b-132873666262",
     R"({"#",157fa490-4ce9-11d4-9415-008048da11f9,{1,00000000-0000-0000-0000-000000000000}})",
     false},
    {"6e3a1131-37a3-4da5-8895-572d9d0c9db6",
     R"({"#",ace3fd07-11b2-477e-ab7f-36f0ea37c8dd,{ace3fd07-11b2-477e-ab7f-36f0ea37c8dd,2}})",
     false},
    {"7ba608f2-e654-42a3-8885-334fe88ca910", R"({"#",12ca4003-ac70-450e-b897-37faf86bd313,0})",
     true},
    {"88149a78-9448-4767-867b-0e650d165d2e", R"({"#",87024738-fc2a-4436-ada1-df79d395c424,{0}})",
     false},
    {"90ae4b5d-e0fd-49ef-a008-d67c1e75038c", R"({"B",0})", false},
    {"9288a8ed-b259-46d0-a8e3-70d87956ff2d",
     R"({"#",d46ea122-3201-4e5e-bed4-e669c6e463c8,{d46ea122-3201-4e5e-bed4-e669c6e463c8,1}})",
     true},
    {"b02800e9-a8d1-42ab-9a12-f673e92be968", R"({"B",0})", false},
    {"c65a541f-0b91-4f33-bc88-fbaaa57f9992", R"({"U"})", false},
    {"cf4abea3-37b2-11d4-940f-008048da11f9", R"({"#",87024738-fc2a-4436-ada1-df79d395c424,{0}})",
     false},
    {"cf4abea4-37b2-11d4-940f-008048da11f9", R"({"S",""})", false},
    {"d4232326-022b-421e-b6d3-88e418f74327",
     R"({"#",3b8e6bdd-d648-49d5-af2f-d46d84f87dd5,{3b8e6bdd-d648-49d5-af2f-d46d84f87dd5,1}})",
     false},
    {"e3da683b-c54a-457a-a243-b9b4f9bf76dd", "", false}, // the release's format mark
    {"e6b3f5f3-bdf3-4ad0-bc60-7323b3feb208", R"({"U"})", false},
    {"f49e4ced-4033-4e6c-8755-9fbaaccd6078", R"({"S",""})", false},
    {"fcf503b8-1c06-454a-970c-06413e64aee5", R"({"#",f2eaae14-91a7-47b9-9d69-097877f41580,{0,0}})",
     false},
}};

Value n(long long v) {
    return Value::number(v);
}

} // namespace

Value lineNumberAttribute(const Build& build) {
    bool v83 = build.generation == Generation::V83;
    Value properties = Value::list({n(v83 ? 13 : 8), n(v83 ? 24 : 21)});
    for (const Property& p : kLineNumberProperties) {
        if (p.only83 && !v83) continue;
        properties.add(Value::bare(std::string(p.id)));
        if (p.value.empty())
            properties.add(Value::list(
                {Value::string("#"), Value::bare("b76a58b9-2a56-4e46-bb31-8e04ad9f31ae"),
                 Value::list({Value::bare(std::string(build.attributeFormat())), n(0)})}));
        else
            properties.add(brace::parse(p.value, "line-number property"));
    }
    return Value::list({n(1), n(1), Value::list({n(-3)}),
                        Value::bare("510405d3-2a0c-4fea-960a-7fee59b32f9b"), properties});
}

std::vector<Value> managedFormHeader(const Build& build) {
    bool v83 = build.generation == Generation::V83;
    std::vector<Value> h{n(0), n(0),
                         n(0), n(0),
                         n(1), n(0),
                         n(0), Value::bare("00000000-0000-0000-0000-000000000000"),
                         n(1), Value::list({n(1), n(0)}),
                         n(0), n(0),
                         n(1), n(1),
                         n(1), n(0),
                         n(1), n(0)};
    h.push_back(v83 ? Value::list({n(0), n(1), n(0)}) : Value::list({n(0)}));
    h.push_back(Value::list({n(0)}));
    return h;
}

} // namespace formats::epf
