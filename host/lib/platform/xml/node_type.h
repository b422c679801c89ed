// ТипУзлаXML: the kinds of node the streaming reader stops at, as a system
// enumeration whose members compare by identity.
#pragma once

#include "bsl/lang/interpreter.h"

namespace bsl::xml {

enum class NodeType {
    None,
    StartElement,
    EndElement,
    Text,
    CDataSection,
    Comment,
    ProcessingInstruction,
    DocumentTypeDefinition,
    EntityReference,
};

// The enumeration's member for the kind.
Value nodeTypeValue(NodeType type);
// ТипУзлаXML as a global property and its value type for Тип().
void registerNodeType(Interpreter& in);

} // namespace bsl::xml
