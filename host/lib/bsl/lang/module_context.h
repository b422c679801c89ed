// Контекст: a running module as a value. Its members are the module's
// exported variables and methods, then the members of the module's context
// objects (a form module's form), so another module or the platform can
// reach the module through it (ОткрытьФорму, ОткрытьПодбор pass it on).
#pragma once

#include <memory>
#include <unordered_map>

#include "bsl/core/object.h"
#include "bsl/lang/module.h"

namespace bsl {

class ModuleContext : public Object {
public:
    explicit ModuleContext(std::shared_ptr<ModuleInstance> instance);

    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }

    ModuleInstance& instance() const { return *instance_; }

    bool getDynamic(const Str& folded, Value& out) override;
    bool setDynamic(const Str& folded, const Value& value) override;
    const MethodDef* findDynamicMethod(const Str& folded) override;
    // Two values of Контекст of one running module are the same value.
    bool sameAs(const Object& other) const override;
    size_t identityHash() const override;

private:
    std::shared_ptr<ModuleInstance> instance_;
    std::unordered_map<Str, MethodDef> methods_; // described on first use
};

} // namespace bsl
