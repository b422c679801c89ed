// One add-in object as the 1C host drives it: created from its class factory,
// initialised with the host's connection (Init), asked for its technology
// version (GetInfo) and its extension name (RegisterExtensionAs); members
// reached by name through ILanguageExtender (Members); Done and the last
// release when the object goes.
#pragma once

#include "AddInLib.h"
#include "driver/arguments.h"
#include "driver/members.h"
#include "ole/com_ptr.h"
#include "ole/variant.h"
#include "platform/com.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace nomvex::driver {

// A step of creation that failed: which, and the HRESULT it gave.
class CreationError : public std::runtime_error {
public:
    CreationError(const std::string& step, HRESULT result);
    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

class Object : public Members {
public:
    // Creates and initialises an object. Throws CreationError when the factory
    // gives no object, the object lacks IInitDone or ILanguageExtender, or
    // Init fails (Done has then run, as the host always calls it).
    static Object create(IClassFactory& factory, IDispatch& connection);

    Object(Object&& other) noexcept;
    Object& operator=(Object&&) = delete;
    Object(const Object&) = delete;
    ~Object(); // Done, then the object is released

    // GetInfo's element 0 as a number (1000 or 2000; 0 when it gave none).
    LONG version() const { return version_; }
    // The name RegisterExtensionAs gave (empty when it failed).
    const std::u16string& extensionName() const { return extensionName_; }

    IInitDone& initDone() const { return *initDone_.get(); }

private:
    Object() = default;
    ole::ComPtr<IInitDone> initDone_;
    LONG version_ = 0;
    std::u16string extensionName_;
};

} // namespace nomvex::driver
