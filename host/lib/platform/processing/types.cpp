#include "platform/processing/types.h"

#include <array>
#include <string_view>

namespace bsl::processing {

namespace {

struct KnownNamespace {
    std::string_view uri;
    std::string_view prefix;
};

// The prefixes the model uses, by namespace; a file may bind others.
constexpr std::array<KnownNamespace, 9> kTypeNamespaces{{
    {"http://www.w3.org/2001/XMLSchema", "xs"},
    {"http://v8.1c.ru/8.1/data/core", "v8"},
    {"http://v8.1c.ru/8.1/data/ui", "v8ui"},
    {"http://v8.1c.ru/8.1/data/enterprise/current-config", "cfg"},
    {"http://v8.1c.ru/8.1/data/enterprise", "ent"},
    {"http://v8.1c.ru/8.2/data/spreadsheet", "mxl"},
    {"http://v8.1c.ru/8.1/data-composition-system/settings", "dcsset"},
    {"http://v8.1c.ru/8.1/data-composition-system/schema", "dcssch"},
    {"http://v8.1c.ru/8.1/data-composition-system/core", "dcscor"},
}};

constexpr std::array<std::string_view, 6> kSchemaTypes{"string",   "decimal",      "boolean",
                                                       "dateTime", "base64Binary", "binary"};
constexpr std::array<std::string_view, 17> kCoreTypes{"ValueTable",
                                                      "ValueTree",
                                                      "ValueListType",
                                                      "UUID",
                                                      "Universal",
                                                      "StandardPeriod",
                                                      "StandardBeginningDate",
                                                      "TypeDescription",
                                                      "FixedArray",
                                                      "FixedStructure",
                                                      "FixedMap",
                                                      "Null",
                                                      "Type",
                                                      "ValueStorage",
                                                      "FillChecking",
                                                      "Undefined",
                                                      "ValueListItemType"};
constexpr std::array<std::string_view, 6> kUiTypes{"Color",           "Font",   "Picture",
                                                   "FormattedString", "Border", "ValueListType"};
// Kinds of configuration types that take an object's name after a point.
constexpr std::array<std::string_view, 26> kConfigKinds{"CatalogRef",
                                                        "CatalogObject",
                                                        "DocumentRef",
                                                        "DocumentObject",
                                                        "EnumRef",
                                                        "ChartOfCharacteristicTypesRef",
                                                        "ChartOfCharacteristicTypesObject",
                                                        "ChartOfAccountsRef",
                                                        "ChartOfAccountsObject",
                                                        "ChartOfCalculationTypesRef",
                                                        "ChartOfCalculationTypesObject",
                                                        "ExchangePlanRef",
                                                        "ExchangePlanObject",
                                                        "BusinessProcessRef",
                                                        "BusinessProcessObject",
                                                        "TaskRef",
                                                        "TaskObject",
                                                        "InformationRegisterRecordSet",
                                                        "InformationRegisterRecordManager",
                                                        "AccumulationRegisterRecordSet",
                                                        "AccountingRegisterRecordSet",
                                                        "DataProcessorObject",
                                                        "ReportObject",
                                                        "ExternalDataProcessorObject",
                                                        "ExternalReportObject",
                                                        "BusinessProcessRoutePointRef"};
// Configuration types without a name, and the type sets (v8:TypeSet).
constexpr std::array<std::string_view, 19> kConfigPlain{"DynamicList",
                                                        "ConstantsSet",
                                                        "AnyRef",
                                                        "CatalogRef",
                                                        "DocumentRef",
                                                        "EnumRef",
                                                        "ChartOfCharacteristicTypesRef",
                                                        "ChartOfAccountsRef",
                                                        "ChartOfCalculationTypesRef",
                                                        "ExchangePlanRef",
                                                        "BusinessProcessRef",
                                                        "TaskRef",
                                                        "CatalogObject",
                                                        "DocumentObject",
                                                        "AnyIBRef",
                                                        "Characteristic",
                                                        "DefinedType",
                                                        "ExternalDataProcessorObject",
                                                        "BusinessProcessRoutePointRef"};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& list, std::string_view s) {
    for (auto item : list)
        if (item == s) return true;
    return false;
}

bool knownTypeName(std::string_view prefix, const std::string& local) {
    if (prefix == "xs") return among(kSchemaTypes, local);
    if (prefix == "v8") return among(kCoreTypes, local);
    if (prefix == "v8ui") return among(kUiTypes, local);
    if (prefix == "mxl") return local == "SpreadsheetDocument";
    if (prefix == "cfg") {
        const auto point = local.find('.');
        if (point == std::string::npos) return among(kConfigPlain, local);
        return among(kConfigKinds, std::string_view(local).substr(0, point)) &&
               point + 1 < local.size();
    }
    return !local.empty(); // enterprise enumerations and data composition types
}

std::string canonicalType(const XmlFile& file, const xmlNode* e) {
    const std::string written = XmlFile::text(e);
    const auto [uri, local] = file.resolveQName(e, written);
    for (const auto& known : kTypeNamespaces)
        if (known.uri == uri) {
            if (!knownTypeName(known.prefix, local)) break;
            return std::string(known.prefix) + ":" + local;
        }
    file.fail(e, "тип не распознан: \"" + written + "\"");
}

void readStringQualifiers(const XmlFile& file, const xmlNode* q, TypeDescription& t) {
    for (xmlNodePtr c : XmlFile::children(q)) {
        if (XmlFile::is(c, kCoreNs, "Length")) {
            t.stringLength = file.integer(c);
            if (t.stringLength < 0) file.fail(c, "длина строки отрицательна");
        } else if (XmlFile::is(c, kCoreNs, "AllowedLength")) {
            const std::string v = XmlFile::text(c);
            if (v != "Variable" && v != "Fixed")
                file.fail(c, "допустимая длина строки не Variable и не Fixed: \"" + v + "\"");
            t.fixedLength = v == "Fixed";
        } else {
            file.fail(c, "неизвестный квалификатор строки: " + std::string(XmlFile::name(c)));
        }
    }
}

void readNumberQualifiers(const XmlFile& file, const xmlNode* q, TypeDescription& t) {
    for (xmlNodePtr c : XmlFile::children(q)) {
        if (XmlFile::is(c, kCoreNs, "Digits")) {
            t.digits = file.integer(c);
            if (t.digits < 0 || t.digits > 38) file.fail(c, "длина числа вне 0..38");
        } else if (XmlFile::is(c, kCoreNs, "FractionDigits")) {
            t.fractionDigits = file.integer(c);
            if (t.fractionDigits < 0) file.fail(c, "точность числа отрицательна");
        } else if (XmlFile::is(c, kCoreNs, "AllowedSign")) {
            const std::string v = XmlFile::text(c);
            if (v != "Any" && v != "Nonnegative")
                file.fail(c, "допустимый знак числа не Any и не Nonnegative: \"" + v + "\"");
            t.nonNegative = v == "Nonnegative";
        } else {
            file.fail(c, "неизвестный квалификатор числа: " + std::string(XmlFile::name(c)));
        }
    }
    if (t.digits > 0 && t.fractionDigits > t.digits)
        file.fail(q, "точность числа больше его длины");
}

void readDateQualifiers(const XmlFile& file, const xmlNode* q, TypeDescription& t) {
    for (xmlNodePtr c : XmlFile::children(q)) {
        if (!XmlFile::is(c, kCoreNs, "DateFractions"))
            file.fail(c, "неизвестный квалификатор даты: " + std::string(XmlFile::name(c)));
        const std::string v = XmlFile::text(c);
        if (v != "Date" && v != "Time" && v != "DateTime")
            file.fail(c, "состав даты не Date, Time или DateTime: \"" + v + "\"");
        t.dateFractions = v;
    }
}

std::string trim(std::string_view s) {
    const auto* blanks = " \t\r\n";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(blanks) - first + 1));
}

// Top-level comma-separated pieces ("Строка(10), Число(5,2)").
std::vector<std::string> splitTypes(std::string_view text) {
    std::vector<std::string> parts;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == '(') ++depth;
        if (i < text.size() && text[i] == ')') --depth;
        if (i == text.size() || (text[i] == ',' && depth == 0)) {
            parts.push_back(trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    return parts;
}

} // namespace

TypeDescription readDesignerType(const XmlFile& file, const xmlNode* typeElement) {
    TypeDescription t;
    for (xmlNodePtr c : XmlFile::children(typeElement)) {
        if (XmlFile::is(c, kCoreNs, "Type") || XmlFile::is(c, kCoreNs, "TypeSet"))
            t.types.push_back(canonicalType(file, c));
        else if (XmlFile::is(c, kCoreNs, "StringQualifiers"))
            readStringQualifiers(file, c, t);
        else if (XmlFile::is(c, kCoreNs, "NumberQualifiers"))
            readNumberQualifiers(file, c, t);
        else if (XmlFile::is(c, kCoreNs, "DateQualifiers"))
            readDateQualifiers(file, c, t);
        else if (!XmlFile::is(c, kCoreNs, "BinaryDataQualifiers"))
            file.fail(c, "неизвестный элемент описания типа: " + std::string(XmlFile::name(c)));
    }
    return t;
}

TypeDescription parseTypeText(const XmlFile& file, const xmlNode* at, const std::string& text) {
    TypeDescription t;
    const auto bad = [&](const std::string& why) {
        file.fail(at, "тип \"" + text + "\" не распознан: " + why);
    };
    if (trim(text).empty()) bad("пусто");
    for (const std::string& part : splitTypes(text)) {
        const auto open = part.find('(');
        const std::string head = trim(part.substr(0, open));
        std::vector<std::string> args;
        if (open != std::string::npos) {
            if (part.back() != ')') bad("нет закрывающей скобки");
            args = splitTypes(std::string_view(part).substr(open + 1, part.size() - open - 2));
        }
        const auto number = [&](const std::string& s, int low, int high) {
            int v = 0;
            std::size_t used = 0;
            try {
                v = std::stoi(s, &used);
            } catch (const std::logic_error&) {
                bad("\"" + s + "\" не число");
            }
            if (used != s.size() || v < low || v > high) bad("\"" + s + "\" вне допустимого");
            return v;
        };
        const auto noArgs = [&] {
            if (open != std::string::npos) bad(head + " без параметров");
        };
        if (head == "Строка") {
            t.types.push_back("xs:string");
            if (args.size() > 2) bad("у строки длина и вид длины");
            if (!args.empty()) t.stringLength = number(args[0], 0, 1024 * 1024 * 1024);
            if (args.size() == 2) {
                if (args[1] != "Фиксированная" && args[1] != "Переменная")
                    bad("вид длины: Фиксированная или Переменная");
                t.fixedLength = args[1] == "Фиксированная";
            }
        } else if (head == "Число") {
            t.types.push_back("xs:decimal");
            if (args.size() > 3) bad("у числа длина, точность и знак");
            if (!args.empty()) t.digits = number(args[0], 0, 38);
            if (args.size() >= 2) t.fractionDigits = number(args[1], 0, t.digits);
            if (args.size() == 3) {
                if (args[2] != "Неотрицательное" && args[2] != "Любой")
                    bad("знак: Неотрицательное или Любой");
                t.nonNegative = args[2] == "Неотрицательное";
            }
        } else if (head == "Дата") {
            t.types.push_back("xs:dateTime");
            t.dateFractions = "Date";
            if (args.size() > 1) bad("у даты один состав");
            if (args.size() == 1) {
                if (args[0] == "Дата")
                    t.dateFractions = "Date";
                else if (args[0] == "Время")
                    t.dateFractions = "Time";
                else if (args[0] == "ДатаВремя")
                    t.dateFractions = "DateTime";
                else
                    bad("состав даты: Дата, Время или ДатаВремя");
            }
        } else if (head == "Булево") {
            noArgs();
            t.types.push_back("xs:boolean");
        } else if (head == "СписокЗначений") {
            noArgs();
            t.types.push_back("v8:ValueListType");
        } else if (head == "ТаблицаЗначений") {
            noArgs();
            t.types.push_back("v8:ValueTable");
        } else if (head == "ДеревоЗначений") {
            noArgs();
            t.types.push_back("v8:ValueTree");
        } else if (head == "Произвольный") {
            noArgs();
        } else {
            static const std::pair<std::string_view, std::string_view> references[] = {
                {"СправочникСсылка.", "cfg:CatalogRef."},
                {"ПеречислениеСсылка.", "cfg:EnumRef."},
                {"ДокументСсылка.", "cfg:DocumentRef."}};
            bool matched = false;
            for (const auto& [ru, designer] : references) {
                if (head.rfind(ru, 0) != 0) continue;
                const std::string target = head.substr(ru.size());
                if (target.empty()) bad("нет имени объекта");
                noArgs();
                t.types.push_back(std::string(designer) + target);
                matched = true;
            }
            if (!matched) bad("неизвестное имя типа \"" + head + "\"");
        }
    }
    return t;
}

bool hasType(const TypeDescription& type, std::string_view name) {
    return type.types.size() == 1 && type.types.front() == name;
}

} // namespace bsl::processing
