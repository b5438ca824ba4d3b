#pragma once
// Dates of the proleptic Gregorian calendar, without a time of day: the one place that knows
// month lengths, leap years and day counts.
#include <compare>
#include <ctime>
#include <string>

namespace torvane {

inline constexpr long long SECONDS_PER_DAY = 86400;

/// A calendar date without a time of day.
struct CivilDate {
  int year = 1970;
  int month = 1;
  int day = 1;
  auto operator<=>(const CivilDate&) const = default;
};

bool is_leap_year(int year);
/// Days in a month (1 to 12) of the year.
int days_in_month(int year, int month);
/// Whether the month and day exist in the year. Any year is accepted; callers that need a
/// lower bound check it themselves.
bool is_real_date(int year, int month, int day);

/// Days since 1970-01-01 (negative before). A day past the month's end counts on into the next
/// month, so the count is linear in the day.
long long days_since_epoch(const CivilDate& date);
/// The date that many days after 1970-01-01 (before it when negative); the inverse of days_since_epoch.
CivilDate date_of_days(long long days);

/// Day of the week, 0 for Sunday, as std::tm counts it.
int weekday_of(const CivilDate& date);
/// Days since 1 January of the date's year, 0 for 1 January, as std::tm counts it.
int day_of_year(const CivilDate& date);

/// YYYY-MM-DD.
std::string iso_text(const CivilDate& date);
/// The calendar date of a broken-down time.
CivilDate civil_date_of(const std::tm& when);
/// YYYY-MM-DD of a broken-down time.
std::string iso_date(const std::tm& when);

}  // namespace torvane
