// An external processing as its scripts see it: ЭтотОбъект (class
// "ВнешняяОбработкаОбъект.<Имя>") with its typed attributes, its tabular
// sections, ИспользуемоеИмяФайла, ПолучитьФорму and its object module,
// compiled once per session and run with the object as its context.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "bsl/lang/interpreter.h"
#include "platform/processing/processing.h"
#include "platform/ui/notifications.h"

namespace bsl::forms {

class Form;
class TabularSectionObject;

// One row of a tabular section: its columns by name and НомерСтроки.
class TabularRowObject : public Object {
public:
    TabularRowObject(std::weak_ptr<TabularSectionObject> section, std::vector<Value> values)
        : section_(std::move(section)), values_(std::move(values)) {}
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    bool getDynamic(const Str& folded, Value& out) override;
    bool setDynamic(const Str& folded, const Value& value) override;

    // The section, or the error a removed row gives. The section owns its
    // rows, so a row only points back to it.
    std::shared_ptr<TabularSectionObject> section() const;
    std::vector<Value>& values() { return values_; }
    void detach() { section_.reset(); }

private:
    std::weak_ptr<TabularSectionObject> section_;
    std::vector<Value> values_; // by column position
};

class TabularSectionObject : public Object {
public:
    TabularSectionObject(Interpreter& in, const processing::TabularSection& model)
        : in_(in), model_(model) {}
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    Value getIndexed(const Value& key) override;
    std::unique_ptr<Iterator> iterate() override;
    bool isFilled() const override { return !rows.empty(); }

    const processing::TabularSection& model() const { return model_; }
    Interpreter& interpreter() const { return in_; }
    // Column position by folded name, -1 when absent.
    int findColumn(const Str& folded) const;
    std::shared_ptr<TabularRowObject> insertRow(size_t at);
    size_t rowIndex(const Value& rowOrIndex) const; // raises when not a row of this section
    void removeRow(size_t at);
    void clear();

    std::vector<std::shared_ptr<TabularRowObject>> rows;

private:
    Interpreter& in_;
    const processing::TabularSection& model_;
};

// ЭтотОбъект of an external processing.
class ProcessingObject : public Object, public ui::ProcedureHost {
public:
    // Use `load`: the object needs its class made from the model first.
    ProcessingObject(Interpreter& in, std::shared_ptr<const processing::Processing> model,
                     const ClassInfo& cls, std::filesystem::path fileName);
    ~ProcessingObject() override;

    // Makes the object, its attributes at their defaults, compiles and runs the
    // object module (its body). `fileName` is ИспользуемоеИмяФайла; empty: the
    // root file's folder plus <Имя>.epf. Throws ScriptError from the module.
    static std::shared_ptr<ProcessingObject>
    load(Interpreter& in, std::shared_ptr<const processing::Processing> model,
         std::filesystem::path fileName = {});

    const ClassInfo& classInfo() const override { return cls_; }
    // Attributes, tabular sections and the object module's exported variables
    // (Перем Имя Экспорт), as the platform shows them on the object.
    bool getDynamic(const Str& folded, Value& out) override;
    bool setDynamic(const Str& folded, const Value& value) override;
    const MethodDef* findDynamicMethod(const Str& folded) override; // exported module methods
    // ОписаниеОповещения with the object as its module.
    Found findProcedure(const Str& name) const override;
    Value callProcedure(Interpreter& in, const Str& name, std::vector<Value>& args) override;

    const processing::Processing& model() const { return *model_; }
    const std::shared_ptr<const processing::Processing>& sharedModel() const { return model_; }
    Interpreter& interpreter() const { return in_; }
    const std::filesystem::path& fileName() const { return fileName_; }

    // Attributes and tabular sections by name; null/false when absent.
    bool attribute(const Str& folded, Value& out) const;
    bool setAttribute(const Str& folded, const Value& value); // converted to the attribute's type
    std::shared_ptr<TabularSectionObject> tabularSection(const Str& folded) const;

    // An exported variable of the object module; null when there is none.
    Value* exportedVariable(const Str& folded) const;

    // The names a module that sees the object unqualified may use: its
    // attributes, tabular sections and the object module's exported methods.
    ContextShape shape() const;

    // ПолучитьФорму(Имя, Владелец, КлючУникальности): a new form of the
    // processing (or the open one with that key); raises when the processing
    // has no such form. A new form gets its owner, key and `parameters`
    // (Параметры, see Form::applyParameters) before ПриСозданииНаСервере.
    std::shared_ptr<Form> getForm(const Str& name, const Value& owner = {},
                                  const Value& uniqueKey = {}, const Value& parameters = {});
    // The main form of the client mode the session runs.
    std::shared_ptr<Form> mainForm();

    // Object module: null when the processing has none.
    ModuleInstance* module() const { return module_.get(); }
    // Drops the module instance and the values, breaking the cycles between
    // them and the object (end of a session).
    void release();

private:
    Interpreter& in_;
    std::shared_ptr<const processing::Processing> model_;
    const ClassInfo& cls_;
    std::filesystem::path fileName_;
    std::vector<Value> attributes_; // model order
    std::vector<std::shared_ptr<TabularSectionObject>> sections_;
    std::shared_ptr<ModuleInstance> module_;
    std::vector<std::unique_ptr<MethodDef>> exported_;
};

} // namespace bsl::forms
