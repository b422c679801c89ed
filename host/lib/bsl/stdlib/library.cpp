// The standard library of each dialect, composed from its parts.
#include "bsl/stdlib/library.h"

namespace bsl {

void installParts(Interpreter& in, const DialectParts& parts) {
    for (const LibraryPart& part : parts.shared)
        part(in);
    // Every dialect named, so a new one cannot compile without its parts.
    switch (in.dialect()) {
    case Dialect::V8:
        for (const LibraryPart& part : parts.v8)
            part(in);
        return;
    case Dialect::V77:
        for (const LibraryPart& part : parts.v77)
            part(in);
        return;
    }
}

void registerStandardLibrary(Interpreter& in) {
    installParts(
        in,
        {.shared = {shared::registerStrings, shared::registerCommon, shared::registerDates},
         .v8 = {v8::registerPrimitiveTypes, v8::registerStrings, v8::registerCommon,
                v8::registerConversionsAndDates, v8::registerFormat, v8::registerSystemEnums,
                v8::registerArray, v8::registerStructure, v8::registerMap, v8::registerValueList,
                v8::registerValueTable, v8::registerInternalString, v8::registerXmlString},
         .v77 = {v77::registerStrings, v77::registerNumbers, v77::registerDates,
                 v77::registerValues, v77::registerFormat, v77::registerCreateObject,
                 v77::registerValueList, v77::registerValueTable, v77::registerInternalString}});
}

} // namespace bsl
