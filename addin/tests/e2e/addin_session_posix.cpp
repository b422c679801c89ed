#include "addin_session.h"

#include "AddInObj.h"
#include "Nomvex.h"

#include <gtest/gtest.h>

namespace nomvex::test {

struct AddInSession::System {};

AddInSession::AddInSession(const std::filesystem::path&) {
    ole::ComPtr<IClassFactory> factory;
    if (FAILED(DllGetClassObject(CLSID_AddInObject, IID_IClassFactory, factory.put())) ||
        FAILED(factory->CreateInstance(nullptr, IID_IInitDone, init_.put())) ||
        FAILED(init_->Init(&connection_))) {
        ADD_FAILURE() << "the add-in object could not be created";
        return;
    }
    ole::ComPtr<ILanguageExtender> extender;
    if (FAILED(init_->QueryInterface(IID_ILanguageExtender, extender.put()))) {
        ADD_FAILURE() << "no ILanguageExtender";
        return;
    }
    client_ = std::make_unique<Client>(std::move(extender), connection_);
}

AddInSession::~AddInSession() {
    client_.reset();
    if (init_) init_->Done();
}

} // namespace nomvex::test
