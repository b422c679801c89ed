// Сообщить, ОписаниеОшибки and the number functions both dialects share.
#include "bsl/stdlib/args.h"
#include "bsl/stdlib/library.h"

namespace bsl {
namespace {

Value extreme(Args a, bool wantMax) {
    Value best = a[0];
    for (size_t i = 1; i < a.size(); ++i) {
        int c = compareValues(a[i], best);
        if (wantMax ? c > 0 : c < 0) best = a[i];
    }
    return best;
}

} // namespace

void shared::registerCommon(Interpreter& in) {
    // The second argument is the message's marker (8.x: its importance); the
    // message window of a session shows the text.
    defineProcedure(in, "Сообщить", "Message", 1, 2,
                    [](Interpreter& i, Args a) { i.message(shownText(i, a[0])); });
    defineFunction(in, "ОписаниеОшибки", "ErrorDescription", 0, 0, [](Interpreter& i, Args) {
        const ScriptError* e = i.currentError();
        return str(e ? e->description() : Str());
    });
    defineFunction(in, "Цел", "Int", 1, 1,
                   [](Interpreter&, Args a) { return Value::number(numArg(a, 0).truncate()); });
    defineFunction(in, "Мин", "Min", 1, 255,
                   [](Interpreter&, Args a) { return extreme(a, false); });
    defineFunction(in, "Макс", "Max", 1, 255,
                   [](Interpreter&, Args a) { return extreme(a, true); });
}

} // namespace bsl
