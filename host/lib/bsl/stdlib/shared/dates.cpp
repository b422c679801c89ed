// Date functions both dialects share.
#include "bsl/stdlib/args.h"
#include "bsl/stdlib/calendar.h"
#include "bsl/stdlib/library.h"

namespace bsl {

void shared::registerDates(Interpreter& in) {
    defineFunction(in, "ДобавитьМесяц", "AddMonth", 2, 2, [](Interpreter&, Args a) {
        return Value::date(addMonths(dateArg(a, 0), intArg(a, 1)));
    });
}

} // namespace bsl
