// The main job's demonstration: one mailing as the 1C send form runs it. The
// add-in is reached through real COM (its DLL registered, the object created
// by its ProgID); a check request and a send request are built through the
// members, posted over HTTPS to the gateway, and their answers walked; the
// output is what the 1C user sees.
// Usage: nomvex-demo NOMVEX_DLL GATEWAY_URL TEST_CA_DER
//   GATEWAY_URL is the transport endpoint, e.g. https://127.0.0.1:7214; the
//   test CA is trusted in the user's ROOT store for the run only.

#include "AddInLib.h"
#include "ole/bstr.h"
#include "ole/com_ptr.h"
#include "ole/variant.h"
#include "text/utf.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>

using namespace nomvex;

namespace {

void print(const std::u16string& line) {
    const std::string utf8 = text::toUtf8(line) + "\n";
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

std::u16string trimmed(const std::u16string& value) {
    const auto first = value.find_first_not_of(u" \t\r\n");
    if (first == std::u16string::npos) return u"";
    return value.substr(first, value.find_last_not_of(u" \t\r\n") - first + 1);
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

// COM for the thread's lifetime.
class ComApartment {
public:
    ComApartment() {
        if (FAILED(CoInitialize(nullptr))) throw std::runtime_error("CoInitialize failed");
    }
    ~ComApartment() { CoUninitialize(); }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
};

// The add-in registered as the installer registers it, unregistered at the end.
class Registration {
public:
    explicit Registration(const std::wstring& dll) : module_(LoadLibraryW(dll.c_str())) {
        if (!module_ || call("DllRegisterServer") != S_OK)
            throw std::runtime_error("the add-in could not be loaded and registered");
    }
    ~Registration() {
        call("DllUnregisterServer");
        if (module_) FreeLibrary(module_);
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

private:
    HRESULT call(const char* name) const {
        using Entry = HRESULT(STDAPICALLTYPE*)();
        auto entry = reinterpret_cast<Entry>(
            reinterpret_cast<void*>(module_ ? GetProcAddress(module_, name) : nullptr));
        return entry ? entry() : E_NOTIMPL;
    }
    HMODULE module_;
};

// The test CA in the user's ROOT store while the object lives.
class TrustedTestCa {
public:
    explicit TrustedTestCa(const std::wstring& derFile) {
        std::ifstream in(std::filesystem::path(derFile), std::ios::binary);
        const std::string der((std::istreambuf_iterator<char>(in)), {});
        store_ =
            CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
        if (!store_ || der.empty() ||
            !CertAddEncodedCertificateToStore(
                store_, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, &added_))
            throw std::runtime_error("the test CA could not be added to the ROOT store");
        // A registry store writes its changes out on commit; the add-in opens its own handle.
        CertControlStore(store_, 0, CERT_STORE_CTRL_COMMIT, nullptr);
    }
    ~TrustedTestCa() {
        if (added_) CertDeleteCertificateFromStore(added_); // frees the context too
        if (store_) {
            CertControlStore(store_, 0, CERT_STORE_CTRL_COMMIT, nullptr);
            CertCloseStore(store_, 0);
        }
    }
    TrustedTestCa(const TrustedTestCa&) = delete;
    TrustedTestCa& operator=(const TrustedTestCa&) = delete;

private:
    HCERTSTORE store_ = nullptr;
    const CERT_CONTEXT* added_ = nullptr;
};

// Members by name, arguments in a SAFEARRAY, as the 1C platform calls them.
class AddIn {
public:
    AddIn() {
        CLSID clsid{};
        if (FAILED(CLSIDFromProgID(L"AddIn.Nomvex", &clsid)) ||
            FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IInitDone,
                                    init_.put())) ||
            FAILED(init_->Init(&connection_)) ||
            FAILED(init_->QueryInterface(IID_ILanguageExtender, extender_.put())))
            throw std::runtime_error("AddIn.Nomvex could not be created through COM");
    }
    ~AddIn() {
        extender_.reset();
        init_->Done();
    }
    AddIn(const AddIn&) = delete;
    AddIn& operator=(const AddIn&) = delete;

    std::u16string call(const std::u16string& name, std::initializer_list<std::u16string> args) {
        ole::Bstr methodName(name);
        LONG number = -1;
        extender_->FindMethod(methodName.get(), &number);
        SAFEARRAY* params = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(args.size()));
        LONG index = 0;
        for (const auto& arg : args) {
            ole::Variant value;
            value.setText(arg);
            SafeArrayPutElement(params, &index, value.get());
            ++index;
        }
        ole::Variant result;
        extender_->CallAsFunc(number, result.get(), &params);
        SafeArrayDestroy(params);
        if (result.type() == VT_BSTR) return ole::textOf(result.get()->bstrVal);
        return text::fromUtf8(std::to_string(result.get()->lVal));
    }

private:
    Connection connection_;
    ole::ComPtr<IInitDone> init_;
    ole::ComPtr<ILanguageExtender> extender_;
};

// The send form's request: envelope, sender name, action, channel, text, recipients.
void prepareSend(AddIn& addin, const std::u16string& action) {
    addin.call(u"НачатьПодготовку", {u"data"});
    addin.call(u"ДобавитьНоду", {u"login", u"demo", u"", u""});
    addin.call(u"ДобавитьНоду", {u"password", u"demo-password", u"", u""});
    addin.call(u"ДобавитьНоду", {u"app", u"1C", u"", u""});
    addin.call(u"ДобавитьНоду", {u"source", u"Nomvex", u"", u""});
    addin.call(u"ДобавитьНоду", {u"action", action, u"", u""});
    addin.call(u"ДобавитьНоду", {u"channel", u"0", u"", u""});
    addin.call(u"ДобавитьНоду", {u"text", u"Здравствуйте! Ваш заказ готов к выдаче.", u"", u""});
    for (const auto* number : {u"+79001234567", u"+79007654321", u"+79031112233"})
        addin.call(u"ДобавитьНоду", {u"to", u"", u"number", number});
}

// Posts the prepared request; false (with what the user would see) on failure.
bool post(AddIn& addin, const std::u16string& url) {
    const std::u16string result = addin.call(u"Пост", {url});
    if (result != u"1") {
        print(u"Ошибка: " + result);
        return false;
    }
    if (addin.call(u"ПолучитьНоду", {u"code", u""}) != u"1") {
        print(u"Ошибка: " + addin.call(u"ПолучитьНоду", {u"descr", u""}));
        return false;
    }
    return true;
}

std::wstring wide(const char* utf8) {
    const std::u16string text = text::fromUtf8(utf8);
    return std::wstring(text.begin(), text.end());
}

int run(const std::wstring& dll, const std::u16string& gateway, const std::wstring& caFile) {
    TrustedTestCa trust(caFile);
    ComApartment com;
    Registration registration(dll);
    AddIn addin;
    const std::u16string url = gateway + u"/send.xml";

    print(u"Проверка рассылки (" + url + u"):");
    prepareSend(addin, u"check");
    if (!post(addin, url)) return 1;
    // The send form asks these three lines as a yes/no question.
    print(u"  Всего получателей: " + trimmed(addin.call(u"ПолучитьНоду", {u"allRecivers", u""})));
    print(u"  Цена рассылки: " + trimmed(addin.call(u"ПолучитьНоду", {u"priceOfSending", u""})));
    print(u"  Вы действительно хотите отправить? Да");

    print(u"Отправка рассылки:");
    prepareSend(addin, u"send");
    if (!post(addin, url)) return 1;
    print(u"  СМС успешно отправлены");
    return 0;
}

} // namespace

int main(int argc, char** argv) try {
    if (argc != 4) {
        std::fprintf(stderr, "usage: nomvex-demo NOMVEX_DLL GATEWAY_URL TEST_CA_DER\n");
        return 2;
    }
    return run(wide(argv[1]), text::fromUtf8(argv[2]), wide(argv[3]));
} catch (const std::exception& error) {
    std::fprintf(stderr, "nomvex-demo: %s\n", error.what());
    return 1;
}
