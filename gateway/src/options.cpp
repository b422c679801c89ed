/*
 * Turns the command line into an Options value and holds the help text. parse_options walks the
 * arguments once, checking ports and TLS versions through the two helpers and storing paths as
 * given. The help flag and the source of certificate and key are settled only after the walk, so
 * option order does not matter for them. Bad input ends in std::invalid_argument.
 */
#include "options.h"

#include <openssl/ssl.h>

#include <stdexcept>

namespace gateway {

// The defaults quoted here repeat those in Options; change both together.
const char* const usage = R"(usage: nomvex-gateway [options]
Gateway simulator on 127.0.0.1: the transport endpoint over HTTPS and the
account endpoint over HTTP. Prints where it listens, then serves until
SIGINT or SIGTERM.

  --transport-port N   HTTPS port (default 7214; 0 picks a free one)
  --account-port N     HTTP port (default 7280; 0 picks a free one)
  --tls-dir DIR        take server.pem and server.key from DIR
                       (as scripts/make-test-ca.sh writes them)
  --cert FILE          server certificate chain, PEM (instead of --tls-dir)
  --key FILE           its private key, PEM
  --tls-min V          lowest TLS version offered: 1.0, 1.1, 1.2 or 1.3
  --tls-max V          highest TLS version offered
  --data FILE          accounts to start with (default: the bundled one)
  --journal-dir DIR    also write every request received into DIR
  --help               this text
)";

namespace {

int port_value(const std::string& option, const std::string& text) {
    std::size_t used = 0;
    int port = -1;
    try {
        // stoi stops at the first character it cannot use and reports how far it got: "80x" gives
        // 80 with used 2, which differs from the length 3 and is refused below. Text without a
        // number and a number too big for int both throw a kind of logic_error.
        port = std::stoi(text, &used);
    } catch (const std::logic_error&) {
        used = 0;
    }
    if (used == 0 || used != text.size() || port < 0 || port > 65535) {
        throw std::invalid_argument(option + ": \"" + text + "\" is not a port number");
    }
    return port;
}

// No accepted text yields 0, so 0 in Options still means the option was not given.
int tls_version(const std::string& option, const std::string& text) {
    if (text == "1.0") return TLS1_VERSION;
    if (text == "1.1") return TLS1_1_VERSION;
    if (text == "1.2") return TLS1_2_VERSION;
    if (text == "1.3") return TLS1_3_VERSION;
    throw std::invalid_argument(option + ": \"" + text + "\" is not one of 1.0, 1.1, 1.2, 1.3");
}

} // namespace

Options parse_options(const std::vector<std::string>& args,
                      const std::filesystem::path& default_data_file) {
    Options options;
    options.data_file = default_data_file;
    std::optional<std::filesystem::path> tls_dir;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--help" || option == "-h") {
            options.help = true;
            continue;
        }
        // Runs before the name is looked up: a last argument "--foo" is told it needs a value,
        // while "foo" is called unknown.
        if (i + 1 >= args.size()) {
            throw std::invalid_argument(option.rfind("--", 0) == 0
                                            ? option + " needs a value"
                                            : "unknown argument \"" + option + "\"");
        }
        // Moves i onto the value so that the loop's own step skips it.
        const std::string& value = args[++i];
        if (option == "--transport-port") {
            options.transport_port = port_value(option, value);
        } else if (option == "--account-port") {
            options.account_port = port_value(option, value);
        } else if (option == "--tls-dir") {
            tls_dir = value;
        } else if (option == "--cert") {
            options.certificate = value;
        } else if (option == "--key") {
            options.private_key = value;
        } else if (option == "--tls-min") {
            options.tls_min = tls_version(option, value);
        } else if (option == "--tls-max") {
            options.tls_max = tls_version(option, value);
        } else if (option == "--data") {
            options.data_file = value;
        } else if (option == "--journal-dir") {
            options.journal_dir = value;
        } else {
            throw std::invalid_argument("unknown option \"" + option + "\"");
        }
    }
    // Help has to work without a certificate, so it returns before one is demanded.
    if (options.help) return options;
    if (tls_dir) {
        // An explicit --cert or --key wins over the directory whichever came first, and one of
        // them can be combined with it.
        if (options.certificate.empty()) options.certificate = *tls_dir / "server.pem";
        if (options.private_key.empty()) options.private_key = *tls_dir / "server.key";
    }
    if (options.certificate.empty() || options.private_key.empty()) {
        throw std::invalid_argument("the HTTPS endpoint needs --tls-dir, or --cert and --key");
    }
    return options;
}

} // namespace gateway
