// The gateway's operations: one request document in, one answer document out.
// Holds the accounts in memory; safe to call from several threads.
#pragma once

#include "model.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gateway {

enum class Endpoint { transport, account };

class Operations {
public:
    // now() gives the current moment as YYYY-MM-DD hh:mm:ss (a mailing
    // without a scheduled moment is dated by it).
    using Clock = std::function<std::string()>;

    Operations(std::vector<Account> seed, Clock now);

    // The answer document for a request to path on endpoint, or nothing when
    // that endpoint serves no such path.
    std::optional<std::string> answer(Endpoint endpoint, std::string_view path,
                                      std::string_view body);

    // Back to the seeded state.
    void reset();

    static bool serves(Endpoint endpoint, std::string_view path);

private:
    std::vector<Account> seed_;
    Clock now_;
    std::mutex mutex_;
    std::vector<Account> accounts_;
    long next_smsid_ = 0;
};

std::string system_clock_now();

} // namespace gateway
