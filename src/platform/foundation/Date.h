// A point in time as seconds since the reference date 2001-01-01 00:00:00 UTC, the epoch that
// archived documents and coded JSON use for dates.
#pragma once

#include <compare>

namespace pivora {

struct Date {
    double timeIntervalSinceReferenceDate = 0;

    // Seconds between the Unix epoch and the reference date.
    static constexpr double unixToReference = 978307200.0;

    static Date now();
    static Date fromUnixSeconds(double s) { return Date{s - unixToReference}; }
    double unixSeconds() const { return timeIntervalSinceReferenceDate + unixToReference; }

    friend bool operator==(const Date&, const Date&) = default;
    friend auto operator<=>(const Date&, const Date&) = default;
};

}  // namespace pivora
