// The part of OpenSSL the client uses, as a table of functions resolved at
// run time. It serves OpenSSL 3 and 1.1 as well as an older 1.0.x pair,
// whose initialisation and method functions have other names.
#pragma once

#include "../platform/openssl_files.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace nomvex::http::ossl {

// OpenSSL's types are only ever handled through pointers.
struct SSL;
struct SSL_CTX;
struct SSL_METHOD;
struct BIO;
struct BIO_METHOD;
struct X509;
struct X509_STORE;
struct X509_NAME;
struct X509_VERIFY_PARAM;
struct ASN1_STRING;
struct STACK;

// Values of OpenSSL's public headers, stable across 1.0 to 3.
inline constexpr uint64_t initNoLoadConfig = 0x00000080; // OPENSSL_INIT_NO_LOAD_CONFIG
inline constexpr int verifyPeer = 0x01;
inline constexpr int errorSsl = 1;
inline constexpr int errorWantRead = 2;
inline constexpr int errorWantWrite = 3;
inline constexpr int errorSyscall = 5;
inline constexpr int errorZeroReturn = 6;
inline constexpr int ctrlSetTlsextHostname = 55;
inline constexpr int ctrlOptions = 32;
inline constexpr int ctrlSetMinProtoVersion = 123;
inline constexpr int ctrlSetMaxProtoVersion = 124;
inline constexpr long nameTypeHostName = 0;
inline constexpr long tls12Version = 0x0303;
inline constexpr int bioCtrlPending = 10;
inline constexpr long verifyOk = 0;
inline constexpr int nidCommonName = 13;
inline constexpr int nidSubjectAltName = 85;
inline constexpr int generalNameDns = 2;
inline constexpr int generalNameIpAddress = 7;

struct Api {
    // libcrypto
    unsigned long (*ERR_get_error)();
    void (*ERR_error_string_n)(unsigned long, char*, size_t);
    void (*ERR_clear_error)();
    const BIO_METHOD* (*BIO_s_mem)();
    BIO* (*BIO_new)(const BIO_METHOD*);
    int (*BIO_free)(BIO*);
    int (*BIO_read)(BIO*, void*, int);
    int (*BIO_write)(BIO*, const void*, int);
    long (*BIO_ctrl)(BIO*, int, long, void*);
    X509* (*d2i_X509)(X509**, const unsigned char**, long);
    void (*X509_free)(X509*);
    int (*X509_STORE_add_cert)(X509_STORE*, X509*);
    const char* (*X509_verify_cert_error_string)(long);
    // 1.0.2 and later; without them the host name is checked by hand.
    int (*X509_VERIFY_PARAM_set1_host)(X509_VERIFY_PARAM*, const char*, size_t);
    int (*X509_VERIFY_PARAM_set1_ip_asc)(X509_VERIFY_PARAM*, const char*);
    // For the check by hand (1.0.0, 1.0.1): names differ from 1.1 on.
    void* (*X509_get_ext_d2i)(const X509*, int, int*, int*);
    void (*GENERAL_NAMES_free)(STACK*);
    int (*OPENSSL_sk_num)(const STACK*);          // sk_num before 1.1
    void* (*OPENSSL_sk_value)(const STACK*, int); // sk_value before 1.1
    const unsigned char* (*ASN1_STRING_data)(const ASN1_STRING*);
    int (*ASN1_STRING_length)(const ASN1_STRING*);
    X509_NAME* (*X509_get_subject_name)(const X509*);
    int (*X509_NAME_get_text_by_NID)(X509_NAME*, int, char*, int);

    // libssl
    int (*OPENSSL_init_ssl)(uint64_t, const void*); // 1.1 and later
    int (*SSL_library_init)();                      // 1.0.x
    void (*SSL_load_error_strings)();               // 1.0.x
    const SSL_METHOD* (*TLS_client_method)();       // 1.1 and later
    const SSL_METHOD* (*TLSv1_2_client_method)();   // 1.0.1 and later
    SSL_CTX* (*SSL_CTX_new)(const SSL_METHOD*);
    void (*SSL_CTX_free)(SSL_CTX*);
    long (*SSL_CTX_ctrl)(SSL_CTX*, int, long, void*);
    void (*SSL_CTX_set_verify)(SSL_CTX*, int, int (*)(int, void*));
    X509_STORE* (*SSL_CTX_get_cert_store)(const SSL_CTX*);
    int (*SSL_CTX_set_default_verify_paths)(SSL_CTX*);
    SSL* (*SSL_new)(SSL_CTX*);
    void (*SSL_free)(SSL*);
    void (*SSL_set_bio)(SSL*, BIO*, BIO*);
    void (*SSL_set_connect_state)(SSL*);
    int (*SSL_do_handshake)(SSL*);
    int (*SSL_read)(SSL*, void*, int);
    int (*SSL_write)(SSL*, const void*, int);
    int (*SSL_shutdown)(SSL*);
    int (*SSL_get_error)(const SSL*, int);
    long (*SSL_ctrl)(SSL*, int, long, void*);
    long (*SSL_get_verify_result)(const SSL*);
    X509_VERIFY_PARAM* (*SSL_get0_param)(SSL*);     // 1.0.2 and later
    X509* (*SSL_get1_peer_certificate)(const SSL*); // SSL_get_peer_certificate before 3
};

// The loaded libraries and their table, alive for the rest of the process.
class Library {
public:
    // Loads OpenSSL on first use, from the files the platform names for folder.
    // Throws HttpError naming the file and folder when a library is missing,
    // and when the library cannot speak TLS 1.2. A failed load is tried again
    // at the next call.
    static const Api& get(const std::string& folder);
    // Loads a fresh copy from the given files (tests of the loading rules).
    static std::unique_ptr<Library> load(const OpenSslFiles& files);
    // Whether get() has loaded OpenSSL in this process.
    static bool loaded();

    ~Library();
    const Api& api() const { return api_; }

private:
    Library() = default;
    struct Handles;
    std::unique_ptr<Handles> handles_;
    Api api_{};
};

// OpenSSL's queued error texts, joined; empty when the queue is empty.
std::string errorQueueText(const Api& api);

} // namespace nomvex::http::ossl
