/*
 * Turns the XML data file into Account values. load_seed reads the file and passes its bytes to
 * parse_seed, which checks the root and hands each child to SeedReader; that goes down from
 * account to mailing to recipient. Unknown elements are refused, while unknown attributes go
 * unnoticed. The first error ends the reading with an exception, so a caller gets the complete
 * list or nothing.
 */
#include "seed.h"

#include "xml.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace gateway {
namespace {

class SeedError : public std::runtime_error {
public:
    SeedError(std::string_view origin, const xmlNode* node, const std::string& what)
        : std::runtime_error(std::string(origin) + ":" + std::to_string(node ? node->line : 0) +
                             ": " + what) {}
};

struct SeedReader {
    // Only a view: the text behind it must outlive the reader.
    std::string_view origin;

    std::string required(const xmlNode* node, const char* attribute) const {
        auto value = node_attribute(node, attribute);
        if (!value) {
            throw SeedError(origin, node,
                            "<" + node_name(node) + "> lacks the attribute \"" + attribute + "\"");
        }
        return *value;
    }

    // An absent attribute and an empty one both come back as "".
    std::string optional(const xmlNode* node, const char* attribute) const {
        return node_attribute(node, attribute).value_or("");
    }

    // Rethrows a bad amount as SeedError, because parse_kopecks is given neither the origin nor
    // the node.
    Kopecks amount(const xmlNode* node, const char* attribute) const {
        const std::string text = required(node, attribute);
        try {
            return parse_kopecks(text);
        } catch (const std::invalid_argument& e) {
            throw SeedError(origin, node,
                            std::string("attribute \"") + attribute + "\": " + e.what());
        }
    }

    Mailing mailing(const xmlNode* node) const {
        // Braced initialisers run from left to right, so of several missing attributes the first
        // in this order is reported. The recipient list starts empty and is filled below.
        Mailing m{required(node, "smsid"),
                  required(node, "datetime"),
                  optional(node, "source"),
                  required(node, "text"),
                  {}};
        for (const xmlNode* to : element_children(node)) {
            if (node_name(to) != "to") {
                throw SeedError(origin, to, "unexpected <" + node_name(to) + "> in <mailing>");
            }
            m.recipients.push_back(
                {required(to, "number"), optional(to, "text"), required(to, "status")});
        }
        return m;
    }

    Account account(const xmlNode* node) const {
        Account a;
        a.login = required(node, "login");
        a.password = required(node, "password");
        a.balance = amount(node, "balance");
        a.price = amount(node, "price");
        a.alternative_price = amount(node, "alternativePrice");
        for (const xmlNode* child : element_children(node)) {
            const std::string name = node_name(child);
            if (name == "source") {
                a.sources.push_back(node_text(child));
            } else if (name == "mailing") {
                a.mailings.push_back(mailing(child));
            } else if (name == "payment") {
                a.payments.push_back(
                    {required(child, "datetime"), amount(child, "sum"), optional(child, "descr")});
            } else if (name == "rented") {
                // Only "0" makes the flag false; without the attribute, "" != "0" holds and the
                // number counts as currently rented.
                a.rented.push_back({required(child, "number"), optional(child, "actual") != "0"});
            } else if (name == "incoming") {
                a.incoming.push_back({required(child, "datetime"), required(child, "to"),
                                      required(child, "from"), optional(child, "text")});
            } else {
                throw SeedError(origin, child, "unexpected <" + name + "> in <account>");
            }
        }
        return a;
    }
};

} // namespace

std::vector<Account> parse_seed(std::string_view bytes, std::string_view origin) {
    // doc owns the nodes read below and must live until the last account is built.
    XmlDocPtr doc = parse_xml(bytes);
    if (!doc) throw std::runtime_error(std::string(origin) + ": not well-formed XML");
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (root == nullptr || node_name(root) != "gateway") {
        throw std::runtime_error(std::string(origin) + ": the root element must be <gateway>");
    }
    SeedReader reader{origin};
    std::vector<Account> accounts;
    for (const xmlNode* node : element_children(root)) {
        if (node_name(node) != "account") {
            throw SeedError(origin, node, "unexpected <" + node_name(node) + "> in <gateway>");
        }
        accounts.push_back(reader.account(node));
    }
    return accounts;
}

std::vector<Account> load_seed(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error(file.string() + ": cannot open the gateway data file");
    std::ostringstream bytes;
    // An empty file leaves bytes empty, which parse_seed then reports as not well-formed XML.
    bytes << in.rdbuf();
    return parse_seed(bytes.str(), file.string());
}

} // namespace gateway
