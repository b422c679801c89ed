/*
 * Loads OpenSSL at run time and fills a table of function pointers, so one build works with
 * several OpenSSL generations. Library::get is the way in: under a process-wide lock it calls load
 * on first use and then hands out the same table. load opens the two libraries, resolves the
 * required functions, then the optional ones, and checks that TLS 1.2 and host name checking are
 * possible before it starts OpenSSL. Failures on this way are thrown as HttpError, with the
 * library or the absent functions named.
 */
#include "openssl_api.h"

#include "../platform/dynamic_library.h"
#include "nomvex/http/http_error.h"

#include <mutex>

namespace nomvex::http::ossl {

// Keeps both libraries open for as long as the Library lives, since the pointers in the Api table
// lead into them. sslName is the file that was really opened, for error messages.
struct Library::Handles {
    std::unique_ptr<DynamicLibrary> crypto;
    std::unique_ptr<DynamicLibrary> ssl;
    std::string sslName;
};

namespace {

// The file's own name, without its folder.
std::string fileName(const std::string& file) {
    const auto cut = file.find_last_of(pathSeparators);
    return cut == std::string::npos ? file : file.substr(cut + 1);
}

std::string missingMessage(const std::string& file, const std::string& folder,
                           const std::string& error) {
    std::string text = "Не удалось загрузить библиотеку OpenSSL " + fileName(file);
    if (!folder.empty()) text += " из папки " + folder;
    return text + ": " + error;
}

// Tries the candidates in order and returns the first that opens. The list must not be empty,
// because the failure message takes candidates.front().
std::unique_ptr<DynamicLibrary> openFirst(const std::vector<std::string>& candidates,
                                          const std::string& folder, std::string& chosenName) {
    std::string firstError;
    for (const auto& file : candidates) {
        std::string error;
        if (auto library = DynamicLibrary::open(file, error)) {
            chosenName = fileName(file);
            return library;
        }
        // The first reason is kept because the message names the first candidate; a later one
        // would describe another file.
        if (firstError.empty()) firstError = error;
    }
    throw HttpError(missingMessage(candidates.front(), folder, firstError));
}

// Stores the symbol's address in the typed slot. An absent function shows as a null slot, which
// the callers test, so resolving by itself reports nothing.
template <typename Function>
void resolve(const DynamicLibrary& library, Function*& slot, const char* name) {
    slot = reinterpret_cast<Function*>(library.symbol(name));
}

// Covers functions that were renamed between OpenSSL generations: the newer name is tried first,
// and the older one fills the same slot only if that fails.
template <typename Function>
void resolveEither(const DynamicLibrary& library, Function*& slot, const char* name,
                   const char* olderName) {
    resolve(library, slot, name);
    if (!slot) resolve(library, slot, olderName);
}

// A local static is created on first use, and C++ makes that creation thread-safe, so the lock is
// ready however early it is needed.
std::mutex& processLock() {
    static std::mutex lock;
    return lock;
}

// Once loaded, OpenSSL stays for the life of the process: unloading it while
// its own exit handlers are still registered would crash at exit.
Library*& processLibrary() {
    // A raw pointer on purpose: a static smart pointer would destroy the Library at exit. Access
    // it only while holding processLock.
    static Library* library = nullptr;
    return library;
}

} // namespace

std::unique_ptr<Library> Library::load(const OpenSslFiles& files) {
    std::unique_ptr<Library> library(new Library());
    library->handles_ = std::make_unique<Handles>();
    auto& handles = *library->handles_;
    std::string cryptoName;
    handles.crypto = openFirst(files.crypto, files.folder, cryptoName);
    // libssl itself depends on libcrypto, hence crypto is opened first.
    handles.ssl = openFirst(files.ssl, files.folder, handles.sslName);
    const DynamicLibrary& crypto = *handles.crypto;
    const DynamicLibrary& ssl = *handles.ssl;
    Api& a = library->api_;

    // Names are collected instead of throwing at the first gap, so one error lists every required
    // function that is absent, each with its file.
    std::string missing;
    auto require = [&](auto* slot, const char* name, const std::string& file) {
        if (!slot) missing += (missing.empty() ? "" : ", ") + std::string(name) + " (" + file + ")";
    };
// The Api member has the same name as the exported function, so one argument gives both the slot
// and the symbol text. Each use expands to two statements and must not be the unbraced body of an
// if.
#define NOMVEX_CRYPTO(name)                                                                        \
    resolve(crypto, a.name, #name);                                                                \
    require(a.name, #name, cryptoName)
#define NOMVEX_SSL(name)                                                                           \
    resolve(ssl, a.name, #name);                                                                   \
    require(a.name, #name, handles.sslName)
    NOMVEX_CRYPTO(ERR_get_error);
    NOMVEX_CRYPTO(ERR_error_string_n);
    NOMVEX_CRYPTO(ERR_clear_error);
    NOMVEX_CRYPTO(BIO_s_mem);
    NOMVEX_CRYPTO(BIO_new);
    NOMVEX_CRYPTO(BIO_free);
    NOMVEX_CRYPTO(BIO_read);
    NOMVEX_CRYPTO(BIO_write);
    NOMVEX_CRYPTO(BIO_ctrl);
    NOMVEX_CRYPTO(d2i_X509);
    NOMVEX_CRYPTO(X509_free);
    NOMVEX_CRYPTO(X509_STORE_add_cert);
    NOMVEX_CRYPTO(X509_verify_cert_error_string);
    NOMVEX_SSL(SSL_CTX_new);
    NOMVEX_SSL(SSL_CTX_free);
    NOMVEX_SSL(SSL_CTX_ctrl);
    NOMVEX_SSL(SSL_CTX_set_verify);
    NOMVEX_SSL(SSL_CTX_get_cert_store);
    NOMVEX_SSL(SSL_CTX_set_default_verify_paths);
    NOMVEX_SSL(SSL_new);
    NOMVEX_SSL(SSL_free);
    NOMVEX_SSL(SSL_set_bio);
    NOMVEX_SSL(SSL_set_connect_state);
    NOMVEX_SSL(SSL_do_handshake);
    NOMVEX_SSL(SSL_read);
    NOMVEX_SSL(SSL_write);
    NOMVEX_SSL(SSL_shutdown);
    NOMVEX_SSL(SSL_get_error);
    NOMVEX_SSL(SSL_ctrl);
    NOMVEX_SSL(SSL_get_verify_result);
#undef NOMVEX_CRYPTO
#undef NOMVEX_SSL
    // OpenSSL 3 renamed this function. Under both names it returns a reference that the caller has
    // to release with X509_free.
    resolveEither(ssl, a.SSL_get1_peer_certificate, "SSL_get1_peer_certificate",
                  "SSL_get_peer_certificate");
    require(a.SSL_get1_peer_certificate, "SSL_get_peer_certificate", handles.sslName);
    // Must come before the start further down, which calls through the table.
    if (!missing.empty()) throw HttpError("В библиотеке OpenSSL нет нужных функций: " + missing);

    // Optional entries: which of them exist tells the generation.
    resolve(ssl, a.OPENSSL_init_ssl, "OPENSSL_init_ssl");
    resolve(ssl, a.SSL_library_init, "SSL_library_init");
    resolve(ssl, a.SSL_load_error_strings, "SSL_load_error_strings");
    resolve(ssl, a.TLS_client_method, "TLS_client_method");
    resolve(ssl, a.TLSv1_2_client_method, "TLSv1_2_client_method");
    resolve(ssl, a.SSL_get0_param, "SSL_get0_param");
    resolve(crypto, a.X509_VERIFY_PARAM_set1_host, "X509_VERIFY_PARAM_set1_host");
    resolve(crypto, a.X509_VERIFY_PARAM_set1_ip_asc, "X509_VERIFY_PARAM_set1_ip_asc");
    resolve(crypto, a.X509_get_ext_d2i, "X509_get_ext_d2i");
    resolve(crypto, a.GENERAL_NAMES_free, "GENERAL_NAMES_free");
    // The sk_ names are those of OpenSSL 1.0.x; 1.1.0 added the prefix.
    resolveEither(crypto, a.OPENSSL_sk_num, "OPENSSL_sk_num", "sk_num");
    resolveEither(crypto, a.OPENSSL_sk_value, "OPENSSL_sk_value", "sk_value");
    resolveEither(crypto, a.ASN1_STRING_data, "ASN1_STRING_get0_data", "ASN1_STRING_data");
    resolve(crypto, a.ASN1_STRING_length, "ASN1_STRING_length");
    resolve(crypto, a.X509_get_subject_name, "X509_get_subject_name");
    resolve(crypto, a.X509_NAME_get_text_by_NID, "X509_NAME_get_text_by_NID");

    // TLS_client_method negotiates the version, while the older TLSv1_2_client_method is fixed to
    // TLS 1.2. Either one will do, but a library with neither is refused.
    if (!a.TLS_client_method && !a.TLSv1_2_client_method)
        throw HttpError("Библиотека OpenSSL " + handles.sslName + " не поддерживает TLS 1.2");
    // Without OpenSSL's built-in host check the name has to be compared by our own code, which
    // needs all the functions below. Lacking them, loading fails, since a valid certificate issued
    // for some other host could not be told apart.
    const bool ownHostCheck = !(a.SSL_get0_param && a.X509_VERIFY_PARAM_set1_host);
    if (ownHostCheck && !(a.X509_get_ext_d2i && a.GENERAL_NAMES_free && a.OPENSSL_sk_num &&
                          a.OPENSSL_sk_value && a.ASN1_STRING_data && a.ASN1_STRING_length &&
                          a.X509_get_subject_name && a.X509_NAME_get_text_by_NID))
        throw HttpError("Библиотека OpenSSL " + handles.sslName +
                        " не позволяет проверить имя узла в сертификате");

    if (a.OPENSSL_init_ssl) {
        // No openssl.cnf, wherever one lies: a configuration can load any DLL
        // as a provider or engine, and its folder may be one that another
        // user of the machine can write. This first start decides it for the
        // process; the 1.0.x start below reads none either.
        if (a.OPENSSL_init_ssl(ossl::initNoLoadConfig, nullptr) != 1)
            throw HttpError("Не удалось запустить библиотеку OpenSSL " + handles.sslName + ": " +
                            errorQueueText(a));
    } else if (a.SSL_library_init) {
        // The 1.0.x start. The error strings are optional and only make the texts from
        // errorQueueText readable.
        a.SSL_library_init();
        if (a.SSL_load_error_strings) a.SSL_load_error_strings();
    }
    return library;
}

// The folder counts only in the call that loads the library; later calls get the same table
// whatever they pass. If load throws, the pointer stays null and the next call tries again. The
// returned reference stays valid until the process ends.
const Api& Library::get(const std::string& folder) {
    std::lock_guard guard(processLock());
    auto& library = processLibrary();
    if (!library) library = load(openSslFiles(folder)).release();
    return library->api();
}

// Only reports the state and never triggers loading. False also after a failed attempt.
bool Library::loaded() {
    std::lock_guard guard(processLock());
    return processLibrary() != nullptr;
}

// Defined here because Handles is a complete type only in this file, and deleting it requires
// that.
Library::~Library() = default;

// Joins the calling thread's queued errors, oldest first, with "; ". ERR_get_error removes what it
// returns, so a second call gives an empty text unless new errors have arrived.
std::string errorQueueText(const Api& api) {
    std::string text;
    while (unsigned long code = api.ERR_get_error()) {
        char buffer[256] = {};
        api.ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.empty()) text += "; ";
        text += buffer;
    }
    return text;
}

} // namespace nomvex::http::ossl
