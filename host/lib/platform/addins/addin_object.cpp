#include "platform/addins/addin_object.h"

#include "ole/com_ptr.h"
#include "platform/addins/report_display.h"
#include "platform/addins/variant_conversion.h"
#include "platform/ui/transcript.h"

namespace bsl::addins {

namespace {

[[noreturn]] void raiseMember(std::string_view what, const Str& name) {
    raise(u(what) + U" (" + name + U")");
}

} // namespace

AddInObject::AddInObject(const ClassInfo& cls, std::shared_ptr<ComponentLibrary> library)
    : cls_(&cls), library_(std::move(library)) {
    connection_ = std::make_unique<nomvex::driver::Connection>(
        [this](const nomvex::driver::Report& report) { pending_.push_back(report); },
        [this](const std::u16string& text) {
            // The status bar is what Состояние sets; an empty text clears it.
            if (!interpreter_) return;
            if (auto* transcript = interpreter_->services().find<ui::Transcript>())
                transcript->add({{"event", "state"}, {"text", toUtf8(fromUtf16(text))}});
        });
}

AddInObject::~AddInObject() {
    // Done and the release happen here; what the component reports while it
    // ends has no statement left to reach.
    object_.reset();
}

ObjectRef AddInObject::create(Interpreter& in, const ClassInfo& cls,
                              std::shared_ptr<ComponentLibrary> library, const CLSID& clsid) {
    const Str typeName = cls.type().nameRu;
    std::shared_ptr<AddInObject> made(new AddInObject(cls, library));
    made->interpreter_ = &in;
    nomvex::ole::ComPtr<IClassFactory> factory;
    const HRESULT hr = library->getClassObject(clsid, IID_IClassFactory, factory.put());
    if (FAILED(hr) || !factory) raiseMember("Ошибка при вызове конструктора", typeName);
    bool initialised = false;
    try {
        made->object_.emplace(nomvex::driver::Object::create(*factory.get(), *made->connection_));
        initialised = true;
    } catch (const nomvex::driver::CreationError&) {
        // Done has run; the reports made during Init are still shown.
    }
    bool failingReport = false;
    for (const auto& report : made->pending_)
        failingReport = failingReport || FAILED(report.scode);
    std::vector<nomvex::driver::Report> reports;
    reports.swap(made->pending_);
    for (const auto& report : reports)
        showReport(in, report);
    // Init also fails when it reported an error with a failing scode.
    if (!initialised || failingReport) raiseMember("Ошибка при вызове конструктора", typeName);
    return made;
}

void AddInObject::showReports(Interpreter& in) {
    std::vector<nomvex::driver::Report> reports;
    reports.swap(pending_);
    const nomvex::driver::Report* failing = nullptr;
    for (const auto& report : reports) {
        showReport(in, report);
        if (!failing && FAILED(report.scode)) failing = &report;
    }
    if (failing) raise(fromUtf16(failing->description));
}

bool AddInObject::getDynamicAsWritten(const Str&, const Str& written, Value& out) {
    const LONG number = object_->findProp(toUtf16(written));
    if (number < 0) return false;
    // A flag the component leaves unwritten keeps the host's "yes".
    BOOL readable = TRUE;
    object_->extender().IsPropReadable(number, &readable);
    if (!readable) raiseMember("Поле объекта недоступно для чтения", written);
    nomvex::ole::Variant value;
    const HRESULT hr = object_->getProp(number, value);
    if (interpreter_) showReports(*interpreter_);
    if (FAILED(hr)) raiseMember("Ошибка при получении значения атрибута контекста", written);
    auto converted = fromVariant(*value.get());
    if (!converted) raiseMember("Ошибка при получении значения атрибута контекста", written);
    out = std::move(*converted);
    return true;
}

bool AddInObject::setDynamicAsWritten(const Str&, const Str& written, const Value& value) {
    const LONG number = object_->findProp(toUtf16(written));
    if (number < 0) return false;
    BOOL writable = TRUE;
    object_->extender().IsPropWritable(number, &writable);
    if (!writable) raiseMember("Поле объекта недоступно для записи", written);
    nomvex::ole::Variant converted;
    if (!toVariant(value, converted))
        raiseMember("Ошибка при установке значения атрибута контекста", written);
    const HRESULT hr = object_->setProp(number, *converted.get());
    if (interpreter_) showReports(*interpreter_);
    if (FAILED(hr)) raiseMember("Ошибка при установке значения атрибута контекста", written);
    return true;
}

const MethodDef* AddInObject::findDynamicMethodAsWritten(const Str&, const Str& written) {
    if (auto known = methods_.find(written); known != methods_.end()) return known->second.get();
    const LONG number = object_->findMethod(toUtf16(written));
    if (number < 0) return nullptr;
    const LONG count = object_->paramCount(number);
    const bool returnsValue = object_->hasReturnValue(number);
    auto def = std::make_unique<MethodDef>();
    def->nameRu = written;
    def->nameEn = written;
    // Fewer arguments than the component declares are passed as "use the
    // default"; more are the script's error, as for any method.
    def->minArgs = 0;
    def->maxArgs = count < 0 ? 0 : static_cast<int>(count);
    def->returnsValue = returnsValue;
    def->call = [written, number, returnsValue](Object& o, Interpreter& in, Args args) {
        return static_cast<AddInObject&>(o).call(in, written, number, returnsValue, args);
    };
    const MethodDef* found = def.get();
    methods_.emplace(written, std::move(def));
    return found;
}

Value AddInObject::call(Interpreter& in, const Str& written, LONG method, bool returnsValue,
                        Args args) {
    interpreter_ = &in;
    const LONG declared = object_->paramCount(method);
    const std::size_t count = std::max<std::size_t>(args.size(), declared < 0 ? 0 : declared);
    nomvex::driver::Arguments arguments(count);
    for (std::size_t i = 0; i < count; ++i) {
        nomvex::ole::Variant value;
        if (i < args.size()) {
            if (!toVariant(args[i], value))
                raise(u("Неверный тип параметра (") + u(std::to_string(i + 1)) + U")");
        } else {
            // A parameter left out: the component's default, when it has one.
            object_->extender().GetParamDefValue(method, static_cast<LONG>(i), value.get());
        }
        arguments.set(i, *value.get());
    }
    nomvex::ole::Variant result;
    const HRESULT hr = returnsValue ? object_->callAsFunc(method, arguments, result)
                                    : object_->callAsProc(method, arguments);
    showReports(in);
    if (FAILED(hr)) raiseMember("Ошибка при вызове метода контекста", written);
    if (!returnsValue) return Value();
    auto converted = fromVariant(*result.get());
    if (!converted) raiseMember("Ошибка при вызове метода контекста", written);
    return std::move(*converted);
}

} // namespace bsl::addins
