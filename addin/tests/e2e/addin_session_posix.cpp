#include "addin_session.h"

#include "AddInObj.h"
#include "Nomvex.h"

#include <gtest/gtest.h>

namespace nomvex::test {

struct AddInSession::System {};

AddInSession::AddInSession(const std::filesystem::path&) {
    ole::ComPtr<IClassFactory> factory;
    if (FAILED(DllGetClassObject(CLSID_AddInObject, IID_IClassFactory, factory.put()))) {
        ADD_FAILURE() << "the add-in's class factory could not be had";
        return;
    }
    try {
        object_.emplace(driver::Object::create(*factory.get(), connection_));
    } catch (const driver::CreationError& error) {
        ADD_FAILURE() << "the add-in object could not be created: " << error.what();
        return;
    }
    client_ = std::make_unique<Client>(ole::ComPtr<ILanguageExtender>::share(&object_->extender()),
                                       connection_);
}

AddInSession::~AddInSession() {
    client_.reset();
}

} // namespace nomvex::test
