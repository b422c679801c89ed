#include "platform/http/http_messages.h"

#include <fstream>
#include <iterator>

#include "bsl/stdlib/args.h"
#include "platform/files/script_path.h"

namespace bsl::http {
namespace {

MapObject* mapOf(const Value& v) {
    return v.isObject() ? dynamic_cast<MapObject*>(v.asObject().get()) : nullptr;
}

void requireUtf8(const Value& encoding) {
    if (encoding.isUndefined()) return;
    const Str name = upper(presentation(encoding));
    if (name != U"UTF-8" && name != U"UTF8")
        raise(u("Кодировка не поддерживается: ") + presentation(encoding));
}

std::string readBodyFile(const HttpResponseObject& r) {
    std::ifstream in(r.bodyFile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

HttpRequestObject::HttpRequestObject() : headers(Value::object(std::make_shared<MapObject>())) {}

Headers headerLines(const Value& map, size_t index) {
    Headers lines;
    if (map.isUndefined()) return lines;
    MapObject* m = mapOf(map);
    if (!m) badArgument(index);
    for (size_t i = 0; i < m->keys.size(); ++i)
        lines.emplace_back(toUtf8(presentation(m->keys[i])), toUtf8(presentation(m->values[i])));
    return lines;
}

Value headerMap(const Headers& headers) {
    auto m = std::make_shared<MapObject>();
    for (const auto& [name, value] : headers)
        m->insert(Value::string(fromUtf8(name)), Value::string(fromUtf8(value)));
    return Value::object(m);
}

Str bodyText(const std::string& bytes, const Value& encoding) {
    requireUtf8(encoding);
    std::string_view view(bytes);
    if (view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
    return fromUtf8(view);
}

const ClassInfo& HttpRequestObject::cls() {
    static ClassInfo c("HTTPЗапрос", "HTTPRequest");
    static bool described = [] {
        using R = HttpRequestObject;
        c.property<R>(
             "АдресРесурса", "ResourceAddress", [](R& r) { return Value::string(r.resource); },
             [](R& r, const Value& v) { r.resource = bsl::presentation(v); })
            .property<R>(
                "Заголовки", "Headers", [](R& r) { return r.headers; },
                [](R& r, const Value& v) {
                    if (!mapOf(v)) raise("Неверный тип значения свойства (Заголовки)");
                    r.headers = v;
                })
            .procedure<R>("УстановитьТелоИзСтроки", "SetBodyFromString", 1, 3,
                          [](R& r, Interpreter&, Args a) {
                              requireUtf8(a.size() > 1 ? a[1] : Value());
                              r.body = toUtf8(strArg(a, 0));
                              r.bodyFile.clear();
                          })
            .function<R>("ПолучитьТелоКакСтроку", "GetBodyAsString", 0, 1,
                         [](R& r, Interpreter&, Args a) {
                             return Value::string(
                                 r.body ? bodyText(*r.body, a.empty() ? Value() : a[0]) : Str());
                         })
            .procedure<R>("УстановитьИмяФайлаТела", "SetBodyFileName", 1, 1,
                          [](R& r, Interpreter&, Args a) {
                              r.bodyFile = files::hostPath(strArg(a, 0));
                              r.body.reset();
                          })
            .function<R>(
                "ПолучитьИмяФайлаТела", "GetBodyFileName", 0, 0, [](R& r, Interpreter&, Args) {
                    return r.bodyFile.empty() ? Value()
                                              : Value::string(files::scriptPath(r.bodyFile));
                });
        return true;
    }();
    (void)described;
    return c;
}

const ClassInfo& HttpResponseObject::cls() {
    static ClassInfo c("HTTPОтвет", "HTTPResponse");
    static bool described = [] {
        using R = HttpResponseObject;
        c.property<R>("КодСостояния", "StatusCode",
                      [](R& r) { return Value::number(static_cast<int64_t>(r.status)); })
            .property<R>("Заголовки", "Headers", [](R& r) { return r.headers; })
            .function<R>("ПолучитьТелоКакСтроку", "GetBodyAsString", 0, 1,
                         [](R& r, Interpreter&, Args a) {
                             const Value encoding = a.empty() ? Value() : a[0];
                             if (!r.bodyFile.empty())
                                 return Value::string(bodyText(readBodyFile(r), encoding));
                             return Value::string(bodyText(r.body, encoding));
                         })
            .function<R>(
                "ПолучитьИмяФайлаТела", "GetBodyFileName", 0, 0, [](R& r, Interpreter&, Args) {
                    return r.bodyFile.empty() ? Value()
                                              : Value::string(files::scriptPath(r.bodyFile));
                });
        return true;
    }();
    (void)described;
    return c;
}

} // namespace bsl::http
