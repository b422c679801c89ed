// Value types: the designer's <Type> element and the short Russian notation
// of our ordinary-form description ("Строка(20)", "СправочникСсылка.Клиенты"),
// both into one TypeDescription whose names are the designer's
// ("xs:string", "cfg:CatalogRef.Клиенты").
#pragma once

#include "platform/processing/xml_file.h"

namespace bsl::processing {

// <Type> with v8:Type/v8:TypeSet and the qualifiers. Type names are resolved
// by namespace, whatever prefixes the file uses; an unknown type, an
// unknown qualifier or a bad qualifier value is a ProcessingError there.
TypeDescription readDesignerType(const XmlFile& file, const xmlNode* typeElement);

// "Строка(20)", "Число(10,2,Неотрицательное)", "Дата(ДатаВремя)", "Булево",
// "СписокЗначений", "ТаблицаЗначений", "ДеревоЗначений",
// "СправочникСсылка.Имя", "ПеречислениеСсылка.Имя", "ДокументСсылка.Имя",
// "Произвольный"; several separated by commas. Errors name `at`.
TypeDescription parseTypeText(const XmlFile& file, const xmlNode* at, const std::string& text);

// True when the description's only type is one of `name`.
bool hasType(const TypeDescription& type, std::string_view name);

} // namespace bsl::processing
