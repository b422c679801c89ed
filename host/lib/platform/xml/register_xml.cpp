#include "platform/xml/register_xml.h"

#include "platform/xml/node_type.h"
#include "platform/xml/xml_reader.h"
#include "platform/xml/xml_writer.h"

namespace bsl::xml {

void registerXml(Interpreter& in) {
    registerNodeType(in);
    registerXmlWriter(in);
    registerXmlReader(in);
}

} // namespace bsl::xml
