// СоздатьОбъект: 7.7 makes every object by the name of its type. The names
// are the types registered with a constructor (GlobalContext::addType): the
// collections here, and whatever the platform layers add ("Запрос",
// "Справочник.Клиенты", "AddIn.Имя"...). Names compare without letter case.
#include "bsl/stdlib/args.h"
#include "bsl/stdlib/library.h"
#include "bsl/stdlib/string_ops.h"

namespace bsl {

void v77::registerCreateObject(Interpreter& in) {
    defineFunction(in, "СоздатьОбъект", "CreateObject", 1, 1, [](Interpreter& i, Args a) {
        Str name = trimBoth(textArg(i, a, 0));
        const Constructor* make = i.globals().findConstructor(foldName(name));
        // Assumption (docs/host.md): the text of the error for an unknown name.
        if (!make) raise(u("Неизвестный тип объекта (") + name + U")");
        std::vector<Value> none;
        return (*make)(i, Args(none));
    });
}

} // namespace bsl
