#include "gateway_server.h"

#include "connection_drop.h"

#include <httplib.h>
#include <openssl/ssl.h>

#include <map>
#include <stdexcept>

namespace gateway {
namespace {

constexpr const char* xml_type = "text/xml; charset=utf-8";
constexpr const char* fault_prefix = "/fault/";
constexpr const char* control_prefix = "/_control/";

const char* endpoint_name(Endpoint endpoint) {
    return endpoint == Endpoint::transport ? "transport" : "account";
}

std::multimap<std::string, std::string> params_of(const httplib::Request& req) {
    return {req.params.begin(), req.params.end()};
}

std::unique_ptr<httplib::Server> make_tls_server(const TlsSettings& tls) {
    auto server = std::make_unique<httplib::SSLServer>([&tls](SSL_CTX& ctx) {
        if (SSL_CTX_use_certificate_chain_file(&ctx, tls.certificate.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(&ctx, tls.private_key.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(&ctx) != 1) {
            return false;
        }
        // Old protocol versions are refused by the default security level;
        // a test that asks for them wants them offered.
        if (tls.min_version != 0 && tls.min_version < TLS1_2_VERSION) {
            SSL_CTX_set_security_level(&ctx, 0);
        }
        if (tls.min_version != 0) SSL_CTX_set_min_proto_version(&ctx, tls.min_version);
        if (tls.max_version != 0) SSL_CTX_set_max_proto_version(&ctx, tls.max_version);
        return true;
    });
    if (!server->is_valid()) {
        throw std::runtime_error("cannot use the TLS certificate " + tls.certificate.string() +
                                 " with the key " + tls.private_key.string());
    }
    return server;
}

int bind_loopback(httplib::Server& server, int port, const char* what) {
    const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                                : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        throw std::runtime_error(std::string("cannot listen on 127.0.0.1:") + std::to_string(port) +
                                 " for the " + what + " endpoint");
    }
    return bound;
}

} // namespace

GatewayServer::GatewayServer(Operations& operations, FaultBook& faults, Journal& journal,
                             const TlsSettings& tls)
    : operations_(operations), faults_(faults), journal_(journal), transport_(make_tls_server(tls)),
      account_(std::make_unique<httplib::Server>()) {
    route(*transport_, Endpoint::transport);
    route(*account_, Endpoint::account);
}

GatewayServer::~GatewayServer() {
    stop();
}

void GatewayServer::route(httplib::Server& server, Endpoint endpoint) {
    // Redirected requests may arrive as GET (after a 303) or with another
    // method; every method reaches the same handler.
    auto handler = [this, endpoint](const httplib::Request& req, httplib::Response& res) {
        if (req.path.rfind(control_prefix, 0) == 0) {
            control(req, res);
        } else {
            serve(endpoint, req, res);
        }
    };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Delete(".*", handler);
    server.Patch(".*", handler);
    server.Options(".*", handler);
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
            std::string what = "unknown error";
            try {
                if (error) std::rethrow_exception(error);
            } catch (const std::exception& e) {
                what = e.what();
            }
            res.status = 500;
            res.set_content("gateway error: " + what + "\n", "text/plain; charset=utf-8");
        });
}

void GatewayServer::start(int transport_port, int account_port) {
    transport_port_ = bind_loopback(*transport_, transport_port, "transport");
    account_port_ = bind_loopback(*account_, account_port, "account");
    transport_thread_ = std::thread([this] { transport_->listen_after_bind(); });
    account_thread_ = std::thread([this] { account_->listen_after_bind(); });
}

void GatewayServer::stop() {
    {
        std::scoped_lock lock(stop_mutex_);
        stopping_ = true;
    }
    stop_signal_.notify_all();
    transport_->stop();
    account_->stop();
    if (transport_thread_.joinable()) transport_thread_.join();
    if (account_thread_.joinable()) account_thread_.join();
}

bool GatewayServer::wait(std::chrono::milliseconds delay) {
    std::unique_lock lock(stop_mutex_);
    return !stop_signal_.wait_for(lock, delay, [this] { return stopping_; });
}

void GatewayServer::serve(Endpoint endpoint, const httplib::Request& req, httplib::Response& res) {
    std::optional<Fault> fault;
    if (req.path.rfind(fault_prefix, 0) == 0) {
        try {
            fault =
                make_fault(req.path.substr(std::string_view(fault_prefix).size()), params_of(req));
        } catch (const std::invalid_argument& e) {
            res.status = 400;
            res.set_content(std::string(e.what()) + "\n", "text/plain; charset=utf-8");
            return;
        }
    } else {
        fault = faults_.take(req.path);
    }

    ReceivedRequest received{endpoint_name(endpoint),
                             req.method,
                             req.target,
                             req.version,
                             {},
                             req.body,
                             fault ? fault->describe() : std::string()};
    for (const auto& [name, value] : req.headers) {
        // The library adds these itself; they were not on the wire.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
            name == "LOCAL_PORT") {
            continue;
        }
        received.headers.emplace_back(name, value);
    }
    journal_.record(std::move(received));

    if (fault && fault->delay.count() > 0 && !wait(fault->delay)) {
        res.status = 503;
        return;
    }
    if (fault) {
        for (const auto& [name, value] : fault->headers)
            res.set_header(name, value);
    }

    auto normal_answer = [&]() -> std::optional<std::string> {
        if (req.path.rfind(fault_prefix, 0) == 0) {
            return std::string(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data><code>1</code></data>\n");
        }
        return operations_.answer(endpoint, req.path, req.body);
    };

    const Fault::Kind kind = fault ? fault->kind : Fault::Kind::answer;
    switch (kind) {
    case Fault::Kind::drop:
        drop_connection(req.local_port, req.remote_addr, req.remote_port);
        return;
    case Fault::Kind::status:
        res.status = fault->status;
        if (!fault->location.empty()) res.set_header("Location", fault->location);
        res.set_content(fault->body.empty() ? "status " + std::to_string(fault->status) + "\n"
                                            : fault->body,
                        "text/plain; charset=utf-8");
        return;
    case Fault::Kind::body:
        res.status = 200;
        res.set_content(fault->body, "text/plain; charset=utf-8");
        return;
    case Fault::Kind::truncate: {
        auto body = std::make_shared<std::string>(
            fault->body.empty() ? normal_answer().value_or("not found\n") : fault->body);
        res.status = 200;
        // Content-Length promises the whole body; half of it is sent, then
        // the provider fails and the library closes the connection.
        res.set_content_provider(body->size(), xml_type,
                                 [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     const std::size_t half = body->size() / 2;
                                     if (offset < half)
                                         sink.write(body->data() + offset, half - offset);
                                     return false;
                                 });
        return;
    }
    case Fault::Kind::answer:
        break;
    }

    std::optional<std::string> answer = normal_answer();
    if (!answer) {
        res.status = 404;
        res.set_content("no such path on the " + std::string(endpoint_name(endpoint)) +
                            " endpoint: " + req.path + "\n",
                        "text/plain; charset=utf-8");
        return;
    }
    res.status = 200;
    res.set_content(*answer, xml_type);
}

// Control paths, for tests:
//   GET  /_control/journal            what was received, as XML
//   POST /_control/fault?path=P&kind=K&...   arm a fault for path P ("*": any)
//   POST /_control/clear              forget faults and the journal
//   POST /_control/reset              the above, and the accounts as seeded
void GatewayServer::control(const httplib::Request& req, httplib::Response& res) {
    const std::string command = req.path.substr(std::string_view(control_prefix).size());
    if (command == "journal" && req.method == "GET") {
        res.set_content(journal_.render(), xml_type);
        return;
    }
    if (req.method != "POST") {
        res.status = 405;
        res.set_content("control commands other than journal take POST\n", "text/plain");
        return;
    }
    if (command == "fault") {
        if (!req.has_param("path") || !req.has_param("kind")) {
            res.status = 400;
            res.set_content("fault needs the parameters path and kind\n", "text/plain");
            return;
        }
        try {
            faults_.arm(req.get_param_value("path"),
                        make_fault(req.get_param_value("kind"), params_of(req)));
        } catch (const std::invalid_argument& e) {
            res.status = 400;
            res.set_content(std::string(e.what()) + "\n", "text/plain; charset=utf-8");
            return;
        }
    } else if (command == "clear" || command == "reset") {
        faults_.clear();
        journal_.clear();
        if (command == "reset") operations_.reset();
    } else {
        res.status = 404;
        res.set_content("unknown control command " + command + "\n", "text/plain");
        return;
    }
    res.set_content("ok\n", "text/plain");
}

} // namespace gateway
