// Byte counts and durations as text in the user's locale, and the seconds field of the clock that
// console messages carry. The locale is QLocale's default (the user's, unless a test sets one).
#pragma once

#include <string>

namespace pivora {

// "0 bytes" for anything not above 0, "1 byte" for exactly 1, otherwise the count in the largest
// unit of 1024 that fits (bytes, KB, MB, GB, TB, PB, EB, ZB, YB; never beyond YB), with grouping,
// no fraction digits below GB and at most two from GB on, rounded half to even, trailing fraction
// zeros dropped: 1536 is "2 KB", 1610612736 is "1.5 GB".
std::string formatByteCount(double byteCount);

// A number with at most two fraction digits and none that are trailing zeros, in the user's locale
// (30 is "30", 29.97 is "29.97", 23.976 is "23.98"); "-" when it cannot be written.
std::string decimalText(double value);

// Seconds with exactly `fractionDigits` fraction digits (none when below 1), grouped, in the short
// unit style: 12.5 with 2 digits is "12.50s".
std::string formatSecondsDuration(double seconds, int fractionDigits);

// The seconds field (0...59) of the current local time.
int currentSecondOfMinute();

// Orders names as a file browser lists them: runs of digits by their value, letters without regard
// to case; negative, zero or positive like strcmp.
int fileBrowserCompare(const std::string& a, const std::string& b);

}  // namespace pivora
