#include "platform/xml/node_type.h"

#include <array>

#include "bsl/stdlib/system_enums.h"

namespace bsl::xml {
namespace {

struct Member {
    NodeType type;
    const char* ru;
    const char* en;
};

constexpr Member kMembers[] = {
    {NodeType::None, "Ничего", "None"},
    {NodeType::StartElement, "НачалоЭлемента", "StartElement"},
    {NodeType::EndElement, "КонецЭлемента", "EndElement"},
    {NodeType::Text, "Текст", "Text"},
    {NodeType::CDataSection, "СекцияCDATA", "CDATASection"},
    {NodeType::Comment, "Комментарий", "Comment"},
    {NodeType::ProcessingInstruction, "ИнструкцияОбработки", "ProcessingInstruction"},
    {NodeType::DocumentTypeDefinition, "ОпределениеДокумента", "DocumentTypeDefinition"},
    {NodeType::EntityReference, "СсылкаНаСущность", "EntityReference"},
};
constexpr size_t kCount = std::size(kMembers);

class NodeTypeEnum : public Object {
public:
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
};

const ClassInfo& valueClass() {
    static ClassInfo c("ТипУзлаXML", "XMLNodeType");
    return c;
}

// The members are made once per program: they are compared by identity.
const std::array<Value, kCount>& members() {
    static const std::array<Value, kCount> values = [] {
        std::array<Value, kCount> v;
        for (size_t i = 0; i < kCount; ++i)
            v[i] = Value::object(
                std::make_shared<EnumValue>(valueClass(), u(kMembers[i].ru), u(kMembers[i].en)));
        return v;
    }();
    return values;
}

const ClassInfo& NodeTypeEnum::cls() {
    static ClassInfo c("ТипУзлаXML", "XMLNodeType");
    static bool described = [] {
        for (size_t i = 0; i < kCount; ++i) {
            Value member = members()[i];
            c.addProperty(PropertyDef{
                u(kMembers[i].ru), u(kMembers[i].en), [member](Object&) { return member; }, {}});
        }
        return true;
    }();
    (void)described;
    return c;
}

} // namespace

Value nodeTypeValue(NodeType type) {
    for (size_t i = 0; i < kCount; ++i)
        if (kMembers[i].type == type) return members()[i];
    return members()[0];
}

void registerNodeType(Interpreter& in) {
    in.globals().addType(valueClass().type());
    static const Value enumObject = Value::object(std::make_shared<NodeTypeEnum>());
    in.globals().addProperty(
        GlobalProperty{u("ТипУзлаXML"), u("XMLNodeType"), [](Interpreter&) { return enumObject; }});
}

} // namespace bsl::xml
