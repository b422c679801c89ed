#include "bsl/lang/module_context.h"

#include "bsl/lang/nodes.h"

namespace bsl {

ModuleContext::ModuleContext(std::shared_ptr<ModuleInstance> instance)
    : instance_(instance), identity_(instance.get()) {}

ModuleInstance& ModuleContext::instance() const {
    auto running = instance_.lock();
    if (!running) raise("Контекст модуля недоступен: модуль уже закрыт");
    return *running; // the instance lives while whoever runs it holds it
}

const ClassInfo& ModuleContext::cls() {
    static ClassInfo c("Контекст", "Context");
    return c;
}

bool ModuleContext::getDynamic(const Str& folded, Value& out) {
    ModuleInstance& in = instance();
    const Module& m = in.module();
    if (int i = m.findVariable(folded); i >= 0 && m.variableExported[static_cast<size_t>(i)]) {
        out = in.variable(static_cast<size_t>(i));
        return true;
    }
    for (size_t c = 0; c < m.contexts.size(); ++c) {
        if (!m.contexts[c].hasProperty(folded)) continue;
        out = getProperty(in.context(c), folded, folded);
        return true;
    }
    return false;
}

bool ModuleContext::setDynamic(const Str& folded, const Value& value) {
    ModuleInstance& in = instance();
    const Module& m = in.module();
    if (int i = m.findVariable(folded); i >= 0 && m.variableExported[static_cast<size_t>(i)]) {
        in.variable(static_cast<size_t>(i)) = value;
        return true;
    }
    for (size_t c = 0; c < m.contexts.size(); ++c) {
        if (!m.contexts[c].hasProperty(folded)) continue;
        setProperty(in.context(c), folded, folded, value);
        return true;
    }
    return false;
}

const MethodDef* ModuleContext::findDynamicMethod(const Str& folded) {
    if (auto it = methods_.find(folded); it != methods_.end()) return &it->second;
    ModuleInstance& in = instance();
    const Module& m = in.module();
    MethodDef def;
    if (const Method* method = m.findMethod(folded); method && method->exported) {
        def.nameRu = method->name;
        def.returnsValue = method->isFunction;
        def.maxArgs = static_cast<int>(method->params.size());
        def.minArgs = 0; // a missing argument is the method's own error
        for (size_t i = 0; i < method->params.size() && i < 32; ++i)
            if (!method->params[i].byValue) def.outArgs |= 1u << i;
        def.call = [method](Object& self, Interpreter& interpreter, Args a) {
            auto& context = static_cast<ModuleContext&>(self);
            std::unique_ptr<bool[]> given(new bool[a.size() + 1]);
            for (size_t i = 0; i < a.size(); ++i)
                given[i] = true;
            return invokeMethod(interpreter, context.instance(), *method, a.data(), given.get(),
                                a.size());
        };
        return &methods_.emplace(folded, std::move(def)).first->second;
    }
    for (size_t c = 0; c < m.contexts.size(); ++c) {
        if (!m.contexts[c].hasMethod(folded)) continue;
        Object& target = *in.context(c);
        int index = target.classInfo().findMethod(folded);
        const MethodDef* found =
            index >= 0 ? &target.classInfo().methodAt(index) : target.findDynamicMethod(folded);
        if (!found) return nullptr;
        def = *found;
        def.call = [c, found](Object& self, Interpreter& interpreter, Args a) {
            auto& context = static_cast<ModuleContext&>(self);
            return found->call(*context.instance().context(c), interpreter, a);
        };
        return &methods_.emplace(folded, std::move(def)).first->second;
    }
    return nullptr;
}

bool ModuleContext::sameAs(const Object& other) const {
    auto* o = dynamic_cast<const ModuleContext*>(&other);
    return o && o->identity_ == identity_;
}

size_t ModuleContext::identityHash() const {
    return std::hash<const void*>()(identity_);
}

} // namespace bsl
