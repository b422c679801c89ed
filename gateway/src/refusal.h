// A request the gateway turns down: answered with "code" and "descr".
#pragma once

#include <stdexcept>
#include <string>

namespace gateway {

// The refusal codes this gateway answers with ("1" means accepted).
namespace refusal_code {
inline constexpr const char* malformed = "2";     // not XML, or its root is not "data"
inline constexpr const char* structure = "3";     // an element missing or out of place
inline constexpr const char* credentials = "4";   // wrong login or password
inline constexpr const char* application = "5";   // "app" is not "1C"
inline constexpr const char* no_recipients = "6"; // a send without any "to"
inline constexpr const char* insufficient_funds = "7";
inline constexpr const char* unknown_mailing = "8"; // "smsid" names no mailing
inline constexpr const char* bad_value = "9";       // a date, flag, channel or action malformed
} // namespace refusal_code

class Refusal : public std::runtime_error {
public:
    Refusal(std::string code, const std::string& descr)
        : std::runtime_error(descr), code_(std::move(code)) {}
    const std::string& code() const { return code_; }

private:
    std::string code_;
};

} // namespace gateway
