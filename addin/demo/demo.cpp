// The main job's demonstration: the add-in as 1C drives it. Builds a gateway
// request through the members, takes it back as if it were the answer, and
// walks it with the cursor, printing each step.

#include "AddInObj.h"
#include "Nomvex.h"
#include "ole/bstr.h"
#include "ole/com_ptr.h"
#include "ole/variant.h"
#include "text/utf.h"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

using namespace nomvex;

namespace {

void print(const std::u16string& line) {
    const std::string utf8 = text::toUtf8(line) + "\n";
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

// The host's connection: answers IErrorLog and prints what the add-in reports.
class Connection final : public IDispatch, public IErrorLog {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch))
            *object = static_cast<IDispatch*>(this);
        else if (IsEqualIID(riid, IID_IErrorLog))
            *object = static_cast<IErrorLog*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE AddError(LPCOLESTR, EXCEPINFO* info) override {
        print(u"  ! " + ole::textOf(info->bstrDescription));
        return S_OK;
    }
    virtual ~Connection() = default;
};

std::u16string call(ILanguageExtender* addin, const std::u16string& name,
                    std::initializer_list<std::u16string> args) {
    ole::Bstr methodName(name);
    LONG number = -1;
    addin->FindMethod(methodName.get(), &number);
    SAFEARRAY* params = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(args.size()));
    LONG index = 0;
    for (const auto& arg : args) {
        ole::Variant value;
        value.setText(arg);
        SafeArrayPutElement(params, &index, value.get());
        ++index;
    }
    ole::Variant result;
    addin->CallAsFunc(number, result.get(), &params);
    SafeArrayDestroy(params);
    if (result.type() == VT_BSTR) return ole::textOf(result.get()->bstrVal);
    return text::fromUtf8(std::to_string(result.get()->lVal));
}

LONG property(ILanguageExtender* addin, const std::u16string& name) {
    ole::Bstr propertyName(name);
    LONG number = -1;
    addin->FindProp(propertyName.get(), &number);
    ole::Variant value;
    addin->GetPropVal(number, value.get());
    return value.get()->lVal;
}

} // namespace

int main() {
    ole::ComPtr<IClassFactory> factory;
    if (FAILED(DllGetClassObject(CLSID_AddInObject, IID_IClassFactory, factory.put()))) return 1;
    ole::ComPtr<IInitDone> init;
    if (FAILED(factory->CreateInstance(nullptr, IID_IInitDone, init.put()))) return 1;
    Connection connection;
    init->Init(&connection);
    ole::ComPtr<ILanguageExtender> addin;
    init->QueryInterface(IID_ILanguageExtender, addin.put());

    print(u"Запрос, собранный через НачатьПодготовку и ДобавитьНоду:");
    call(addin.get(), u"НачатьПодготовку", {u"data"});
    call(addin.get(), u"ДобавитьНоду", {u"login", u"demo", u"", u""});
    call(addin.get(), u"ДобавитьНоду", {u"text", u"Здравствуйте, Иван!", u"", u""});
    call(addin.get(), u"ДобавитьНоду", {u"to", u"", u"number", u"79001234567"});
    call(addin.get(), u"ДобавитьНоду", {u"to", u"", u"number", u"79007654321"});

    // The member object behind the COM object, for the internal entry.
    auto* member = static_cast<AddInObject*>(static_cast<IInitDone*>(init.get()))->memberObject();
    const std::string request = member->serializedRequest();
    print(text::fromUtf8(request));

    print(u"Тот же документ, прочитанный как ответ:");
    print(u"  acceptAnswer: " + member->acceptAnswer(request));
    print(u"  ПолучитьНоду(\"text\") = " + call(addin.get(), u"ПолучитьНоду", {u"text", u""}));
    print(u"  ЗадатьРодительскуюНоду(\"data\") = " +
          call(addin.get(), u"ЗадатьРодительскуюНоду", {u"data"}));
    const LONG count = property(addin.get(), u"КоличествоДетей");
    for (LONG i = 0; i < count; ++i) {
        const auto name = call(addin.get(), u"ЗадатьДочернююНоду",
                               {text::fromUtf8(std::to_string(i)), u"number"});
        ole::Bstr attributeName(u"TextAttribute");
        LONG number = -1;
        addin->FindProp(attributeName.get(), &number);
        ole::Variant attribute;
        addin->GetPropVal(number, attribute.get());
        // The element's text is its only child, a text node, at position 0.
        const std::u16string value =
            property(addin.get(), u"КоличествоДетей1") > 0
                ? call(addin.get(), u"ПолучитьДочернююНоду", {u"", u"", u"0"})
                : u"";
        print(u"  [" + text::fromUtf8(std::to_string(i)) + u"] " + name + u" = \"" + value + u"\"" +
              (ole::textOf(attribute.get()->bstrVal).empty()
                   ? u""
                   : u", number=" + ole::textOf(attribute.get()->bstrVal)));
    }
    init->Done();
    return 0;
}
