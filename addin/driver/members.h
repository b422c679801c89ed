// An add-in object's members as the 1C host reaches them through
// ILanguageExtender: numbers found by name, properties read and written,
// methods called with their arguments in a SAFEARRAY of VARIANTs.
#pragma once

#include "AddInLib.h"
#include "driver/arguments.h"
#include "ole/com_ptr.h"
#include "ole/variant.h"
#include "platform/com.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace nomvex::driver {

// An HRESULT as the system prints it ("0x8000FFFF"), for messages.
std::string hresultText(HRESULT result);

class Members {
public:
    explicit Members(ole::ComPtr<ILanguageExtender> extender);

    // Member numbers, -1 when the object knows no such name.
    LONG findProp(std::u16string_view name) const;
    LONG findMethod(std::u16string_view name) const;
    // findMethod for programs that know the members: throws
    // std::invalid_argument, naming the method, when the object lacks it.
    LONG methodNumber(std::u16string_view name) const;
    LONG paramCount(LONG method) const;
    bool hasReturnValue(LONG method) const;

    HRESULT getProp(LONG property, ole::Variant& value) const;
    HRESULT setProp(LONG property, const VARIANT& value) const;
    // The result goes to the add-in as it stands (a host passes it empty);
    // the add-in replaces it.
    HRESULT callAsFunc(LONG method, Arguments& args, ole::Variant& result) const;
    HRESULT callAsProc(LONG method, Arguments& args) const;

    // By name, for programs that know the members: FindMethod, then CallAsFunc.
    // Throws std::invalid_argument for a name the object does not know.
    HRESULT call(std::u16string_view method, Arguments& args, ole::Variant& result) const;

    // A function called with texts, as a script passes string values; its
    // result as text (a number in decimal digits, nothing for other types).
    // Throws std::runtime_error when CallAsFunc fails.
    std::u16string callWithTexts(LONG method,
                                 std::initializer_list<std::u16string_view> texts) const;
    std::u16string callWithTexts(std::u16string_view method,
                                 std::initializer_list<std::u16string_view> texts) const;

    ILanguageExtender& extender() const { return *extender_.get(); }

protected:
    Members() = default;
    ole::ComPtr<ILanguageExtender> extender_;
};

} // namespace nomvex::driver
