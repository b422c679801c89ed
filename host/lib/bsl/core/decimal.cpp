#include "bsl/core/decimal.h"

#include <stdexcept>

namespace bsl {
namespace {

constexpr int64_t kPow10[] = {1,
                              10,
                              100,
                              1000,
                              10000,
                              100000,
                              1000000,
                              10000000,
                              100000000,
                              1000000000,
                              10000000000,
                              100000000000,
                              1000000000000,
                              10000000000000,
                              100000000000000,
                              1000000000000000,
                              10000000000000000,
                              100000000000000000,
                              1000000000000000000};

mpz_class pow10(int n) {
    mpz_class r;
    mpz_ui_pow_ui(r.get_mpz_t(), 10, static_cast<unsigned long>(n));
    return r;
}

bool scaleUp(int64_t v, int by, int64_t& out) {
    if (by >= 19) return v == 0 ? (out = 0, true) : false;
    return !__builtin_mul_overflow(v, kPow10[by], &out);
}

} // namespace

Decimal::Decimal(mpz_class mantissa, int scale) : scale_(scale) {
    if (mantissa.fits_slong_p()) {
        small_ = mantissa.get_si();
    } else {
        big_ = std::make_shared<const mpz_class>(std::move(mantissa));
    }
}

Decimal Decimal::fromBig(mpz_class mantissa, int scale) {
    if (scale > 0 && mantissa != 0) {
        mpz_class q, r;
        while (scale > 0) {
            mpz_fdiv_qr_ui(q.get_mpz_t(), r.get_mpz_t(), mantissa.get_mpz_t(), 10);
            if (r != 0) break;
            mantissa = q;
            --scale;
        }
    } else if (mantissa == 0) {
        scale = 0;
    }
    return Decimal(std::move(mantissa), scale);
}

void Decimal::normalize() {
    if (big_) return;
    if (small_ == 0) {
        scale_ = 0;
        return;
    }
    while (scale_ > 0 && small_ % 10 == 0) {
        small_ /= 10;
        --scale_;
    }
}

mpz_class Decimal::mantissa() const {
    if (big_) return *big_;
    mpz_class r;
    mpz_set_si(r.get_mpz_t(), small_);
    return r;
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
    if (text.empty()) return std::nullopt;
    bool negative = false;
    size_t i = 0;
    if (text[0] == '-' || text[0] == '+') {
        negative = text[0] == '-';
        i = 1;
    }
    std::string digits;
    int scale = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            digits += c;
            if (point) ++scale;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (digits.empty()) return std::nullopt;
    mpz_class m(digits, 10);
    if (negative) m = -m;
    return fromBig(std::move(m), scale);
}

Decimal Decimal::operator+(const Decimal& o) const {
    if (!big_ && !o.big_) {
        int64_t a = small_, b = o.small_, r;
        int scale = scale_;
        bool ok = true;
        if (scale_ < o.scale_) {
            ok = scaleUp(a, o.scale_ - scale_, a);
            scale = o.scale_;
        } else if (o.scale_ < scale_) {
            ok = scaleUp(b, scale_ - o.scale_, b);
        }
        if (ok && !__builtin_add_overflow(a, b, &r)) {
            Decimal d(r);
            d.scale_ = scale;
            if (scale) d.normalize();
            return d;
        }
    }
    int scale = std::max(scale_, o.scale_);
    mpz_class a = mantissa() * pow10(scale - scale_);
    mpz_class b = o.mantissa() * pow10(scale - o.scale_);
    return fromBig(a + b, scale);
}

Decimal Decimal::operator-() const {
    if (!big_ && small_ != INT64_MIN) {
        Decimal d(-small_);
        d.scale_ = scale_;
        return d;
    }
    return fromBig(-mantissa(), scale_);
}

Decimal Decimal::operator-(const Decimal& o) const {
    return *this + (-o);
}

Decimal Decimal::operator*(const Decimal& o) const {
    if (!big_ && !o.big_) {
        int64_t r;
        if (!__builtin_mul_overflow(small_, o.small_, &r)) {
            Decimal d(r);
            d.scale_ = scale_ + o.scale_;
            if (d.scale_) d.normalize();
            return d;
        }
    }
    return fromBig(mantissa() * o.mantissa(), scale_ + o.scale_);
}

Decimal Decimal::divide(const Decimal& o) const {
    if (o.isZero()) throw std::domain_error("division by zero");
    if (!big_ && !o.big_ && scale_ == 0 && o.scale_ == 0 && o.small_ != -1 &&
        small_ % o.small_ == 0)
        return Decimal(small_ / o.small_);
    // value = (a / 10^sa) / (b / 10^sb) = a * 10^(sb + P) / (b * 10^sa) / 10^P
    const int p = kDivisionScale;
    mpz_class num = mantissa() * pow10(o.scale_ + p + 1);
    mpz_class den = o.mantissa() * pow10(scale_);
    mpz_class q;
    mpz_tdiv_q(q.get_mpz_t(), num.get_mpz_t(), den.get_mpz_t());
    // one guard digit, rounded half away from zero
    mpz_class rem = q % 10;
    q = q / 10;
    if (abs(rem) >= 5) q += (q < 0 || (q == 0 && rem < 0)) ? -1 : 1;
    return fromBig(std::move(q), p);
}

Decimal Decimal::remainder(const Decimal& o) const {
    if (o.isZero()) throw std::domain_error("division by zero");
    // truncating remainder: a - b * trunc(a / b)
    int scale = std::max(scale_, o.scale_);
    mpz_class a = mantissa() * pow10(scale - scale_);
    mpz_class b = o.mantissa() * pow10(scale - o.scale_);
    mpz_class r;
    mpz_tdiv_r(r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
    return fromBig(std::move(r), scale);
}

int Decimal::compare(const Decimal& o) const {
    if (!big_ && !o.big_) {
        if (scale_ == o.scale_) return small_ < o.small_ ? -1 : small_ > o.small_ ? 1 : 0;
        int64_t a = small_, b = o.small_;
        bool ok =
            scale_ < o.scale_ ? scaleUp(a, o.scale_ - scale_, a) : scaleUp(b, scale_ - o.scale_, b);
        if (ok) return a < b ? -1 : a > b ? 1 : 0;
    }
    int scale = std::max(scale_, o.scale_);
    mpz_class a = mantissa() * pow10(scale - scale_);
    mpz_class b = o.mantissa() * pow10(scale - o.scale_);
    int c = cmp(a, b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool Decimal::isNegative() const {
    return big_ ? sgn(*big_) < 0 : small_ < 0;
}

Decimal Decimal::round(int digits, RoundMode mode) const {
    if (scale_ <= digits) return *this;
    int drop = scale_ - digits;
    mpz_class m = mantissa();
    bool negative = m < 0;
    if (negative) m = -m;
    mpz_class unit = pow10(drop);
    mpz_class q, r;
    mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), m.get_mpz_t(), unit.get_mpz_t());
    mpz_class twice = r * 2;
    int c = cmp(twice, unit);
    if (c > 0 || (c == 0 && mode == RoundMode::HalfUp)) q += 1;
    if (negative) q = -q;
    if (digits >= 0) return fromBig(std::move(q), digits);
    return fromBig(q * pow10(-digits), 0);
}

Decimal Decimal::truncate() const {
    if (scale_ == 0) return *this;
    if (!big_) return Decimal(scale_ > 18 ? 0 : small_ / kPow10[scale_]);
    mpz_class q;
    mpz_class unit = pow10(scale_);
    mpz_class m = mantissa();
    mpz_tdiv_q(q.get_mpz_t(), m.get_mpz_t(), unit.get_mpz_t());
    return fromBig(std::move(q), 0);
}

std::optional<int64_t> Decimal::toInt64() const {
    if (scale_ != 0 || big_) return std::nullopt;
    return small_;
}

double Decimal::toDouble() const {
    return std::stod(toString());
}

std::string Decimal::toString() const {
    std::string digits = big_ ? big_->get_str(10) : std::to_string(small_);
    bool negative = !digits.empty() && digits[0] == '-';
    if (negative) digits.erase(0, 1);
    if (scale_ > 0) {
        if (static_cast<int>(digits.size()) <= scale_)
            digits.insert(0, static_cast<size_t>(scale_) - digits.size() + 1, '0');
        digits.insert(digits.size() - static_cast<size_t>(scale_), 1, '.');
    }
    return negative ? "-" + digits : digits;
}

size_t Decimal::hash() const {
    if (!big_) return std::hash<int64_t>()(small_) ^ (static_cast<size_t>(scale_) << 7);
    return std::hash<std::string>()(big_->get_str(16)) ^ (static_cast<size_t>(scale_) << 7);
}

} // namespace bsl
