// Exact decimal numbers of the built-in language: a mantissa scaled by a power
// of ten. Small values live in an int64; anything larger moves to a GMP integer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <gmpxx.h>

namespace bsl {

enum class RoundMode { HalfDown, HalfUp }; // Окр15как10, Окр15как20

class Decimal {
public:
    Decimal() = default;
    Decimal(int64_t v) : small_(v) {} // NOLINT: numbers convert implicitly
    static Decimal fromInt(int64_t v) { return Decimal(v); }

    // "123", "-1.5", "0.25": ASCII digits with an optional sign and one point.
    static std::optional<Decimal> parse(std::string_view text);

    // Fractional digits kept by a division that does not terminate.
    static constexpr int kDivisionScale = 27;

    Decimal operator+(const Decimal& o) const;
    Decimal operator-(const Decimal& o) const;
    Decimal operator*(const Decimal& o) const;
    Decimal operator-() const;
    // Both throw std::domain_error on a zero divisor.
    Decimal divide(const Decimal& o) const;
    Decimal remainder(const Decimal& o) const;

    int compare(const Decimal& o) const;
    bool operator==(const Decimal& o) const { return compare(o) == 0; }
    bool operator<(const Decimal& o) const { return compare(o) < 0; }

    bool isZero() const { return !big_ && small_ == 0; }
    bool isNegative() const;
    bool isInteger() const { return scale_ == 0; }
    int scale() const { return scale_; }

    Decimal round(int digits, RoundMode mode = RoundMode::HalfUp) const;
    Decimal truncate() const; // toward zero

    std::optional<int64_t> toInt64() const; // only when integral and in range
    double toDouble() const;
    // Plain ASCII form: optional "-", digits, optional "." and digits.
    std::string toString() const;
    size_t hash() const;

private:
    Decimal(mpz_class mantissa, int scale);
    mpz_class mantissa() const;
    static Decimal fromBig(mpz_class mantissa, int scale);
    void normalize();

    int64_t small_ = 0;
    int32_t scale_ = 0;                    // number of fractional digits, never negative
    std::shared_ptr<const mpz_class> big_; // set when the mantissa leaves int64
};

} // namespace bsl
