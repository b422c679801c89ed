#include "platform/forms/catalog_choice_form.h"

#include <map>

#include "bsl/core/conversions.h"
#include "bsl/stdlib/args.h"
#include "bsl/stdlib/collections.h"
#include "platform/forms/session_windows.h"
#include "platform/infobase/objects/references.h"
#include "platform/ui/scripted_user.h"

namespace bsl::forms {

namespace {

// The layouts of the catalogs' generated forms: forms keep a reference to
// their model, so the session keeps them.
struct CatalogFormModels {
    std::map<Str, std::unique_ptr<processing::Form>> byName; // "<каталог>.<форма>", folded
};

const processing::Form& modelFor(Interpreter& in, const infobase::Catalog& c, const Str& formName) {
    auto* models = in.services().find<CatalogFormModels>();
    if (!models) {
        in.services().provide(std::make_shared<CatalogFormModels>());
        models = in.services().find<CatalogFormModels>();
    }
    auto& slot = models->byName[foldName(c.name + U"." + formName)];
    if (!slot) {
        slot = std::make_unique<processing::Form>();
        slot->name = toUtf8(u("Справочник.") + c.name + U"." + formName);
        slot->title = toUtf8(c.synonym.empty() ? c.name : c.synonym);
    }
    return *slot;
}

struct Row {
    Value ref;
    bool folder = false;
    Str code, description;
};

std::vector<Row> readRows(infobase::Infobase& ib, const infobase::Catalog& c) {
    auto st = ib.database().prepare("SELECT _id, " + infobase::catalogRowColumns(c) + " FROM " +
                                    c.table + " ORDER BY _order");
    std::vector<Row> rows;
    while (st->step()) {
        auto id = std::get<int64_t>(st->column(0));
        infobase::CatalogRow row = infobase::readCatalogRow(c, *st, 1);
        rows.push_back(Row{ib.reference(id), row.folder, row.code, row.description});
    }
    return rows;
}

// ИспользованиеГруппИЭлементов as a script passes it: by its presentation.
enum class Allowed { Items, Groups, Both };

Allowed allowedOf(const Value& v, bool groupForm, bool hierarchical) {
    if (groupForm) return Allowed::Groups;
    if (v.isUndefined() || !hierarchical) return Allowed::Items;
    Str shown = bsl::presentation(v);
    if (sameName(shown, u("Группы")) || sameName(shown, u("Folders"))) return Allowed::Groups;
    if (sameName(shown, u("ГруппыИЭлементы")) || sameName(shown, u("FoldersAndItems")))
        return Allowed::Both;
    return Allowed::Items;
}

} // namespace

CatalogChoiceForm::CatalogChoiceForm(Interpreter& in, const processing::Form& model, Str catalog,
                                     Str formName)
    : OrdinaryForm(in, model, nullptr), catalog_(std::move(catalog)),
      formName_(std::move(formName)) {
    choiceMode = !sameName(formName_, u("ФормаСписка"));
}

bool CatalogChoiceForm::groupsOnly() const {
    return sameName(formName_, u("ФормаВыбораГруппы"));
}

void CatalogChoiceForm::userPick(const nlohmann::json& items) {
    if (!isOpen()) throw ui::SessionError("форма выбора \"" + toUtf8(title) + "\" не открыта");
    auto& ib = interpreter().services().get<infobase::Infobase>();
    const infobase::Catalog* c = ib.configuration().findCatalog(catalog_);
    if (!c)
        throw ui::SessionError("в информационной базе нет справочника \"" + toUtf8(catalog_) +
                               "\"");
    std::vector<Row> rows = readRows(ib, *c);
    Allowed allowed = allowedOf(choiceOfGroups, groupsOnly(), c->hierarchical);
    nlohmann::json list = items.is_array() ? items : nlohmann::json::array({items});
    std::vector<Value> picked;
    for (const auto& item : list) {
        const Row* found = nullptr;
        for (const auto& r : rows) {
            bool match =
                item.is_object() && item.contains("code")
                    ? toUtf8(r.code) == (item["code"].is_string() ? item["code"].get<std::string>()
                                                                  : item["code"].dump())
                    : item.is_string() && toUtf8(r.description) == item.get<std::string>();
            if (match) {
                found = &r;
                break;
            }
        }
        if (!found)
            throw ui::SessionError("в справочнике \"" + toUtf8(catalog_) + "\" нет " + item.dump());
        if (found->folder && allowed == Allowed::Items)
            throw ui::SessionError("в форме \"" + toUtf8(title) + "\" группу " + item.dump() +
                                   " выбрать нельзя: выбираются элементы");
        if (!found->folder && allowed == Allowed::Groups)
            throw ui::SessionError("в форме \"" + toUtf8(title) + "\" элемент " + item.dump() +
                                   " выбрать нельзя: выбираются группы");
        picked.push_back(found->ref);
    }
    record({{"event", "choice"},
            {"dialog", toUtf8(fromUtf8(model().name))},
            {"title", toUtf8(title)},
            {"items", list},
            {"answer", list}});
    if (!choiceMode) return;
    auto self = shared_from_this(); // the owner may drop the form
    if (multipleChoice) {
        auto* ownerForm = dynamic_cast<Form*>(owner.get());
        if (ownerForm && ownerForm->hasFormEvent("ОбработкаПодбора")) {
            for (const Value& v : picked) {
                std::vector<Value> args = {v, Value::object(self)};
                ownerForm->formEvent("ОбработкаПодбора", args);
            }
            if (closeOnChoice) close();
            return;
        }
        notifyChoice(makeArray(picked));
        return;
    }
    if (returnsChoice && !picked.empty()) {
        close(picked.front());
        return;
    }
    for (const Value& v : picked) {
        if (!isOpen())
            throw ui::SessionError("форма \"" + toUtf8(title) + "\" закрылась после выбора");
        notifyChoice(v);
    }
}

std::shared_ptr<Form> makeCatalogForm(Interpreter& in, const Str& catalog, const Str& formName) {
    auto& ib = in.services().get<infobase::Infobase>();
    const infobase::Catalog* c = ib.configuration().findCatalog(catalog);
    // ФормаПодбора: the 7.7 list form opened for picking (ОткрытьПодбор).
    bool known = sameName(formName, u("ФормаВыбора")) || sameName(formName, u("ФормаСписка")) ||
                 sameName(formName, u("ФормаПодбора")) ||
                 (sameName(formName, u("ФормаВыбораГруппы")) && c && c->hierarchical);
    if (!c || !known) raise(u("Форма не найдена (Справочник.") + catalog + U"." + formName + U")");
    auto form =
        std::make_shared<CatalogChoiceForm>(in, modelFor(in, *c, formName), c->name, formName);
    windows(in).track(form);
    form->build();
    return form;
}

void registerCatalogForms(Interpreter& in) {
    auto* ib = in.services().find<infobase::Infobase>();
    if (!ib) return;
    ib->catalogForm = [&in](const Str& catalog, const Str& formName, Args a) {
        auto form = makeCatalogForm(in, catalog, formName);
        // ПолучитьФормуВыбора(ИмяФормы, Владелец, КлючУникальности)
        if (a.size() > 1 && a[1].isObject()) form->owner = a[1].asObject();
        if (a.size() > 2) form->uniqueKey = a[2];
        return Value::object(form);
    };
    ib->chooseFromCatalog =
        [&in](const infobase::Infobase::CatalogChoice& c) -> std::optional<Value> {
        auto form =
            std::static_pointer_cast<CatalogChoiceForm>(makeCatalogForm(in, c.catalog, c.form));
        form->title = c.title;
        form->choiceMode = true;
        form->returnsChoice = true;
        if (c.groupsAllowed) form->choiceOfGroups = Value::string(u("ГруппыИЭлементы"));
        Value chosen = form->openModal();
        if (chosen.isUndefined()) return std::nullopt;
        return chosen;
    };
}

} // namespace bsl::forms
