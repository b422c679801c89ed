/*
 * Answers XML requests from account data held in memory. Operations owns the accounts, the next
 * mailing number and the clock; for each request it checks the route, takes the lock and lends
 * that state to a short-lived Session. The Session reads the common elements, then the operation's
 * own, and only then looks up the account and builds an Answer. A Refusal thrown anywhere along
 * that path becomes an answer with a code and a description. Only a send changes the state, by
 * lowering the balance and storing a mailing.
 */
#include "operations.h"

#include "formats.h"
#include "refusal.h"
#include "request_reader.h"
#include "xml.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>

namespace gateway {
namespace {

// A path counts only together with its endpoint, so "/send.xml" asked of the account endpoint is
// not served.
struct Route {
    Endpoint endpoint;
    std::string_view path;
};

constexpr std::array routes{
    Route{Endpoint::transport, "/send.xml"},
    Route{Endpoint::transport, "/balance.xml"},
    Route{Endpoint::transport, "/report.xml"},
    Route{Endpoint::transport, "/payment.xml"},
    Route{Endpoint::transport, "/source.xml"},
    Route{Endpoint::account, "/API/XML/receivedArenda.php"},
    Route{Endpoint::account, "/API/XML/receivedSms.php"},
};

// Delivery status groups in the order a report lists them.
constexpr std::array status_groups{"delivered", "notDelivered", "waiting",
                                   "enqueued",  "cancel",       "onModer"};

// Builds the refusal without throwing it; callers write the throw themselves, which keeps the exit
// visible where the value is tested.
Refusal bad_value(const std::string& element, const std::string& value) {
    return Refusal(refusal_code::bad_value,
                   "Неверное значение элемента " + element + ": \"" + value + "\"");
}

// An absent value passes, since the dates of a period are optional.
void check_date(const char* element, const std::optional<std::string>& value) {
    if (value && !is_date(*value)) throw bad_value(element, *value);
}

// An optional range of days, both ends included. Without a start it matches every date.
struct Period {
    std::optional<std::string> start;
    std::optional<std::string> stop;

    // Both or neither: a period names its two ends.
    static Period read(RequestReader& reader) {
        // Asking for stop whenever start is present is what lets contains() dereference stop after
        // testing start alone.
        Period period;
        period.start = reader.optional("start");
        if (period.start) period.stop = reader.required("stop");
        check_date("start", period.start);
        check_date("stop", period.stop);
        return period;
    }

    bool contains(const std::string& datetime) const {
        if (!start) return true;
        // Cutting the time off makes the last day count in full: "2024-05-31 23:59:59" becomes
        // "2024-05-31" and still matches a stop of that day. Plain string comparison orders dates
        // correctly because the year comes first and the fields have fixed widths.
        const std::string day = datetime.substr(0, 10);
        return *start <= day && day <= *stop;
    }
};

// A successful answer under construction. Code 1 is written at once, so a refusal cannot reuse the
// same document; refusal() starts a fresh one, and whatever an operation had built by then is
// dropped as the exception unwinds.
class Answer {
public:
    Answer() : writer_("data") { writer_.add(writer_.root(), "code", "1"); }

    xmlNode* add(const char* name, std::string_view text = {}) {
        return writer_.add(writer_.root(), name, text);
    }
    xmlNode* add(xmlNode* parent, const char* name, std::string_view text = {}) {
        return writer_.add(parent, name, text);
    }
    std::string serialise() const { return writer_.serialise(); }

    static std::string refusal(const Refusal& refusal) {
        XmlWriter writer("data");
        writer.add(writer.root(), "code", refusal.code());
        writer.add(writer.root(), "descr", refusal.what());
        return writer.serialise();
    }

private:
    XmlWriter writer_;
};

// A send request read and checked without reference to any account. Its price needs one, so that
// is worked out later by price().
struct SendRequest {
    std::optional<std::string> datetime;
    std::string source;
    std::string action;
    bool alternative_channel = false;
    std::string text;
    std::vector<Recipient> recipients;

    static SendRequest read(RequestReader& reader) {
        SendRequest send;
        send.datetime = reader.optional("datetime");
        send.source = reader.required("source");
        send.action = reader.required("action");
        // Two request shapes are accepted, told apart by the next element: the onlydelivery and
        // use_alfasource flags, or a single channel. Both reduce to alternative_channel, which
        // selects the price. The onlydelivery flag is checked but not kept, and channels "0" and
        // "1" cost the same.
        if (reader.peek() == "onlydelivery") {
            const std::string only_delivered = reader.required("onlydelivery");
            const std::string dearer = reader.required("use_alfasource");
            if (!is_flag(only_delivered)) throw bad_value("onlydelivery", only_delivered);
            if (!is_flag(dearer)) throw bad_value("use_alfasource", dearer);
            send.alternative_channel = dearer == "1";
        } else {
            const std::string channel = reader.required("channel");
            if (channel != "0" && channel != "1" && channel != "2") {
                throw bad_value("channel", channel);
            }
            send.alternative_channel = channel == "2";
        }
        send.text = reader.required("text");
        for (const xmlNode* to : reader.repeated("to")) {
            const auto number = node_attribute(to, "number");
            if (!number) {
                throw Refusal(refusal_code::structure, "Не указан атрибут number элемента to");
            }
            if (number->empty()) throw bad_value("to", "");
            // The status stays empty here; send_answer fills it in on the mailing's own copy of
            // the recipients.
            send.recipients.push_back({*number, node_text(to), {}});
        }
        reader.finish();

        if (send.datetime && !is_datetime(*send.datetime)) {
            throw bad_value("datetime", *send.datetime);
        }
        if (send.source.empty()) throw bad_value("source", send.source);
        if (send.action != "check" && send.action != "send") throw bad_value("action", send.action);
        if (send.recipients.empty()) {
            throw Refusal(refusal_code::no_recipients, "Не указаны получатели");
        }
        return send;
    }

    // Adds up the cost per recipient, because a personal text replaces the common one and may have
    // a different number of parts. At 250 kopecks a part, one recipient with a one-part common
    // text and one with a two-part personal text cost 250 + 500 = 750.
    Kopecks price(const Account& account) const {
        const Kopecks part_price = alternative_channel ? account.alternative_price : account.price;
        Kopecks total = 0;
        for (const Recipient& r : recipients) {
            const std::string& message = r.text.empty() ? text : r.text;
            // The common text may be empty as long as every recipient has a personal one, so
            // emptiness can only be judged per recipient.
            if (message.empty()) throw bad_value("text", message);
            total += part_price * message_parts(message);
        }
        return total;
    }
};

// Handles one request. It holds references to the state of Operations, so it must be used while
// that object's mutex is held and must not outlive the call.
class Session {
public:
    Session(std::vector<Account>& accounts, long& next_smsid, const Operations::Clock& now)
        : accounts_(accounts), next_smsid_(next_smsid), now_(now) {}

    std::string answer(std::string_view path, std::string_view body) {
        try {
            // The reader works on nodes of this document, so doc has to stay alive until dispatch
            // returns. A body that does not parse and a root other than "data" get the same
            // refusal.
            XmlDocPtr doc = parse_xml(body);
            const xmlNode* data = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
            if (data == nullptr || node_name(data) != "data") {
                throw Refusal(refusal_code::malformed, "Неверный формат запроса");
            }
            RequestReader reader(data);
            const std::string login = reader.required("login");
            const std::string password = reader.required("password");
            const std::string app = reader.required("app");
            return dispatch(path, reader, login, password, app);
        } catch (const Refusal& refusal) {
            return Answer::refusal(refusal);
        }
    }

private:
    // The operation's own elements are read in full before the account is
    // looked at, so a malformed request is refused the same for anyone.
    std::string dispatch(std::string_view path, RequestReader& reader, const std::string& login,
                         const std::string& password, const std::string& app) {
        if (path == "/send.xml") {
            SendRequest send = SendRequest::read(reader);
            return send_answer(authorise(login, password, app), send);
        }
        if (path == "/balance.xml") {
            reader.finish();
            Answer answer;
            answer.add("account", format_kopecks(authorise(login, password, app).balance));
            return answer.serialise();
        }
        if (path == "/source.xml") {
            reader.finish();
            Answer answer;
            xmlNode* source = answer.add("source");
            // authorise returns a reference into accounts_, which keeps the list alive during the
            // loop. Were it to return a copy, the loop could run over a destroyed temporary.
            for (const std::string& name : authorise(login, password, app).sources) {
                answer.add(source, "value", name);
            }
            return answer.serialise();
        }
        if (path == "/report.xml") {
            // A report has two forms: with smsid it lists one mailing's recipients by status,
            // otherwise it summarises the mailings of a period.
            if (reader.peek() == "smsid") {
                const std::string smsid = reader.required("smsid");
                reader.finish();
                return delivery_report(authorise(login, password, app), smsid);
            }
            const Period period = Period::read(reader);
            reader.finish();
            return mailings(authorise(login, password, app), period);
        }
        if (path == "/payment.xml") {
            const Period period = Period::read(reader);
            reader.finish();
            Answer answer;
            for (const Payment& p : authorise(login, password, app).payments) {
                if (!period.contains(p.datetime)) continue;
                xmlNode* item = answer.add("payment");
                answer.add(item, "datetime", p.datetime);
                answer.add(item, "sum", format_kopecks(p.sum));
                answer.add(item, "descr", p.descr);
            }
            return answer.serialise();
        }
        if (path == "/API/XML/receivedArenda.php") {
            const auto actual = reader.optional("actual");
            reader.finish();
            if (actual && !is_flag(*actual)) throw bad_value("actual", *actual);
            // An absent element compares unequal to "1", so leaving it out lists past numbers too,
            // just as "0" does.
            const bool only_actual = actual == "1";
            Answer answer;
            xmlNode* source = answer.add("source");
            for (const RentedNumber& r : authorise(login, password, app).rented) {
                if (!only_actual || r.actual) answer.add(source, "value", r.number);
            }
            return answer.serialise();
        }
        // "/API/XML/receivedSms.php": items shaped like payments, which is how
        // the 1C side reads this answer (sender in "sum", text in "descr").
        const auto number = reader.optional("number");
        const Period period = Period::read(reader);
        reader.finish();
        Answer answer;
        for (const IncomingSms& sms : authorise(login, password, app).incoming) {
            if ((number && !number->empty() && sms.to != *number) ||
                !period.contains(sms.datetime)) {
                continue;
            }
            xmlNode* item = answer.add("payment");
            answer.add(item, "datetime", sms.datetime);
            answer.add(item, "sum", sms.from);
            answer.add(item, "descr", sms.text);
            answer.add(item, "from", sms.from);
            answer.add(item, "to", sms.to);
        }
        return answer.serialise();
    }

    // An unknown login and a wrong password get the same refusal, and the application is judged
    // only once both match. The result refers to the stored account, so changes made through it
    // last beyond the request.
    Account& authorise(const std::string& login, const std::string& password,
                       const std::string& app) {
        auto it = std::find_if(accounts_.begin(), accounts_.end(), [&](const Account& a) {
            return a.login == login && a.password == password;
        });
        if (it == accounts_.end()) {
            throw Refusal(refusal_code::credentials, "Неверный логин или пароль");
        }
        if (app != "1C") throw Refusal(refusal_code::application, "Неизвестное приложение");
        return *it;
    }

    std::string send_answer(Account& account, const SendRequest& send) {
        const Kopecks price = send.price(account);
        Answer answer;
        answer.add("allRecivers", std::to_string(send.recipients.size()));
        answer.add("priceOfSending", format_kopecks(price));
        // A check ends here with the count and the price, before the balance is compared or
        // anything is changed.
        if (send.action == "check") return answer.serialise();

        // A price equal to the balance is accepted and leaves zero. The test comes before the
        // first change, so a refused send uses up neither money nor a mailing number.
        if (price > account.balance) {
            throw Refusal(refusal_code::insufficient_funds, "Недостаточно средств на счёте");
        }
        account.balance -= price;
        Mailing mailing{std::to_string(next_smsid_++), send.datetime.value_or(now_()), send.source,
                        send.text, send.recipients};
        // A scheduled mailing waits in the queue; an immediate one awaits delivery.
        for (Recipient& r : mailing.recipients)
            r.status = send.datetime ? "enqueued" : "waiting";
        // The number has to be copied into the answer before the next line moves the mailing away.
        answer.add("smsid", mailing.smsid);
        account.mailings.push_back(std::move(mailing));
        return answer.serialise();
    }

    // Recipients with status "cancel", "onModer" or one of the data file's own count in allCol but
    // have no column here, so the columns can add up to less than the total.
    static std::string mailings(const Account& account, const Period& period) {
        Answer answer;
        for (const Mailing& m : account.mailings) {
            if (!period.contains(m.datetime)) continue;
            auto count = [&](std::string_view status) {
                return std::to_string(
                    std::count_if(m.recipients.begin(), m.recipients.end(),
                                  [&](const Recipient& r) { return r.status == status; }));
            };
            xmlNode* item = answer.add("sms");
            answer.add(item, "datetime", m.datetime);
            answer.add(item, "smsid", m.smsid);
            answer.add(item, "text", m.text);
            answer.add(item, "allCol", std::to_string(m.recipients.size()));
            answer.add(item, "deliveredCol", count("delivered"));
            answer.add(item, "notDeliveredCol", count("notDelivered"));
            answer.add(item, "waitingCol", count("waiting"));
            answer.add(item, "enqueuedCol", count("enqueued"));
        }
        return answer.serialise();
    }

    static std::string delivery_report(const Account& account, const std::string& smsid) {
        auto it = std::find_if(account.mailings.begin(), account.mailings.end(),
                               [&](const Mailing& m) { return m.smsid == smsid; });
        if (it == account.mailings.end()) {
            throw Refusal(refusal_code::unknown_mailing, "Рассылка " + smsid + " не найдена");
        }
        Answer answer;
        xmlNode* detail = answer.add("detail");
        // Known statuses come first in their fixed order, then others as they first appear:
        // recipients that are "waiting", "lost" and "delivered" are listed as delivered, waiting,
        // lost.
        std::vector<std::string> groups(status_groups.begin(), status_groups.end());
        for (const Recipient& r : it->recipients) {
            if (std::find(groups.begin(), groups.end(), r.status) == groups.end()) {
                groups.push_back(r.status); // a status of the data file's own
            }
        }
        for (const std::string& group : groups) {
            xmlNode* node = nullptr;
            for (const Recipient& r : it->recipients) {
                if (r.status != group) continue;
                // The group's element is created at its first recipient, so a status nobody has
                // leaves no empty element.
                if (node == nullptr) node = answer.add(detail, group.c_str());
                answer.add(node, "number", r.number);
            }
        }
        return answer.serialise();
    }

    std::vector<Account>& accounts_;
    long& next_smsid_;
    const Operations::Clock& now_;
};

// Picks a number above every numeric one in the accounts: with a highest smsid of "2041" it
// returns 2042, and with no mailings 1001. std::stol accepts a numeric prefix, so "3000-a" counts
// as 3000.
long first_free_smsid(const std::vector<Account>& accounts) {
    long highest = 1000;
    for (const Account& a : accounts) {
        for (const Mailing& m : a.mailings) {
            try {
                highest = std::max(highest, std::stol(m.smsid));
            } catch (const std::logic_error&) {
                // identifiers that are not numbers cannot collide with ours
            }
        }
    }
    return highest + 1;
}

} // namespace

Operations::Operations(std::vector<Account> seed, Clock now)
    : seed_(std::move(seed)), now_(std::move(now)) {
    reset();
}

// Puts back the seed's balances and mailings and restarts the numbering, so a number issued before
// a reset can be issued again after it.
void Operations::reset() {
    std::scoped_lock lock(mutex_);
    accounts_ = seed_;
    next_smsid_ = first_free_smsid(accounts_);
}

// Needs no lock, because the route table is constant.
bool Operations::serves(Endpoint endpoint, std::string_view path) {
    return std::any_of(routes.begin(), routes.end(), [&](const Route& route) {
        return route.endpoint == endpoint && route.path == path;
    });
}

std::optional<std::string> Operations::answer(Endpoint endpoint, std::string_view path,
                                              std::string_view body) {
    // An unserved path yields no value, which callers can tell apart from a refusal, since that is
    // an ordinary answer text.
    if (!serves(endpoint, path)) return std::nullopt;
    // Held for the whole answer, so two sends cannot both pass the balance test on the same money.
    std::scoped_lock lock(mutex_);
    return Session(accounts_, next_smsid_, now_).answer(path, body);
}

// Local time in the same layout as the stored datetimes; Period relies on its first ten characters
// being the date. localtime_r fills the caller's own struct, so threads do not share a result.
std::string system_clock_now() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return buffer;
}

} // namespace gateway
