// An external component's object as scripts hold it (Новый("AddIn.Имя")):
// made through the session's class store and the component's class factory,
// initialised with a connection of its own, its members reached by the names
// the script writes through FindProp/FindMethod. Reports the component adds
// during an operation are shown when it returns, and one with a failing scode
// makes the statement fail. Dropping the last reference calls Done and
// releases the component's object.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "bsl/core/object.h"
#include "bsl/lang/interpreter.h"
#include "driver/connection.h"
#include "driver/object.h"
#include "platform/addins/component_library.h"

namespace bsl::addins {

class AddInObject : public Object {
public:
    // Raises the script's error when the object cannot be made or its Init
    // fails (by its result or by a failing report).
    static ObjectRef create(Interpreter& in, const ClassInfo& cls,
                            std::shared_ptr<ComponentLibrary> library, const CLSID& clsid);
    ~AddInObject() override;

    const ClassInfo& classInfo() const override { return *cls_; }
    bool getDynamicAsWritten(const Str& folded, const Str& written, Value& out) override;
    bool setDynamicAsWritten(const Str& folded, const Str& written, const Value& value) override;
    const MethodDef* findDynamicMethodAsWritten(const Str& folded, const Str& written) override;

    // The name the component registered its extension as.
    const std::u16string& extensionName() const { return object_->extensionName(); }

private:
    AddInObject(const ClassInfo& cls, std::shared_ptr<ComponentLibrary> library);
    Value call(Interpreter& in, const Str& written, LONG method, bool returnsValue, Args args);
    // Shows the reports queued during the last operation; raises the first
    // failing one's description.
    void showReports(Interpreter& in);

    const ClassInfo* cls_;
    // Declared first, destroyed last: the code of the component's object.
    std::shared_ptr<ComponentLibrary> library_;
    std::vector<nomvex::driver::Report> pending_;
    // The component holds the connection until its object is destroyed.
    std::unique_ptr<nomvex::driver::Connection> connection_;
    std::optional<nomvex::driver::Object> object_;
    // Method descriptions by the name as written (the component's names are
    // its own: two spellings may be two members).
    std::map<Str, std::unique_ptr<MethodDef>> methods_;
    Interpreter* interpreter_ = nullptr;
};

} // namespace bsl::addins
