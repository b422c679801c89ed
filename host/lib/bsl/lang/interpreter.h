// The interpreter: host settings, the global context, compiling modules and
// running them. This is the interface the platform objects plug into (see
// docs/host.md).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bsl/core/generation.h"
#include "bsl/core/object.h"
#include "bsl/core/value_rules.h"
#include "bsl/lang/module.h"
#include "bsl/lang/services.h"

namespace bsl {

struct HostSettings {
    Generation generation = Generation::V83;
    // Preprocessor symbols that hold (#Если Сервер Тогда ...); names in either language.
    std::vector<Str> preprocessorSymbols = {U"Сервер", U"НаСервере", U"Клиент", U"НаКлиенте",
                                            U"ТолстыйКлиентОбычноеПриложение"};
    int maxCallDepth = 900;
    // The largest collection or string a script may ask for at once; larger
    // requests end with "Недостаточно памяти" instead of taking the host down.
    size_t maxItems = size_t(1) << 28;
};

struct GlobalFunction {
    Str nameRu, nameEn;
    int minArgs = 0;
    int maxArgs = 0;
    bool returnsValue = true;
    uint32_t outArgs = 0; // bit i: argument i is written back to the caller's variable
    std::function<Value(Interpreter&, Args)> call;
};

struct GlobalProperty {
    Str nameRu, nameEn;
    std::function<Value(Interpreter&)> get;
};

// Makes an object for Новый Тип(...); the arguments as written.
using Constructor = std::function<Value(Interpreter&, Args)>;

// Names the scripts see without a qualifier: functions, properties and the
// types that Новый and Тип() know. Filled by the standard library and by the
// platform objects; what a generation lacks is filtered out on look-up.
class GlobalContext {
public:
    explicit GlobalContext(Generation generation) : generation_(generation) {}

    void addFunction(GlobalFunction f);
    void addProperty(GlobalProperty p);
    // A type known to Тип("..."); with a constructor it can be made with Новый.
    void addType(const TypeInfo& type, Constructor make = {});

    const GlobalFunction* findFunction(const Str& folded) const;
    const GlobalProperty* findProperty(const Str& folded) const;
    const TypeInfo* findType(const Str& folded) const;
    const Constructor* findConstructor(const Str& folded) const;
    // Changes whenever a name is added: call sites that keep a look-up redo
    // it when the version they saw is gone.
    uint64_t version() const { return version_; }

private:
    Generation generation_;
    uint64_t version_ = 1;
    std::vector<std::unique_ptr<GlobalFunction>> functions_;
    std::vector<std::unique_ptr<GlobalProperty>> properties_;
    std::unordered_map<Str, const GlobalFunction*> functionIndex_;
    std::unordered_map<Str, const GlobalProperty*> propertyIndex_;
    std::unordered_map<Str, const TypeInfo*> typeIndex_;
    std::unordered_map<Str, Constructor> constructors_;
};

struct CompileOptions {
    // The shapes of the objects whose properties and methods the module uses
    // unqualified, first match wins (an object module sees its attributes, a
    // form module its form). Each instance binds objects to them, in order.
    std::vector<ContextShape> contexts;
    // For a module compiled for one side of a split: where each method stands,
    // given its compilation directives (folded, without '&'); the module's
    // variables are declared only where such a method would run here
    // (`present` and `local`). Null: every method here, with the contexts.
    std::function<MethodPlacement(const std::vector<Str>& directives)> placeMethod;
    // False: the statements after the methods are not compiled (they belong
    // to the other side).
    bool compileBody = true;
    // Global names (folded) this module does not see: they do not compile,
    // and Новый of such a type fails when it runs, as for an unknown type.
    std::shared_ptr<const std::unordered_set<Str>> hiddenGlobals;
};

class Interpreter {
public:
    explicit Interpreter(HostSettings settings = {});
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    const HostSettings& settings() const { return settings_; }
    Generation generation() const { return settings_.generation; }
    Dialect dialect() const { return dialectOf(settings_.generation); }
    // How values present, convert and combine in the dialect (Строка(v),
    // Строка + v, date arithmetic, what a comparison gives as a value).
    const ValueRules& values() const { return values_; }
    GlobalContext& globals() { return globals_; }
    // The session's services; a console user interface and the system clock
    // until the host provides others.
    Services& services() { return services_; }

    // Throws ScriptError ("{Имя(строка,колонка)}: текст") on a syntax error.
    // The code runs only in this interpreter.
    std::shared_ptr<const Module> compile(StrView source, const Str& moduleName,
                                          CompileOptions options = {});
    // A running copy of the module with fresh variables, its contexts bound to
    // the given objects (one per CompileOptions::contexts entry, of the shape's
    // class). Throws std::invalid_argument when they do not fit the module.
    std::shared_ptr<ModuleInstance> instantiate(std::shared_ptr<const Module> module,
                                                std::vector<ObjectRef> contexts = {});
    // Runs the module's body (the statements after its methods).
    void run(ModuleInstance& instance);
    // Calls a method of the module by name; exported or not, as the host
    // needs. Arguments are passed by reference: the callee may change them.
    Value call(ModuleInstance& instance, const Str& name, std::vector<Value>& args);

    // Raises "Недостаточно памяти" when a script asks for a collection or a
    // string of more than HostSettings::maxItems items.
    void checkSize(size_t items) const {
        if (items > settings_.maxItems) raiseOutOfMemory();
    }

    void message(const Str& text);
    DateTime now() const;

    // The value a name (folded) has where the running script code stands: a
    // local of the method, a variable of its module, a property of one of its
    // contexts; nothing outside module code or for another name. For platform
    // objects that evaluate text in their caller's terms (a 7.7 query's
    // conditions).
    std::optional<Value> callerName(const Str& folded);

    // The error being handled by the innermost Исключение block, if any.
    const ScriptError* currentError() const;

    // For the executing code; not for the platform objects.
    struct Internal;
    Internal& internal() { return *internal_; }

private:
    HostSettings settings_;
    const ValueRules& values_;
    GlobalContext globals_;
    Services services_;
    std::unique_ptr<Internal> internal_;
};

// Registers the standard library of the language (string, date and number
// functions, conversions, collections) for the interpreter's dialect.
void registerStandardLibrary(Interpreter& in);

} // namespace bsl
