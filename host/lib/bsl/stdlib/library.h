// How a dialect's library is put together. 8.x and 7.7 are two dialects of one
// core: each interpreter gets the parts its dialect has (the pieces both
// share, then the 8.x pieces or the 7.7 pieces), the way an embeddable engine
// gives a context only the intrinsics chosen for it. A part that a dialect
// lacks is never registered, so its names are simply unknown there.
//
// The platform layers compose their own registrations the same way:
//
//     installParts(in, {.shared = {registerUsers},
//                       .v8 = {registerManagers},
//                       .v77 = {registerCatalogObjects}});
#pragma once

#include <functional>
#include <vector>

#include "bsl/lang/interpreter.h"

namespace bsl {

using LibraryPart = std::function<void(Interpreter&)>;

struct DialectParts {
    std::vector<LibraryPart> shared; // every dialect, registered first
    std::vector<LibraryPart> v8;
    std::vector<LibraryPart> v77;
};

// Registers the shared parts, then those of the interpreter's dialect.
void installParts(Interpreter& in, const DialectParts& parts);

// The parts of the standard library, by dialect (registerStandardLibrary
// installs them all).
namespace shared {
void registerStrings(Interpreter& in); // СтрДлина, СокрЛП, Лев, Найти, СтрЗаменить...
void registerCommon(Interpreter& in); // Сообщить, ОписаниеОшибки, Цел, Мин, Макс
void registerDates(Interpreter& in); // ДобавитьМесяц
} // namespace shared

namespace v8 {
void registerPrimitiveTypes(Interpreter& in); // what Тип() knows
void registerStrings(Interpreter& in);
void registerCommon(Interpreter& in); // ТипЗнч, Тип, ЗначениеЗаполнено, Окр, Символы
void registerConversionsAndDates(Interpreter& in);
void registerFormat(Interpreter& in);
void registerSystemEnums(Interpreter& in);
void registerArray(Interpreter& in);
void registerStructure(Interpreter& in);
void registerMap(Interpreter& in);
void registerValueList(Interpreter& in);
void registerValueTable(Interpreter& in);
void registerInternalString(Interpreter& in);
void registerXmlString(Interpreter& in); // XMLСтрока
} // namespace v8

namespace v77 {
void registerStrings(Interpreter& in);
void registerNumbers(Interpreter& in);
void registerDates(Interpreter& in);
void registerValues(Interpreter& in); // ТипЗначения, ПустоеЗначение, Строка, Дата...
void registerFormat(Interpreter& in);
void registerCreateObject(Interpreter& in);
void registerValueList(Interpreter& in);
void registerValueTable(Interpreter& in);
void registerInternalString(Interpreter& in);
} // namespace v77

} // namespace bsl
