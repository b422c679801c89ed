#include "security_context.h"

#include "windows_text.h"
#include "text/utf.h"

#define SECURITY_WIN32
#include <security.h>

#include <cstdio>
#include <utility>

namespace nomvex::http {

namespace {

std::string statusText(SECURITY_STATUS status) {
    std::string text = windows::errorText(static_cast<DWORD>(status));
    // errorText ends with the decimal code; security codes read better in hex.
    text.erase(text.rfind(" ("));
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
    return text + " (" + code + ")";
}

// Wipes a copy of the password when it goes out of scope.
struct WipedText {
    std::wstring text;
    ~WipedText() { SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t)); }
};

struct Credentials {
    CredHandle handle{};
    bool acquired = false;
    ~Credentials() {
        if (acquired) FreeCredentialsHandle(&handle);
    }
};

class SspiContext final : public SecurityContext {
public:
    SspiContext(const std::string& package, const std::string& user, const std::string& password,
                const std::string& targetHost)
        : package_(package), target_(text::wideFromUtf8("HTTP/" + targetHost)) {
        // "DOMAIN\user" names the domain; a UPN (user@domain) goes whole.
        std::wstring domain, name = text::wideFromUtf8(user);
        if (auto slash = name.find(L'\\'); slash != std::wstring::npos) {
            domain = name.substr(0, slash);
            name.erase(0, slash + 1);
        }
        WipedText secret{text::wideFromUtf8(password)};
        SEC_WINNT_AUTH_IDENTITY_W identity{};
        identity.User = reinterpret_cast<unsigned short*>(name.data());
        identity.UserLength = static_cast<unsigned long>(name.size());
        identity.Domain = reinterpret_cast<unsigned short*>(domain.data());
        identity.DomainLength = static_cast<unsigned long>(domain.size());
        identity.Password = reinterpret_cast<unsigned short*>(secret.text.data());
        identity.PasswordLength = static_cast<unsigned long>(secret.text.size());
        identity.Flags = SEC_WINNT_AUTH_IDENTITY_UNICODE;

        std::wstring packageName = text::wideFromUtf8(package);
        TimeStamp expiry{};
        SECURITY_STATUS status =
            AcquireCredentialsHandleW(nullptr, packageName.data(), SECPKG_CRED_OUTBOUND, nullptr,
                                      &identity, nullptr, nullptr, &credentials_.handle, &expiry);
        if (status != SEC_E_OK)
            throw SecurityError("пакет безопасности " + package +
                                " не принял учётные данные: " + statusText(status));
        credentials_.acquired = true;
    }

    ~SspiContext() override {
        if (started_) DeleteSecurityContext(&context_);
    }

    std::string step(const std::string& serverToken) override {
        SecBuffer input{static_cast<unsigned long>(serverToken.size()), SECBUFFER_TOKEN,
                        const_cast<char*>(serverToken.data())};
        SecBufferDesc inputs{SECBUFFER_VERSION, 1, &input};
        SecBuffer output{0, SECBUFFER_TOKEN, nullptr};
        SecBufferDesc outputs{SECBUFFER_VERSION, 1, &output};
        ULONG attributes = 0;
        TimeStamp expiry{};
        SECURITY_STATUS status = InitializeSecurityContextW(
            &credentials_.handle, started_ ? &context_ : nullptr, target_.data(),
            ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_CONNECTION, 0, SECURITY_NATIVE_DREP,
            serverToken.empty() ? nullptr : &inputs, 0, &context_, &outputs, &attributes, &expiry);
        // The package allocated the token; it is freed whatever happens next.
        std::unique_ptr<void, decltype(&FreeContextBuffer)> token(output.pvBuffer,
                                                                  &FreeContextBuffer);
        if (status < 0)
            throw SecurityError("пакет безопасности " + package_ +
                                " не смог ответить: " + statusText(status));
        started_ = true;
        if (status == SEC_I_COMPLETE_NEEDED || status == SEC_I_COMPLETE_AND_CONTINUE) {
            status = CompleteAuthToken(&context_, &outputs);
            if (status < 0)
                throw SecurityError("пакет безопасности " + package_ +
                                    " не смог завершить ответ: " + statusText(status));
        }
        return output.pvBuffer
                   ? std::string(static_cast<const char*>(output.pvBuffer), output.cbBuffer)
                   : std::string();
    }

private:
    std::string package_;
    std::wstring target_;
    Credentials credentials_;
    CtxtHandle context_{};
    bool started_ = false;
};

} // namespace

bool connectionBoundSchemesAvailable() {
    return true;
}

std::unique_ptr<SecurityContext> openSecurityContext(const std::string& package,
                                                     const std::string& user,
                                                     const std::string& password,
                                                     const std::string& targetHost) {
    return std::make_unique<SspiContext>(package, user, password, targetHost);
}

} // namespace nomvex::http
