#include "bsl/lang/module.h"

#include <stdexcept>

#include "bsl/lang/nodes.h"

namespace bsl {

ContextShape& ContextShape::addProperty(const Str& name) {
    properties_.insert(foldName(name));
    return *this;
}

ContextShape& ContextShape::addMethod(const Str& name) {
    methods_.insert(foldName(name));
    return *this;
}

bool ContextShape::hasProperty(const Str& folded) const {
    return (class_ && class_->findProperty(folded) >= 0) || properties_.count(folded) > 0;
}

bool ContextShape::hasMethod(const Str& folded) const {
    return (class_ && class_->findMethod(folded) >= 0) || methods_.count(folded) > 0;
}

bool ContextShape::hasProperty(const Str& folded, Generation g) const {
    return (class_ && class_->findProperty(folded, g) >= 0) || properties_.count(folded) > 0;
}

bool ContextShape::hasMethod(const Str& folded, Generation g) const {
    return (class_ && class_->findMethod(folded, g) >= 0) || methods_.count(folded) > 0;
}

Module::Module() : body(std::make_unique<Method>()) {}
Module::~Module() = default;

int Module::findVariable(const Str& folded) const {
    auto it = variableIndex.find(folded);
    return it == variableIndex.end() ? -1 : it->second;
}

const Method* Module::findMethod(const Str& folded) const {
    auto it = methodIndex.find(folded);
    return it == methodIndex.end() ? nullptr : it->second;
}

ModuleInstance::ModuleInstance(std::shared_ptr<const Module> module,
                               std::vector<ObjectRef> contexts)
    : module_(std::move(module)), contexts_(std::move(contexts)) {
    const std::vector<ContextShape>& shapes = module_->contexts;
    if (contexts_.size() != shapes.size())
        throw std::invalid_argument("module " + toUtf8(module_->name) + " is compiled for " +
                                    std::to_string(shapes.size()) + " context objects, given " +
                                    std::to_string(contexts_.size()));
    for (size_t i = 0; i < shapes.size(); ++i) {
        if (!contexts_[i])
            throw std::invalid_argument("module " + toUtf8(module_->name) + ": context " +
                                        std::to_string(i) + " is null");
        const ClassInfo* expected = shapes[i].classInfo();
        if (expected && &contexts_[i]->classInfo() != expected)
            throw std::invalid_argument(
                "module " + toUtf8(module_->name) + ": context " + std::to_string(i) + " is a " +
                toUtf8(contexts_[i]->classInfo().type().nameEn) +
                ", the module is compiled for a " + toUtf8(expected->type().nameEn));
    }
    variables_.resize(module_->variableNames.size());
}

Value ModuleInstance::callRemote(const Str& name, std::vector<Value>& args) {
    if (!remoteCall_)
        throw std::logic_error("module " + toUtf8(module_->name) + ": " + toUtf8(name) +
                               " runs on the other side, and no remote call is set");
    return remoteCall_(name, args);
}

std::unique_ptr<MethodDef> memberOfMethod(const Method& m) {
    auto def = std::make_unique<MethodDef>();
    def->nameRu = def->nameEn = m.name;
    for (const auto& p : m.params)
        if (!p.hasDefault) ++def->minArgs;
    def->maxArgs = static_cast<int>(m.params.size());
    def->returnsValue = m.isFunction;
    for (size_t i = 0; i < m.params.size() && i < 32; ++i)
        if (!m.params[i].byValue) def->outArgs |= 1u << i;
    return def;
}

} // namespace bsl
