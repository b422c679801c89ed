// A compiled module and its running instances. The compiled code is shared:
// a form opened three times is one Module and three ModuleInstances, each
// with its own variables and its own context objects.
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bsl/core/object.h"

namespace bsl {

struct Method;

// Where a method stands in a module compiled for one side of a split module
// (a managed form's module is compiled once for the client and once for the
// server, from one text).
struct MethodPlacement {
    // False: compiled out on this side; calling it does not compile, as for
    // an unknown name.
    bool present = true;
    // False: its body runs on the other side; a call goes through the
    // instance's remote call (ModuleInstance::setRemoteCall).
    bool local = true;
    // False: the body sees neither the contexts nor the module variables, and
    // calls only methods that need no context either.
    bool context = true;
};

// The names a context object offers to a module that sees it unqualified
// (an object module its attributes, a form module its form), known before
// any such object exists: the members of its class plus names only the
// instances answer for (a form's attributes, through getDynamic/setDynamic
// and findDynamicMethod).
class ContextShape {
public:
    ContextShape() = default;
    explicit ContextShape(const ClassInfo& cls) : class_(&cls) {}

    ContextShape& addProperty(const Str& name);
    ContextShape& addMethod(const Str& name);

    // Look-ups take a name folded with foldName(); with a generation, a
    // member of the class that the generation lacks is not there.
    bool hasProperty(const Str& folded) const;
    bool hasMethod(const Str& folded) const;
    bool hasProperty(const Str& folded, Generation g) const;
    bool hasMethod(const Str& folded, Generation g) const;
    // The class the bound objects must have; null when any object will do.
    const ClassInfo* classInfo() const { return class_; }

private:
    const ClassInfo* class_ = nullptr;
    std::unordered_set<Str> properties_; // folded
    std::unordered_set<Str> methods_;    // folded
};

// The compiled code of a module: its methods, the names of its variables and
// the shapes of the contexts it was compiled against. It holds no live
// object and no variable value, so any number of instances may run it. The
// parser fills it; everyone else sees it const.
class Module {
public:
    Module();
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // The index of a module variable by folded name, or -1.
    int findVariable(const Str& folded) const;
    // A method by folded name, exported or not; null when absent.
    const Method* findMethod(const Str& folded) const;

    Str name;
    std::vector<Str> variableNames;
    std::vector<bool> variableExported;
    std::unordered_map<Str, int> variableIndex; // folded name
    std::vector<std::unique_ptr<Method>> methods;
    std::unordered_map<Str, Method*> methodIndex; // folded name
    std::unique_ptr<Method> body;                 // the statements after the methods
    std::vector<ContextShape> contexts;
    // Global names (folded) the interpreter has but this module does not see:
    // the client side of a managed form lacks the server's objects. Null: all.
    std::shared_ptr<const std::unordered_set<Str>> hiddenGlobals;
    bool hidesGlobal(const Str& folded) const {
        return hiddenGlobals && hiddenGlobals->count(folded) > 0;
    }
    // The global context the code's built-in calls and properties point into.
    const void* globals = nullptr;
};

// One running copy of a module: its variables and the context objects bound
// to the module's context shapes, by position.
class ModuleInstance : public std::enable_shared_from_this<ModuleInstance> {
public:
    ModuleInstance(std::shared_ptr<const Module> module, std::vector<ObjectRef> contexts);
    ModuleInstance(const ModuleInstance&) = delete;
    ModuleInstance& operator=(const ModuleInstance&) = delete;

    const Module& module() const { return *module_; }
    const std::shared_ptr<const Module>& sharedModule() const { return module_; }
    Value& variable(size_t i) { return variables_[i]; }
    const ObjectRef& context(size_t i) const { return contexts_[i]; }

    // Runs a method whose body is on the other side of a split module; the
    // arguments are passed by reference, as to a local method.
    using RemoteCall = std::function<Value(const Str& name, std::vector<Value>& args)>;
    void setRemoteCall(RemoteCall call) { remoteCall_ = std::move(call); }
    Value callRemote(const Str& name, std::vector<Value>& args);

private:
    std::shared_ptr<const Module> module_;
    std::vector<Value> variables_;
    std::vector<ObjectRef> contexts_;
    RemoteCall remoteCall_;
};

// A module method offered as a member of an object (a form's or a
// processing's exported procedures): its names and signature, with the
// arguments passed without Знач written back; the caller sets `call`.
std::unique_ptr<MethodDef> memberOfMethod(const Method& m);

} // namespace bsl
