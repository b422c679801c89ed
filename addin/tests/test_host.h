// The tests' view of the 1C host: the driver's connection object and calls on
// the add-in's members by name, with arguments in a SAFEARRAY of VARIANTs, as
// the platform does; results and reports in forms a test compares.
#pragma once

#include "AddInLib.h"
#include "driver/connection.h"
#include "driver/members.h"
#include "ole/bstr.h"
#include "ole/com_ptr.h"
#include "ole/variant.h"
#include "platform/com.h"

#include <type_traits>
#include <string>
#include <vector>

namespace nomvex::test {

// The host's connection: reports kept until taken, the interfaces asked for
// recorded.
using Connection = driver::Connection;
using Report = driver::Report;

// A value for a method argument or a property write.
struct Arg {
    Arg(const char16_t* text);
    Arg(std::u16string text);
    template <class Integer, std::enable_if_t<std::is_integral_v<Integer>, int> = 0>
    Arg(Integer number) {
        VariantInit(&value);
        value.vt = VT_I4;
        value.lVal = static_cast<LONG>(number);
    }
    Arg(const VARIANT& value); // copied
    ~Arg();
    Arg(const Arg& other);
    Arg& operator=(const Arg&) = delete;
    VARIANT value;
};

// What a method call gave back.
struct CallResult {
    HRESULT hr = S_OK;
    VARTYPE type = VT_EMPTY;
    LONG number = 0;     // VT_I4
    std::u16string text; // VT_BSTR
};

// Drives one add-in object through ILanguageExtender.
class Client {
public:
    Client(ole::ComPtr<ILanguageExtender> extender, Connection& connection)
        : members_(std::move(extender)), connection_(connection) {}

    ILanguageExtender* operator->() const { return &members_.extender(); }
    ILanguageExtender* get() const { return &members_.extender(); }

    // What FindMethod/FindProp wrote, whatever they answered (-2 if nothing).
    LONG findMethod(const std::u16string& name) const;
    LONG findProp(const std::u16string& name) const;

    // Calls by name, as CallAsFunc with the arguments in a SAFEARRAY. The
    // result holds a text before the call: the add-in must free it.
    CallResult call(const std::u16string& method, std::vector<Arg> args = {});
    // Expects a text result and no report.
    std::u16string text(const std::u16string& method, std::vector<Arg> args = {});

    CallResult get(const std::u16string& property);
    HRESULT set(const std::u16string& property, const Arg& value);

    // Reports received since the last call to this function.
    std::vector<Report> takeReports() { return connection_.takeReports(); }

private:
    driver::Members members_;
    Connection& connection_;
};

std::u16string u16(const std::string& utf8);
std::string u8(const std::u16string& utf16);

// Live-object checks: BSTRs and SAFEARRAYs where the platform lets us count.
std::size_t liveStrings();
std::size_t liveArrays();

} // namespace nomvex::test
