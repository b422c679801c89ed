// Objects of the language and the description of their classes. A class names
// its properties and methods in Russian and English; an object may add
// properties of its own (keys of a structure, columns of a table row).
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bsl/core/errors.h"
#include "bsl/core/generation.h"
#include "bsl/core/value.h"

namespace bsl {

class Interpreter;
class Object;

// Arguments of a call; a callee may write to an argument it declares as an
// output and the caller's variable receives it.
using Args = std::span<Value>;

struct PropertyDef {
    Str nameRu, nameEn;
    std::function<Value(Object&)> get;
    std::function<void(Object&, const Value&)> set; // empty: read-only
    // The generations that have it, from the table of generations.
    Generations generations = Generations::all();
};

struct MethodDef {
    Str nameRu, nameEn;
    int minArgs = 0;
    int maxArgs = 0;
    bool returnsValue = true;
    uint32_t outArgs = 0; // bit i: argument i is written back to the caller
    std::function<Value(Object&, Interpreter&, Args)> call;
    // The generations that have it and the most arguments each takes, from
    // the table of generations (null: maxArgs everywhere).
    Generations generations = Generations::all();
    const PerGeneration<int>* mostArgsBy = nullptr;
    int mostArgs(Generation g) const { return mostArgsBy ? (*mostArgsBy)[g] : maxArgs; }
};

class ClassInfo {
public:
    ClassInfo(std::string_view nameRu, std::string_view nameEn);
    ClassInfo(const ClassInfo&) = delete;
    ClassInfo& operator=(const ClassInfo&) = delete;

    const TypeInfo& type() const { return type_; }

    // Typed helpers: T is the object class the members belong to.
    template <class T, class Get>
    ClassInfo& property(std::string_view ru, std::string_view en, Get get) {
        return addProperty(
            PropertyDef{u(ru), u(en), [get](Object& o) { return get(static_cast<T&>(o)); }, {}});
    }
    template <class T, class Get, class Set>
    ClassInfo& property(std::string_view ru, std::string_view en, Get get, Set set) {
        return addProperty(
            PropertyDef{u(ru), u(en), [get](Object& o) { return get(static_cast<T&>(o)); },
                        [set](Object& o, const Value& v) { set(static_cast<T&>(o), v); }});
    }
    template <class T, class Fn>
    ClassInfo& function(std::string_view ru, std::string_view en, int minArgs, int maxArgs, Fn fn,
                        uint32_t outArgs = 0) {
        return addMethod(MethodDef{
            u(ru), u(en), minArgs, maxArgs, true, outArgs,
            [fn](Object& o, Interpreter& in, Args a) { return fn(static_cast<T&>(o), in, a); }});
    }
    template <class T, class Fn>
    ClassInfo& procedure(std::string_view ru, std::string_view en, int minArgs, int maxArgs,
                         Fn fn) {
        return addMethod(MethodDef{u(ru), u(en), minArgs, maxArgs, false, 0,
                                   [fn](Object& o, Interpreter& in, Args a) {
                                       fn(static_cast<T&>(o), in, a);
                                       return Value();
                                   }});
    }

    ClassInfo& addProperty(PropertyDef def);
    ClassInfo& addMethod(MethodDef def);

    // Look-ups take a name folded with foldName(); -1 when absent.
    int findProperty(const Str& folded) const;
    int findMethod(const Str& folded) const;
    // The same, -1 also for a member the generation does not have.
    int findProperty(const Str& folded, Generation g) const;
    int findMethod(const Str& folded, Generation g) const;
    const PropertyDef& propertyAt(int i) const { return properties_[static_cast<size_t>(i)]; }
    const MethodDef& methodAt(int i) const { return methods_[static_cast<size_t>(i)]; }

private:
    TypeInfo type_;
    std::vector<PropertyDef> properties_;
    std::vector<MethodDef> methods_;
    std::unordered_map<Str, int> propertyIndex_;
    std::unordered_map<Str, int> methodIndex_;
};

// Walks a collection for Для Каждого.
class Iterator {
public:
    virtual ~Iterator() = default;
    virtual bool next(Value& out) = 0;
};

class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object() = default;
    virtual const ClassInfo& classInfo() const = 0;

    // Instance properties, looked up by folded name after the class members.
    virtual bool getDynamic(const Str& folded, Value& out);
    virtual bool setDynamic(const Str& folded, const Value& value);

    // obj[key]
    virtual Value getIndexed(const Value& key);
    virtual void setIndexed(const Value& key, const Value& value);

    virtual std::unique_ptr<Iterator> iterate();

    // ЗначениеЗаполнено: collections answer false when empty.
    virtual bool isFilled() const { return true; }

    // What Строка() gives; the type's name unless the class says otherwise.
    virtual Str presentation() const;

    // Identity for =, <>, В (...) and map keys. Objects are the same object by
    // address unless they stand for the same data (references to one catalog
    // item, one enumeration value), which such classes say here.
    virtual bool sameAs(const Object& other) const { return this == &other; }
    virtual size_t identityHash() const;

    // Methods only the object knows (a catalog manager's, an external
    // component's found at run time), looked up after the class methods. The
    // object keeps the description alive while it lives.
    virtual const MethodDef* findDynamicMethod(const Str& folded);

    // The same three look-ups with the name as the script wrote it, for
    // objects whose names someone else resolves by rules of its own (an
    // external component finds its members itself, with its own case rules).
    // By default they are the folded look-ups above.
    virtual bool getDynamicAsWritten(const Str& folded, const Str& written, Value& out);
    virtual bool setDynamicAsWritten(const Str& folded, const Str& written, const Value& value);
    virtual const MethodDef* findDynamicMethodAsWritten(const Str& folded, const Str& written);
};

// Member access by name, as scripts do it; raise the platform's errors.
Value getProperty(const ObjectRef& obj, const Str& folded, const Str& shownName);
void setProperty(const ObjectRef& obj, const Str& folded, const Str& shownName, const Value& v);

} // namespace bsl
