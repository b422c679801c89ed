#include "bsl/lang/interpreter.h"

#include <ctime>
#include <iostream>
#include <new>
#include <stdexcept>

#include "bsl/lang/internal.h"
#include "bsl/lang/lexer.h"
#include "bsl/lang/parser.h"

namespace bsl {

void GlobalContext::addFunction(GlobalFunction f) {
    Str ru = foldName(f.nameRu), en = foldName(f.nameEn);
    if (!hasGlobalName(generation_, ru)) return;
    if (auto most = mostArgs(generation_, NameKind::Global, ru)) f.maxArgs = *most;
    ++version_;
    functions_.push_back(std::make_unique<GlobalFunction>(std::move(f)));
    functionIndex_[ru] = functions_.back().get();
    if (!en.empty()) functionIndex_[en] = functions_.back().get();
}

void GlobalContext::addProperty(GlobalProperty p) {
    Str ru = foldName(p.nameRu), en = foldName(p.nameEn);
    if (!hasGlobalName(generation_, ru)) return;
    ++version_;
    properties_.push_back(std::make_unique<GlobalProperty>(std::move(p)));
    propertyIndex_[ru] = properties_.back().get();
    if (!en.empty()) propertyIndex_[en] = properties_.back().get();
}

void GlobalContext::addType(const TypeInfo& type, Constructor make) {
    Str ru = foldName(type.nameRu), en = foldName(type.nameEn);
    if (!hasGlobalName(generation_, ru)) return;
    if (auto most = mostArgs(generation_, NameKind::Global, ru); most && make) {
        make = [most = *most, make = std::move(make)](Interpreter& in, Args a) {
            if (static_cast<int>(a.size()) > most) raise("Слишком много фактических параметров");
            return make(in, a);
        };
    }
    ++version_;
    typeIndex_[ru] = &type;
    if (!en.empty()) typeIndex_[en] = &type;
    if (make) {
        constructors_[ru] = make;
        if (!en.empty()) constructors_[en] = std::move(make);
    }
}

const GlobalFunction* GlobalContext::findFunction(const Str& folded) const {
    auto it = functionIndex_.find(folded);
    return it == functionIndex_.end() ? nullptr : it->second;
}

const GlobalProperty* GlobalContext::findProperty(const Str& folded) const {
    auto it = propertyIndex_.find(folded);
    return it == propertyIndex_.end() ? nullptr : it->second;
}

const TypeInfo* GlobalContext::findType(const Str& folded) const {
    auto it = typeIndex_.find(folded);
    return it == typeIndex_.end() ? nullptr : it->second;
}

const Constructor* GlobalContext::findConstructor(const Str& folded) const {
    auto it = constructors_.find(folded);
    return it == constructors_.end() ? nullptr : &it->second;
}

Interpreter::Interpreter(HostSettings settings)
    : settings_(std::move(settings)), values_(valueRules(dialectOf(settings_.generation))),
      globals_(settings_.generation), internal_(std::make_unique<Internal>()) {
    services_.provide(consoleUserInterface());
    services_.provide(systemClock());
}

Interpreter::~Interpreter() = default;

std::shared_ptr<const Module> Interpreter::compile(StrView source, const Str& moduleName,
                                                   CompileOptions options) {
    LexerOptions lex;
    lex.generation = settings_.generation;
    for (const Str& s : settings_.preprocessorSymbols)
        lex.symbols.insert(foldName(s));
    std::vector<Token> tokens;
    try {
        tokens = tokenize(source, lex);
    } catch (ScriptError& e) {
        e.locate(moduleName, e.line(), e.column());
        throw;
    }
    return parseModule(std::move(tokens), moduleName, *this, options);
}

std::shared_ptr<ModuleInstance> Interpreter::instantiate(std::shared_ptr<const Module> module,
                                                         std::vector<ObjectRef> contexts) {
    if (!module || module->globals != &globals_)
        throw std::invalid_argument("the module is not compiled by this interpreter");
    return std::make_shared<ModuleInstance>(std::move(module), std::move(contexts));
}

void Interpreter::run(ModuleInstance& instance) {
    try {
        invokeMethod(*this, instance, *instance.module().body, nullptr, nullptr, 0);
    } catch (const std::bad_alloc&) {
        raiseOutOfMemory();
    } catch (const std::length_error&) {
        raiseOutOfMemory();
    }
}

Value Interpreter::call(ModuleInstance& instance, const Str& name, std::vector<Value>& args) {
    const Method* m = instance.module().findMethod(foldName(name));
    if (!m) raise(u("Метод объекта не обнаружен (") + name + U")");
    if (m->remote) return instance.callRemote(m->name, args);
    std::unique_ptr<bool[]> given(new bool[args.size() + 1]);
    for (size_t i = 0; i < args.size(); ++i)
        given[i] = true;
    try {
        return invokeMethod(*this, instance, *m, args.data(), given.get(), args.size());
    } catch (const std::bad_alloc&) {
        raiseOutOfMemory();
    } catch (const std::length_error&) {
        raiseOutOfMemory();
    }
}

void Interpreter::message(const Str& text) {
    services_.get<UserInterface>().message(text);
}

DateTime Interpreter::now() const {
    return services_.get<Clock>().now();
}

std::optional<Value> Interpreter::callerName(const Str& folded) {
    const RunningMethod* r = internal_->running;
    if (!r) return std::nullopt;
    const std::vector<Str>& locals = r->method->localNames;
    for (size_t i = 0; i < locals.size(); ++i)
        if (foldName(locals[i]) == folded) return r->locals[i];
    if (!r->method->withContext) return std::nullopt;
    const Module& module = r->instance->module();
    int v = module.findVariable(folded);
    if (v >= 0) return r->instance->variable(static_cast<size_t>(v));
    for (size_t i = 0; i < module.contexts.size(); ++i) {
        const ContextShape& shape = module.contexts[i];
        const ObjectRef& context = r->instance->context(i);
        if (shape.hasProperty(folded, generation())) return getProperty(context, folded, folded);
    }
    return std::nullopt;
}

const ScriptError* Interpreter::currentError() const {
    return internal_->handling.empty() ? nullptr : &internal_->handling.back();
}

} // namespace bsl
