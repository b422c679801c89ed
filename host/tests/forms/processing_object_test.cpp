// ЭтотОбъект of a processing: typed attributes and its tabular section, as
// its object module sees them.
#include <gtest/gtest.h>

#include "bsl/core/conversions.h"
#include "platform/session/session.h"

namespace {

bsl::processing::Attribute attribute(const char* name, const char* type, int length = 0,
                                     int digits = 0, int fraction = 0, bool nonNegative = false) {
    bsl::processing::Attribute a;
    a.name = name;
    a.type.types = {type};
    a.type.stringLength = length;
    a.type.digits = digits;
    a.type.fractionDigits = fraction;
    a.type.nonNegative = nonNegative;
    return a;
}

std::shared_ptr<bsl::processing::Processing> withModule(const std::string& body) {
    auto p = std::make_shared<bsl::processing::Processing>();
    p->name = "Проба";
    p->rootFile = "/base/Проба.xml";
    p->attributes = {attribute("Строка5", "xs:string", 5),
                     attribute("Число52", "xs:decimal", 0, 5, 2),
                     attribute("НеОтр", "xs:decimal", 0, 3, 0, true),
                     attribute("Флаг", "xs:boolean"),
                     attribute("Дата", "xs:dateTime"),
                     attribute("Клиент", "cfg:CatalogRef.Клиенты")};
    bsl::processing::TabularSection t;
    t.name = "ТЧ";
    t.columns = {attribute("Имя", "xs:string", 10), attribute("Сумма", "xs:decimal", 0, 10, 2)};
    p->tabularSections = {t};
    p->objectModuleText = "Функция Результат() Экспорт\n" + body + "\nКонецФункции\n";
    return p;
}

// Cases marked "assumed" follow docs/session.md, "Assumptions about forms".
TEST(ProcessingObject, AttributesAndTabularSections) {
    struct Case {
        const char* name;
        const char* body;
        const char* expected;
    };
    const Case cases[] = {
        {"defaults",
         R"(Возврат "[" + Строка5 + "]" + Число52 + Флаг + ЗначениеЗаполнено(Дата) + ЗначениеЗаполнено(Клиент) + ТипЗнч(Клиент);)",
         "[]0НетНетНетСправочникСсылка.Клиенты"},
        // assumed: a string is cut to its length
        {"string length", R"(Строка5 = "абвгдеж"; Возврат Строка5;)", "абвгд"},
        // assumed: rounded to the fraction digits, held at the largest value
        {"number fraction", R"(Число52 = 1.005; Возврат Число52;)", "1,01"},
        {"number digits", R"(Число52 = 123456; Возврат Число52;)", "999,99"},
        {"non-negative", R"(НеОтр = -5; Возврат НеОтр;)", "0"},
        {"another type",
         R"(Дата = "текст"; Флаг = 1; Возврат "" + ЗначениеЗаполнено(Дата) + Флаг;)", "НетДа"},
        // assumed: the file's name as Windows writes it, so a script can cut
        // the folder off at the last "\"
        {"ЭтотОбъект and the file name", R"(Возврат ЭтотОбъект.ИспользуемоеИмяФайла;)",
         "\\base\\Проба.epf"},
        {"rows and НомерСтроки",
         R"(С = ТЧ.Добавить(); С.Имя = "Первая строка длинная"; С.Сумма = 2.5;
            В = ТЧ.Вставить(0); В.Сумма = 1;
            Возврат "" + ТЧ.Количество() + С.НомерСтроки + В.НомерСтроки + ТЧ[1].Имя + ТЧ.Итог("Сумма") + ТЧ.Индекс(С);)",
         "221Первая стр3,51"},
        {"Найти, НайтиСтроки, Удалить",
         R"(ТЧ.Добавить().Имя = "а"; ТЧ.Добавить().Имя = "б"; ТЧ.Добавить().Имя = "а";
            Н = ТЧ.НайтиСтроки(Новый Структура("Имя", "а"));
            ТЧ.Удалить(ТЧ.Найти("б", "Имя"));
            Возврат "" + Н.Количество() + ТЧ.Количество() + Н[1].НомерСтроки;)",
         "222"},
        {"Выгрузить and Загрузить",
         R"(ТЧ.Добавить().Сумма = 7; Т = ТЧ.Выгрузить(); Т.Добавить().Сумма = 3;
            ТЧ.Загрузить(Т);
            Возврат "" + Т.Колонки.Количество() + ТЧ.Количество() + ТЧ.Итог("Сумма");)",
         "3210"},
        {"Для Каждого", R"(ТЧ.Добавить().Имя = "x"; ТЧ.Добавить().Имя = "y"; С = "";
            Для Каждого Стр Из ТЧ Цикл С = С + Стр.Имя; КонецЦикла; Возврат С;)",
         "xy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bsl::session::SessionOptions o;
        o.model = withModule(c.body);
        o.infobaseDescription = DEMO_INFOBASE;
        bsl::session::Session s(o);
        std::vector<bsl::Value> args;
        bsl::Value v = s.interpreter().call(*s.processing().module(), bsl::u("Результат"), args);
        EXPECT_EQ(bsl::toUtf8(bsl::presentation(v)), c.expected);
    }
}

} // namespace
