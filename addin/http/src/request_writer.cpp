/*
 * Assembles HTTP/1.0 request text: the request line, then headers through addHeader, then the
 * empty line that ends the head. buildRequest appends the body to what buildRequestHead returns,
 * and buildConnect writes the separate head that asks a proxy for a tunnel.
 */
#include "request_writer.h"

namespace nomvex::http {

namespace {

void addHeader(std::string& out, const char* name, const std::string& value) {
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
}

} // namespace

std::string buildRequestHead(const std::string& method, const Url& url, std::size_t bodySize,
                             const RequestOptions& options) {
    // A secure URL travels inside the tunnel, so its request looks direct: bare target, no proxy
    // headers. Only plain http through a proxy needs the absolute URL in the request line.
    const bool proxied = options.throughProxy && !url.secure;
    std::string out = method + " " + (proxied ? url.absolute() : url.target) + " HTTP/1.0\r\n";
    addHeader(out, "Host", url.hostHeader());
    // An empty body still announces Content-Length: 0, so the receiver knows where the request
    // ends.
    const bool withBody = method != "GET";
    if (withBody) addHeader(out, "Content-Length", std::to_string(bodySize));
    addHeader(out, "Accept", acceptValue);
    addHeader(out, "User-Agent", userAgentValue);
    // HTTP/1.0 closes the connection after each response unless keep-alive is asked for.
    if (!url.secure) addHeader(out, proxied ? "Proxy-Connection" : "Connection", "keep-alive");
    if (proxied && !options.proxyAuthorization.empty())
        addHeader(out, "Proxy-Authorization", options.proxyAuthorization);
    if (!options.cookie.empty()) addHeader(out, "Cookie", options.cookie);
    out += "\r\n";
    return out;
}

std::string buildRequest(const std::string& method, const Url& url, const std::string& body,
                         const RequestOptions& options) {
    std::string out = buildRequestHead(method, url, body.size(), options);
    if (method != "GET") out += body;
    return out;
}

std::string buildConnect(const Url& url, const std::string& proxyAuthorization) {
    std::string out = "CONNECT " + url.authority() + " HTTP/1.0\r\n";
    addHeader(out, "Host", url.hostHeader());
    addHeader(out, "User-Agent", userAgentValue);
    addHeader(out, "Pragma", "no-cache");
    addHeader(out, "Proxy-Connection", "keep-alive");
    if (!proxyAuthorization.empty()) addHeader(out, "Proxy-Authorization", proxyAuthorization);
    out += "\r\n";
    return out;
}

} // namespace nomvex::http
