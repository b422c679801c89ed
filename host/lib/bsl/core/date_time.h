// Dates of the built-in language: whole seconds from 0001-01-01 00:00:00,
// proleptic Gregorian calendar, no time zone.
#pragma once

#include <cstdint>
#include <optional>

namespace bsl {

struct CivilTime {
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

class DateTime {
public:
    DateTime() = default;
    explicit DateTime(int64_t seconds) : seconds_(seconds) {}
    // Checks every field; years 1 to 9999 only.
    static std::optional<DateTime> fromCivil(const CivilTime& t);
    CivilTime civil() const;

    int64_t seconds() const { return seconds_; }
    bool isEmpty() const { return seconds_ == 0; }
    int weekDay() const; // 1 = Monday .. 7 = Sunday
    int dayOfYear() const;

    static constexpr int64_t kMaxSeconds = 315537897599; // 9999-12-31 23:59:59

    bool operator==(const DateTime&) const = default;
    auto operator<=>(const DateTime&) const = default;

private:
    int64_t seconds_ = 0;
};

int daysInMonth(int year, int month);

} // namespace bsl
