#include "platform/http/transfer.h"

#include <algorithm>
#include <memory>

#include <strings.h>

#include <curl/curl.h>

namespace bsl::http {
namespace {

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

// libcurl's global set-up is not thread-safe: done once, before any handle.
void initialiseOnce() {
    static const bool done = [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw TransferError("Ошибка работы с Интернет: libcurl could not be initialised");
        return true;
    }();
    (void)done;
}

struct BodySource {
    std::FILE* file;
    uint64_t size;
    uint64_t left;
    bool failed = false;
};

// What libcurl asks for next of the body file. A file that ends early or
// fails to read stops the transfer: a body shorter than its announced length
// would leave the server waiting.
size_t readBody(char* buffer, size_t size, size_t count, void* in) {
    auto& source = *static_cast<BodySource*>(in);
    const size_t want = static_cast<size_t>(std::min<uint64_t>(size * count, source.left));
    if (want == 0) return 0;
    const size_t got = std::fread(buffer, 1, want, source.file);
    if (got == 0) {
        source.failed = true;
        return CURL_READFUNC_ABORT;
    }
    source.left -= got;
    return got;
}

// libcurl goes back to the body's start when it must send it again.
int seekBody(void* in, curl_off_t offset, int origin) {
    auto& source = *static_cast<BodySource*>(in);
    if (origin != SEEK_SET || offset < 0 || static_cast<uint64_t>(offset) > source.size ||
        fseeko(source.file, static_cast<off_t>(offset), SEEK_SET) != 0)
        return CURL_SEEKFUNC_CANTSEEK;
    source.left = source.size - static_cast<uint64_t>(offset);
    return CURL_SEEKFUNC_OK;
}

struct BodySink {
    std::string& body;
    size_t most;
    bool overflowed = false;
};

// Returning less than was handed stops the transfer (CURLE_WRITE_ERROR).
size_t collectBody(char* data, size_t size, size_t count, void* out) {
    auto& sink = *static_cast<BodySink*>(out);
    const size_t n = size * count;
    if (n > sink.most - sink.body.size()) {
        sink.overflowed = true;
        return 0;
    }
    sink.body.append(data, n);
    return n;
}

size_t collectHeader(char* data, size_t size, size_t count, void* out) {
    auto& headers = *static_cast<Headers*>(out);
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    // A status line starts the headers of another answer (after 100 Continue).
    if (line.rfind("HTTP/", 0) == 0) {
        headers.clear();
        return size * count;
    }
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
        size_t value = colon + 1;
        while (value < line.size() && (line[value] == ' ' || line[value] == '\t'))
            ++value;
        headers.emplace_back(line.substr(0, colon), line.substr(value));
    }
    return size * count;
}

template <class T> void set(CURL* c, CURLoption option, T value) {
    if (curl_easy_setopt(c, option, value) != CURLE_OK)
        throw TransferError("Ошибка работы с Интернет: " + std::string("libcurl refused option ") +
                            std::to_string(option));
}

bool hasHeader(const Headers& headers, const char* name) {
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name) == 0) return true;
    return false;
}

} // namespace

std::string unreadableFileText(const std::string& shownName) {
    return "Ошибка открытия файла '" + shownName + "'";
}

std::string failureText(int curlCode) {
    // The platform words a failed server check (an unknown authority or a
    // name the certificate does not carry) in its own terms; everything else
    // it passes on in libcurl's.
    if (curlCode == CURLE_PEER_FAILED_VERIFICATION) return "Удаленный узел не прошел проверку";
    return curl_easy_strerror(static_cast<CURLcode>(curlCode));
}

TransferResponse perform(const TransferRequest& request) {
    initialiseOnce();
    Easy easy(curl_easy_init());
    if (!easy) throw TransferError("Ошибка работы с Интернет: libcurl could not start a transfer");
    CURL* c = easy.get();
    TransferResponse response;

    set(c, CURLOPT_URL, request.url.c_str());
    set(c, CURLOPT_NOSIGNAL, 1L);
    set(c, CURLOPT_WRITEFUNCTION, collectBody);
    BodySink sink{response.body, request.maxBody};
    set(c, CURLOPT_WRITEDATA, &sink);
    set(c, CURLOPT_HEADERFUNCTION, collectHeader);
    set(c, CURLOPT_HEADERDATA, &response.headers);
    set(c, CURLOPT_FOLLOWLOCATION, 0L);
    if (request.timeoutSeconds > 0) {
        set(c, CURLOPT_TIMEOUT, request.timeoutSeconds);
        set(c, CURLOPT_CONNECTTIMEOUT, request.timeoutSeconds);
    }

    set(c, CURLOPT_SSL_VERIFYPEER, 1L);
    set(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caBundle.empty()) {
        set(c, CURLOPT_CAINFO, request.caBundle.c_str());
        // Only the bundle: the authorities the session trusts, nothing else.
        set(c, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    if (!request.clientCertificate.empty()) {
        set(c, CURLOPT_SSLCERT, request.clientCertificate.c_str());
        set(c, CURLOPT_SSLKEY, request.clientCertificate.c_str());
    }

    if (!request.user.empty()) {
        set(c, CURLOPT_USERNAME, request.user.c_str());
        set(c, CURLOPT_PASSWORD, request.password.c_str());
        set(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    }
    // An empty proxy turns off the environment's (http_proxy...) too.
    set(c, CURLOPT_PROXY, request.proxy.c_str());
    if (!request.proxy.empty() && !request.proxyUser.empty()) {
        set(c, CURLOPT_PROXYUSERNAME, request.proxyUser.c_str());
        set(c, CURLOPT_PROXYPASSWORD, request.proxyPassword.c_str());
    }

    curl_slist* raw = nullptr;
    List list;
    auto add = [&](const std::string& line) {
        curl_slist* next = curl_slist_append(raw, line.c_str());
        if (!next) throw TransferError("Ошибка работы с Интернет: out of memory");
        raw = next;
        list.release();
        list.reset(raw);
    };
    for (const auto& [name, value] : request.headers)
        add(name + ": " + value);
    const bool hasBody = request.body || request.bodyFile;
    std::optional<BodySource> source;
    if (hasBody) {
        // The body goes as it is: no form content type unless the script set
        // one, and no wait for 100 Continue.
        if (!hasHeader(request.headers, "Content-Type")) add("Content-Type:");
        add("Expect:");
    }
    if (request.body) {
        set(c, CURLOPT_POSTFIELDS, request.body->data());
        set(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    } else if (request.bodyFile) {
        const BodyFile& file = *request.bodyFile;
        source = BodySource{file.file.get(), file.size, file.size};
        set(c, CURLOPT_POST, 1L);
        set(c, CURLOPT_READFUNCTION, readBody);
        set(c, CURLOPT_READDATA, &*source);
        set(c, CURLOPT_SEEKFUNCTION, seekBody);
        set(c, CURLOPT_SEEKDATA, &*source);
        set(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(file.size));
    }
    if (request.method == "GET" && !hasBody) {
        set(c, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        set(c, CURLOPT_NOBODY, 1L);
    } else if (request.method != "POST" || !hasBody) {
        set(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (raw) set(c, CURLOPT_HTTPHEADER, raw);

    const CURLcode result = curl_easy_perform(c);
    if (source && source->failed)
        throw BodyFileFailed(unreadableFileText(request.bodyFile->shownName));
    if (sink.overflowed)
        throw AnswerTooLarge("the answer's body is longer than " + std::to_string(request.maxBody) +
                             " bytes");
    if (result != CURLE_OK) throw TransferError("Ошибка работы с Интернет: " + failureText(result));
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

} // namespace bsl::http
