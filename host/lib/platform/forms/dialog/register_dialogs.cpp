#include "platform/forms/dialog/register_dialogs.h"

#include <algorithm>

#include "bsl/stdlib/args.h"
#include "platform/forms/catalog_choice_form.h"
#include "platform/forms/dialog/dialog_form.h"
#include "platform/forms/session_windows.h"

namespace bsl::forms::dialog {

namespace {

// Where the report's file is, as РасположениеФайла gives it.
struct ReportFile {
    std::filesystem::path file;
};

// The path as on Windows: the scripts cut and join it with "\".
Str windowsForm(const std::string& path) {
    std::string text = path;
    std::replace(text.begin(), text.end(), '/', '\\');
    return fromUtf8(text);
}

// "Справочник.Имя" or "Справочник.Имя.Форма": the catalog and the form
// (the list form when none is named).
std::pair<Str, Str> catalogForm(const Str& kind, const Str& fallback) {
    std::vector<Str> parts;
    size_t start = 0;
    while (true) {
        size_t dot = kind.find(U'.', start);
        parts.push_back(kind.substr(start, dot == Str::npos ? Str::npos : dot - start));
        if (dot == Str::npos) break;
        start = dot + 1;
    }
    if (parts.size() < 2 || parts.size() > 3 ||
        !(sameName(parts[0], u("Справочник")) || sameName(parts[0], u("Reference"))))
        raise(u("Неверный вид объекта (") + kind + U")");
    return {parts[1], parts.size() == 3 ? parts[2] : fallback};
}

// The dialog a call comes from: the form a context belongs to, else the
// active dialog.
DialogForm* callerDialog(Interpreter& in, const Value& context) {
    if (context.isObject())
        if (auto* c = dynamic_cast<DialogContext*>(context.asObject().get())) return &c->form();
    return dynamic_cast<DialogForm*>(windows(in).active());
}

} // namespace

void registerReportDialogs(Interpreter& in, std::shared_ptr<const processing::Report> report,
                           std::filesystem::path reportFile) {
    if (reportFile.empty()) reportFile = report->folder / (report->name + ".ert");
    in.services().provide(std::make_shared<ReportFile>(ReportFile{reportFile}));
    if (!in.services().find<ReturnStatus>())
        in.services().provide(std::make_shared<ReturnStatus>());
    registerCatalogForms(in);
    windows(in).setMaker(processing::FormKind::Dialog,
                         [report](Interpreter& i, const processing::Form&,
                                  std::shared_ptr<ProcessingObject>) -> std::shared_ptr<Form> {
                             return std::make_shared<DialogForm>(i, report);
                         });

    // СтатусВозврата(0) in ПриОткрытии refuses the opening; the status the
    // event had is the answer.
    defineFunction(in, "СтатусВозврата", "ReturnStatus", 0, 1, [](Interpreter& i, Args a) {
        auto& status = i.services().get<ReturnStatus>();
        Value before = Value::number(Decimal(status.value.value_or(1)));
        if (given(a, 0)) status.value = static_cast<int>(intArg(a, 0));
        return before;
    });
    // РасположениеФайла(Путь, Имя): the report file's folder (with "\" at its
    // end) and its name.
    in.globals().addFunction(GlobalFunction{
        u("РасположениеФайла"), u("FileLocation"), 1, 2, false, 3u, [](Interpreter& i, Args a) {
            const auto& file = i.services().get<ReportFile>().file;
            a[0] = Value::string(windowsForm(file.parent_path().string() + "/"));
            if (a.size() > 1) a[1] = Value::string(fromUtf8(file.filename().string()));
            return Value();
        }});

    // ОткрытьПодбор(ВидОбъекта, ИмяФормы, Контекст, ФлагМножественногоПодбора):
    // the catalog's form for picking; each pick goes to the caller's
    // ОбработкаПодбора (groups may be picked).
    defineFunction(in, "ОткрытьПодбор", "OpenSelection", 1, 4, [](Interpreter& i, Args a) {
        auto [catalog, formName] = catalogForm(strArg(a, 0), u("ФормаПодбора"));
        if (given(a, 1)) formName = strArg(a, 1);
        auto f = makeCatalogForm(i, catalog, formName);
        f->choiceMode = true;
        f->multipleChoice = !given(a, 3) || intArg(a, 3) != 0;
        f->closeOnChoice = !f->multipleChoice;
        f->choiceOfGroups = Value::string(u("ГруппыИЭлементы"));
        if (DialogForm* owner = callerDialog(i, a.size() > 2 ? a[2] : Value()))
            f->owner = owner->shared_from_this();
        return Value::number(Decimal(f->open(false) ? 1 : 0));
    });
    // ОткрытьФорму(ВидОбъекта, Контекст, ...) of a catalog's form: the
    // context's value is the form's Параметр, then the context is the form.
    auto openForm = [](Interpreter& i, Args a, bool modal) {
        auto [catalog, formName] = catalogForm(strArg(a, 0), u("ФормаСписка"));
        auto f = makeCatalogForm(i, catalog, formName);
        if (a.size() > 1) f->parameters = a[1];
        if (DialogForm* owner = callerDialog(i, Value())) f->owner = owner->shared_from_this();
        bool opened = false;
        if (modal) {
            f->openModal();
            opened = true;
        } else {
            opened = f->open(false);
        }
        if (a.size() > 1) a[1] = Value::object(f);
        return Value::number(Decimal(opened ? 1 : 0));
    };
    defineFunction(
        in, "ОткрытьФорму", "OpenForm", 1, 8,
        [openForm](Interpreter& i, Args a) { return openForm(i, a, false); }, 2u);
    defineFunction(
        in, "ОткрытьФормуМодально", "OpenFormModal", 1, 8,
        [openForm](Interpreter& i, Args a) { return openForm(i, a, true); }, 2u);
}

} // namespace bsl::forms::dialog
