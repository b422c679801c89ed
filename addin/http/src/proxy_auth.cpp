#include "proxy_auth.h"

#include "digests.h"
#include "platform/security_context.h"
#include "text_util.h"
#include "nomvex/http/http_error.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <utility>

namespace nomvex::http {

namespace {

bool isTokenChar(char c) {
    return isAlnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

class ChallengeParser {
public:
    explicit ChallengeParser(std::string_view text) : text_(text) {}

    void parseInto(std::vector<Challenge>& out) {
        while (true) {
            skip(" \t,");
            if (atEnd()) return;
            std::string scheme = token();
            if (scheme.empty()) return; // nothing sensible follows
            Challenge challenge{toLower(scheme), {}, {}};
            // NTLM's and Negotiate's server tokens come as a token68, not as parameters.
            challenge.token = token68();
            while (challenge.token.empty()) {
                size_t mark = at_;
                skip(" \t,");
                std::string name = token();
                skip(" \t");
                if (name.empty() || atEnd() || text_[at_] != '=') {
                    // Not a parameter: the next challenge's scheme.
                    at_ = mark;
                    break;
                }
                ++at_;
                skip(" \t");
                challenge.params[toLower(name)] = value();
            }
            out.push_back(std::move(challenge));
        }
    }

private:
    bool atEnd() const { return at_ >= text_.size(); }
    void skip(std::string_view chars) {
        while (!atEnd() && chars.find(text_[at_]) != std::string_view::npos)
            ++at_;
    }
    std::string token() {
        size_t start = at_;
        while (!atEnd() && isTokenChar(text_[at_]))
            ++at_;
        return std::string(text_.substr(start, at_ - start));
    }
    // A token68 that ends the challenge (at the end or before a comma), or
    // nothing with the position unchanged.
    std::string token68() {
        const size_t mark = at_;
        skip(" \t");
        const size_t start = at_;
        while (!atEnd() && (isAlnum(text_[at_]) ||
                            std::string_view("-._~+/").find(text_[at_]) != std::string_view::npos))
            ++at_;
        const bool any = at_ > start;
        while (!atEnd() && text_[at_] == '=')
            ++at_;
        const size_t end = at_;
        skip(" \t");
        if (!any || (!atEnd() && text_[at_] != ',')) {
            at_ = mark;
            return {};
        }
        return std::string(text_.substr(start, end - start));
    }
    std::string value() {
        if (atEnd() || text_[at_] != '"') return token();
        ++at_;
        std::string out;
        while (!atEnd() && text_[at_] != '"') {
            if (text_[at_] == '\\' && at_ + 1 < text_.size()) ++at_;
            out += text_[at_++];
        }
        if (!atEnd()) ++at_;
        return out;
    }

    std::string_view text_;
    size_t at_ = 0;
};

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string newClientNonce() {
    std::random_device random;
    std::string out;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
        out += part;
    }
    return out;
}

// The Digest algorithms answered here (RFC 7616, 3.3: MD5 when none is named).
struct DigestAlgorithm {
    std::string (*hash)(std::string_view);
    bool session;
};

std::optional<DigestAlgorithm> digestAlgorithm(const Challenge& challenge) {
    auto named = challenge.params.find("algorithm");
    const std::string name = named == challenge.params.end() ? "MD5" : named->second;
    if (equalsIgnoreCase(name, "MD5")) return DigestAlgorithm{md5Hex, false};
    if (equalsIgnoreCase(name, "MD5-sess")) return DigestAlgorithm{md5Hex, true};
    if (equalsIgnoreCase(name, "SHA-256")) return DigestAlgorithm{sha256Hex, false};
    if (equalsIgnoreCase(name, "SHA-256-sess")) return DigestAlgorithm{sha256Hex, true};
    return std::nullopt;
}

bool offersAuthQop(const std::string& qop) {
    auto items = listItems(qop);
    return std::any_of(items.begin(), items.end(),
                       [](std::string_view item) { return equalsIgnoreCase(item, "auth"); });
}

} // namespace

std::string ProxyAuth::packageName(Scheme scheme) {
    return scheme == Scheme::negotiate ? "Negotiate" : "NTLM";
}

std::string ProxyAuth::handshakeFailure(Scheme scheme, const std::string& proxyPeer,
                                        const std::string& reason) {
    return "Проверка подлинности " + packageName(scheme) + " на прокси " + proxyPeer +
           " не удалась: " + reason;
}

std::vector<Challenge> parseChallenges(const std::vector<std::string>& values) {
    std::vector<Challenge> out;
    for (const auto& value : values)
        ChallengeParser(value).parseInto(out);
    return out;
}

ProxyAuth::ProxyAuth() = default;
ProxyAuth::~ProxyAuth() = default;

void ProxyAuth::reset() {
    scheme_ = Scheme::none;
    digest_ = {};
    nonceCount_ = 0;
    handshake_.reset();
    handshakeToken_.clear();
}

bool ProxyAuth::connectionBound() const {
    return scheme_ == Scheme::ntlm || scheme_ == Scheme::negotiate;
}

void ProxyAuth::startHandshake(Scheme scheme, const ProxySettings& proxy,
                               const std::string& proxyPeer) {
    scheme_ = scheme;
    handshake_.reset();
    handshakeToken_.clear();
    try {
        handshake_ = openSecurityContext(packageName(scheme), std::string(trimmed(proxy.user)),
                                         proxy.password, std::string(trimmed(proxy.server)));
    } catch (const SecurityError& error) {
        throw HttpError(handshakeFailure(scheme, proxyPeer, error.what()), 407);
    }
    takeHandshakeStep({}, proxyPeer);
}

void ProxyAuth::takeHandshakeStep(const std::string& serverToken, const std::string& proxyPeer) {
    try {
        handshakeToken_ = packageName(scheme_) + " " + base64(handshake_->step(serverToken));
    } catch (const SecurityError& error) {
        throw HttpError(handshakeFailure(scheme_, proxyPeer, error.what()), 407);
    }
}

std::string ProxyAuth::authorization(const ProxySettings& proxy, const std::string& method,
                                     const std::string& uri) {
    // A handshake's token answers one challenge on one connection: it is sent once.
    if (!handshakeToken_.empty()) return std::exchange(handshakeToken_, {});
    if (scheme_ == Scheme::digest) {
        const auto& p = digest_.params;
        auto param = [&](const char* name) {
            auto found = p.find(name);
            return found == p.end() ? std::string() : found->second;
        };
        const std::string realm = param("realm");
        const std::string nonce = param("nonce");
        const std::string algorithm = param("algorithm");
        const DigestAlgorithm digest = *digestAlgorithm(digest_); // chosen for being answerable
        const bool withQop = offersAuthQop(param("qop"));
        const std::string clientNonce = newClientNonce();
        char count[9];
        std::snprintf(count, sizeof count, "%08x", ++nonceCount_);

        std::string ha1 = digest.hash(proxy.user + ":" + realm + ":" + proxy.password);
        if (digest.session) ha1 = digest.hash(ha1 + ":" + nonce + ":" + clientNonce);
        const std::string ha2 = digest.hash(method + ":" + uri);
        const std::string response =
            withQop
                ? digest.hash(ha1 + ":" + nonce + ":" + count + ":" + clientNonce + ":auth:" + ha2)
                : digest.hash(ha1 + ":" + nonce + ":" + ha2);

        std::string out = "Digest username=" + quoted(proxy.user) + ", realm=" + quoted(realm) +
                          ", nonce=" + quoted(nonce) + ", uri=" + quoted(uri);
        if (!algorithm.empty()) out += ", algorithm=" + algorithm;
        out += ", response=" + quoted(response);
        if (withQop)
            out += ", qop=auth, nc=" + std::string(count) + ", cnonce=" + quoted(clientNonce);
        if (p.count("opaque")) out += ", opaque=" + quoted(param("opaque"));
        return out;
    }
    // Only a proxy that asked for Basic gets it: credentials never go out
    // before a 407, and never in a weaker scheme than the proxy offers.
    if (scheme_ == Scheme::basic) return "Basic " + base64(proxy.user + ":" + proxy.password);
    return {};
}

void ProxyAuth::challenged(const std::vector<std::string>& proxyAuthenticate,
                           const ProxySettings& proxy, const std::string& proxyPeer,
                           const std::string& statusLine, bool sameConnection) {
    if (trimmed(proxy.user).empty()) throw HttpError(statusLine, 407);
    auto challenges = parseChallenges(proxyAuthenticate);
    auto find = [&](std::string_view scheme) {
        return std::find_if(challenges.begin(), challenges.end(),
                            [&](const Challenge& c) { return c.scheme == scheme; });
    };

    // A handshake under way goes on with the proxy's token. A bare challenge
    // instead means the proxy refused our last answer: start again below.
    if (connectionBound() && handshake_) {
        auto next = find(toLower(packageName(scheme_)));
        if (next != challenges.end() && !next->token.empty()) {
            if (!sameConnection)
                throw HttpError(
                    handshakeFailure(scheme_, proxyPeer, "прокси закрыл соединение посреди обмена"),
                    407);
            auto serverToken = base64Decode(next->token);
            if (!serverToken)
                throw HttpError(
                    handshakeFailure(scheme_, proxyPeer, "ответ прокси не в кодировке base64"),
                    407);
            takeHandshakeStep(*serverToken, proxyPeer);
            return;
        }
    }

    // The strongest scheme offered that can be answered here: the
    // handshakes, which never reveal the password; then Digest, taking the
    // proxy's offers in its order of preference; Basic last.
    const bool bound = connectionBoundSchemesAvailable();
    if (bound && find("negotiate") != challenges.end()) {
        startHandshake(Scheme::negotiate, proxy, proxyPeer);
        return;
    }
    if (bound && find("ntlm") != challenges.end()) {
        startHandshake(Scheme::ntlm, proxy, proxyPeer);
        return;
    }
    for (const auto& offer : challenges) {
        if (offer.scheme != "digest" || !offer.params.count("nonce") || !digestAlgorithm(offer))
            continue;
        const bool sameNonce =
            scheme_ == Scheme::digest && digest_.params["nonce"] == offer.params.at("nonce");
        digest_ = offer;
        if (!sameNonce) nonceCount_ = 0;
        scheme_ = Scheme::digest;
        return;
    }
    if (proxy.basicAllowed && find("basic") != challenges.end()) {
        scheme_ = Scheme::basic;
        return;
    }
    std::string offered;
    for (const auto& c : challenges)
        offered += (offered.empty() ? "" : ", ") + c.scheme;
    if (offered.empty())
        throw HttpError("Прокси " + proxyPeer + " требует проверку подлинности (" + statusLine +
                            "), но не назвал её способ",
                        407);
    throw HttpError("Прокси " + proxyPeer + " требует проверку подлинности способом, который " +
                        "не поддерживается: " + offered,
                    407);
}

} // namespace nomvex::http
