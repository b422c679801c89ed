// What a 7.7 configuration sets for the whole task and the built-ins consult:
// the rounding of Окр without a method. A platform layer that reads the
// configuration provides it as a session service; without one the default
// below holds.
#pragma once

#include "bsl/core/decimal.h"

namespace bsl::v77 {

struct ConfigurationDefaults {
    // Assumption (docs/host.md): a new configuration rounds 1.5 up.
    RoundMode rounding = RoundMode::HalfUp;
};

} // namespace bsl::v77
