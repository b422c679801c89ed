// The gateway's account state: what it serves and what a send changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gateway {

// Money in kopecks, so sums add up exactly.
using Kopecks = std::int64_t;

struct Recipient {
    std::string number;
    std::string text;   // personalised text, empty for the common one
    std::string status; // delivered, notDelivered, waiting, enqueued, cancel, onModer
};

struct Mailing {
    std::string smsid;
    std::string datetime; // YYYY-MM-DD hh:mm:ss
    std::string source;
    std::string text;
    std::vector<Recipient> recipients;
};

struct Payment {
    std::string datetime;
    Kopecks sum = 0;
    std::string descr;
};

struct RentedNumber {
    std::string number;
    bool actual = true; // rented now, not only in the past
};

struct IncomingSms {
    std::string datetime;
    std::string to;   // the rented number it came to
    std::string from; // the sender's phone
    std::string text;
};

struct Account {
    std::string login;
    std::string password;
    Kopecks balance = 0;
    Kopecks price = 0;             // one message part, direct channel
    Kopecks alternative_price = 0; // one message part, the dearer alternative channel
    std::vector<std::string> sources;
    std::vector<Mailing> mailings;
    std::vector<Payment> payments;
    std::vector<RentedNumber> rented;
    std::vector<IncomingSms> incoming;
};

std::string format_kopecks(Kopecks amount);
// "1500", "1500.5", "1500.50"; throws std::invalid_argument otherwise.
Kopecks parse_kopecks(const std::string& text);

} // namespace gateway
