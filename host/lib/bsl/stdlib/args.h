// Reading the arguments of built-in functions, with the platform's errors.
#pragma once

#include <string>

#include "bsl/core/conversions.h"
#include "bsl/core/object.h"
#include "bsl/lang/interpreter.h"

namespace bsl {

[[noreturn]] void badArgument(size_t index); // index from 0, message counts from 1

inline bool given(Args a, size_t i) {
    return i < a.size() && !a[i].isUndefined();
}
inline Str strArg(Args a, size_t i) {
    return i < a.size() ? presentation(a[i]) : Str();
}
Decimal numArg(Args a, size_t i);
int64_t intArg(Args a, size_t i);
DateTime dateArg(Args a, size_t i);

template <class T> T& objectArg(Args a, size_t i) {
    if (i < a.size() && a[i].isObject())
        if (auto* p = dynamic_cast<T*>(a[i].asObject().get())) return *p;
    badArgument(i);
}

inline Value str(Str s) {
    return Value::string(std::move(s));
}
inline Value num(int64_t n) {
    return Value::number(n);
}

// Shorthand for registering a global function with both names.
void defineFunction(Interpreter& in, const char* ru, const char* en, int minArgs, int maxArgs,
                    std::function<Value(Interpreter&, Args)> fn, uint32_t outArgs = 0);
void defineProcedure(Interpreter& in, const char* ru, const char* en, int minArgs, int maxArgs,
                     std::function<void(Interpreter&, Args)> fn);

// Parts of the standard library.
void registerStringFunctions(Interpreter& in);
void registerFormat(Interpreter& in);
// What Формат(Значение, Формат) gives: a field shown with its format string.
Str formatValue(const Value& v, const Str& format);
void registerConversionsAndDates(Interpreter& in);
void registerCommonFunctions(Interpreter& in);
void registerSystemEnums(Interpreter& in);
void registerArray(Interpreter& in);
void registerStructure(Interpreter& in);
void registerMap(Interpreter& in);
void registerValueList(Interpreter& in);
void registerValueTable(Interpreter& in);
void registerInternalString(Interpreter& in);

} // namespace bsl
