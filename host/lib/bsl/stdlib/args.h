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
// A value as text the way the interpreter's dialect shows it (7.7 writes
// numbers with a point and no grouping); the one place string functions of
// both dialects turn their arguments into text.
Str shownText(const Interpreter& in, const Value& v);
inline Str textArg(const Interpreter& in, Args a, size_t i) {
    return i < a.size() ? shownText(in, a[i]) : Str();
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

// What Формат(Значение, Формат) of 8.x gives: a field shown with its format
// string (the forms show fields with it).
Str formatValue(const Value& v, const Str& format);

} // namespace bsl
