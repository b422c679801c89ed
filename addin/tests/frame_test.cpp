// The COM frame: exports, class factory, identity, interfaces and lifetime.

#include "fixture.h"

#include <gtest/gtest.h>

namespace nomvex::test {
namespace {

class Frame : public LeakCheck {};

ole::ComPtr<IClassFactory> factory() {
    ole::ComPtr<IClassFactory> f;
    EXPECT_EQ(DllGetClassObject(CLSID_AddInObject, IID_IClassFactory, f.put()), S_OK);
    return f;
}

TEST_F(Frame, ClassObjectOnlyForOurClass) {
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(
        static_cast<std::uint32_t>(DllGetClassObject(IID_IDispatch, IID_IClassFactory, &object)),
        0x80040111u);
    EXPECT_EQ(object, nullptr);
    object = nullptr;
    EXPECT_EQ(
        static_cast<std::uint32_t>(DllGetClassObject(CLSID_AddInObject, IID_IDispatch, &object)),
        0x80004002u);
    ole::ComPtr<IUnknown> unknown;
    EXPECT_EQ(DllGetClassObject(CLSID_AddInObject, IID_IUnknown, unknown.put()), S_OK);
}

TEST_F(Frame, FactoryCreatesIndependentObjects) {
    auto f = factory();
    EXPECT_EQ(static_cast<std::uint32_t>(f->CreateInstance(nullptr, IID_IInitDone, nullptr)),
              0x80004003u);
    void* object = nullptr;
    EXPECT_EQ(static_cast<std::uint32_t>(f->CreateInstance(nullptr, IID_IClassFactory, &object)),
              0x80004002u);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "the factory is still referenced";

    AddIn first, second;
    first->call(u"НачатьПодготовку", {u"one"});
    second->call(u"НачатьПодготовку", {u"two"});
    EXPECT_NE(first.request(), second.request());
    first->call(u"ДобавитьНоду", {u"a", u"", u"", u""});
    EXPECT_EQ(first->takeReports().size(), 0u);
    second.answer("<x/>");
    first->call(u"ПолучитьНоду", {u"x", u""});
    EXPECT_EQ(first->takeReports().size(), 1u) << "the second object's answer is not the first's";
    EXPECT_TRUE(second->takeReports().empty()) << "reports go to each object's own host";
}

TEST_F(Frame, Aggregation) {
    auto f = factory();
    Connection outer;
    void* object = nullptr;
    EXPECT_EQ(static_cast<std::uint32_t>(
                  f->CreateInstance(static_cast<IDispatch*>(&outer), IID_IInitDone, &object)),
              0x80040110u);
    ole::ComPtr<IUnknown> inner;
    ASSERT_EQ(f->CreateInstance(static_cast<IDispatch*>(&outer), IID_IUnknown, inner.put()), S_OK);
    ole::ComPtr<IInitDone> init;
    ASSERT_EQ(inner->QueryInterface(IID_IInitDone, init.put()), S_OK);
    // Interfaces of an aggregated object delegate their IUnknown to the outer.
    ole::ComPtr<IErrorLog> viaOuter;
    EXPECT_EQ(init->QueryInterface(IID_IErrorLog, viaOuter.put()), S_OK);
    EXPECT_EQ(static_cast<IUnknown*>(viaOuter.get()), static_cast<IErrorLog*>(&outer));
    viaOuter.reset();
    init.reset();
    inner.reset();
    EXPECT_EQ(outer.references(), 0u);
}

TEST_F(Frame, QueryInterfaceAnswers) {
    AddIn addin;
    const struct {
        const IID* iid;
        bool answered;
    } cases[] = {
        {&IID_IUnknown, true},       {&IID_IInitDone, true},         {&IID_ILanguageExtender, true},
        {&IID_IDispatch, true},      {&IID_ISupportErrorInfo, true}, {&IID_IErrorLog, false},
        {&IID_IClassFactory, false}, {&IID_IStatusLine, false},      {&IID_IAsyncEvent, false},
    };
    for (const auto& c : cases) {
        void* object = reinterpret_cast<void*>(1);
        const HRESULT hr = addin.init()->QueryInterface(*c.iid, &object);
        EXPECT_EQ(hr, c.answered ? S_OK : E_NOINTERFACE);
        if (c.answered)
            static_cast<IUnknown*>(object)->Release();
        else
            EXPECT_EQ(object, nullptr);
    }
    ole::ComPtr<ISupportErrorInfo> errorInfo;
    ASSERT_EQ(addin.init()->QueryInterface(IID_ISupportErrorInfo, errorInfo.put()), S_OK);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_ILanguageExtender), S_OK);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IInitDone), S_OK);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IClassFactory), S_FALSE);
}

TEST_F(Frame, DispatchIsNotImplemented) {
    AddIn addin;
    ole::ComPtr<IDispatch> dispatch;
    ASSERT_EQ(addin.init()->QueryInterface(IID_IDispatch, dispatch.put()), S_OK);
    UINT count = 77;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), E_NOTIMPL);
    EXPECT_EQ(count, 77u);
    EXPECT_EQ(dispatch->GetTypeInfo(0, 0, nullptr), E_NOTIMPL);
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, nullptr, 0, 0, nullptr), E_NOTIMPL);
    EXPECT_EQ(dispatch->Invoke(0, IID_NULL, 0, 0, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
}

TEST_F(Frame, InitAsksForTheHostInterfacesInOrder) {
    AddIn addin;
    EXPECT_EQ(addin.connection().asked(),
              (std::vector<std::u16string>{u"IErrorLog", u"IStatusLine", u"IAsyncEvent",
                                           u"IExtWndsSupport"}));
    EXPECT_GE(addin.connection().references(), 2u) << "the connection and its error log are held";
    addin.init()->Done();
    EXPECT_EQ(addin.connection().references(), 1u) << "only the connection itself stays held";
}

TEST_F(Frame, DoneFreesTheMemberObjectAndASecondInitStartsAfresh) {
    AddIn addin;
    addin->call(u"НачатьПодготовку", {u"data"});
    EXPECT_EQ(addin.init()->Init(&addin.connection()), S_OK);
    addin->call(u"ДобавитьНоду", {u"a", u"", u"", u""});
    EXPECT_EQ(addin->takeReports().size(), 1u) << "a fresh member object has no request";
    addin.init()->Done();
    // After Done the names are gone with the member object; calls by number
    // fail cleanly and, with the error log released, report nothing.
    EXPECT_EQ(addin->findMethod(u"НачатьПодготовку"), -1);
    ole::Variant result;
    SAFEARRAY* params = SafeArrayCreateVector(VT_VARIANT, 0, 0);
    EXPECT_EQ(addin->get()->CallAsFunc(0, result.get(), &params), S_OK);
    EXPECT_EQ(result.type(), VT_I4);
    SafeArrayDestroy(params);
    ole::Variant value;
    EXPECT_EQ(addin->get()->GetPropVal(1, value.get()), S_FALSE);
    LONG count = 9;
    EXPECT_EQ(addin->get()->GetNParams(0, &count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(addin->takeReports().empty());
}

TEST_F(Frame, InfoAndExtensionName) {
    AddIn addin;
    SAFEARRAY* info = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    EXPECT_EQ(addin.init()->GetInfo(&info), S_OK);
    ole::Variant version;
    LONG index = 0;
    ASSERT_EQ(SafeArrayGetElement(info, &index, version.get()), S_OK);
    EXPECT_EQ(version.type(), VT_BSTR);
    EXPECT_EQ(ole::textOf(version.get()->bstrVal), u"2000");
    SafeArrayDestroy(info);

    SAFEARRAY* none = SafeArrayCreateVector(VT_VARIANT, 0, 0);
    EXPECT_EQ(addin.init()->GetInfo(&none), S_OK) << "an array without index 0 is ignored";
    SafeArrayDestroy(none);

    ole::Bstr name;
    EXPECT_EQ(addin->get()->RegisterExtensionAs(name.put()), S_OK);
    EXPECT_EQ(ole::textOf(name.get()), u"Nomvex");
}

TEST_F(Frame, LockServerCountsAsALiveObject) {
    auto f = factory();
    EXPECT_EQ(f->LockServer(TRUE), S_OK);
    f.reset();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    f = factory();
    EXPECT_EQ(f->LockServer(FALSE), S_OK);
    f.reset();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

} // namespace
} // namespace nomvex::test
