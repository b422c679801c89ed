// A catalog's choice forms as the platform makes them when a configuration
// gives none: ФормаВыбора (items, and groups where ВыборГруппИЭлементов
// allows), ФормаВыбораГруппы (groups only), ФормаСписка. The person picks
// rows by name or code; each pick goes to the owner as a choice
// (ОбработкаВыбора) or, in multiple choice, as picks (ОбработкаПодбора where
// the owner handles it, else one array).
#pragma once

#include "platform/forms/ordinary_form.h"

namespace bsl::forms {

class CatalogChoiceForm : public OrdinaryForm {
public:
    CatalogChoiceForm(Interpreter& in, const processing::Form& model, Str catalog, Str formName);
    void userPick(const nlohmann::json& items) override;
    const Str& catalog() const { return catalog_; }
    bool groupsOnly() const;
    // The choice closes the form with the chosen value instead of going to
    // an owner (a 7.7 catalog object's Выбрать waits for it).
    bool returnsChoice = false;

private:
    Str catalog_;
    Str formName_;
};

// Makes (not opens) a catalog's form by its name; raises when the infobase
// has no such catalog or the catalog no such form.
std::shared_ptr<Form> makeCatalogForm(Interpreter& in, const Str& catalog, const Str& formName);

// Справочники.<Имя>.ПолучитьФормуВыбора/ПолучитьФормуВыбораГруппы/ПолучитьФорму.
void registerCatalogForms(Interpreter& in);

} // namespace bsl::forms
