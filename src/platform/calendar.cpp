/*
 * Turns calendar dates into day counts from 1970-01-01 and back using integer arithmetic alone.
 * The weekday and the day of the year are both derived from that count, so they stay correct only
 * as long as the conversion does. No function here validates its date on its own; is_real_date is
 * the separate test for that.
 */
#include "platform/calendar.h"

#include <cstdio>

namespace torvane {

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month indexes the table unchecked, so it must be 1 to 12; is_real_date tests the month
// before it calls this.
int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

bool is_real_date(int year, int month, int day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month);
}

// Both directions after Howard Hinnant's civil-date algorithms: years counted from March, so the
// leap day ends the year, and 400-year eras of 146097 days.
long long days_since_epoch(const CivilDate& date) {
  const long long y = static_cast<long long>(date.year) - (date.month <= 2 ? 1 : 0);
  // Division truncates toward zero, so negative years are shifted first to round down: y = -1
  // gives -400 / 400 = era -1, not 0.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long year_of_era = y - era * 400;
  const long long month_from_march = (date.month + 9) % 12;
  // Yields the days before each month counted from March: April (1) gives 155 / 5 = 31, May (2)
  // gives 308 / 5 = 61.
  const long long day_of_year = (153 * month_from_march + 2) / 5 + date.day - 1;
  const long long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

CivilDate date_of_days(long long days) {
  const long long z = days + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long day_of_era = z - era * 146097;
  // The corrections take out leap days before dividing, so the era's last day, 146096, gives
  // 145999 / 365 = year 399, not 400.
  const long long year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const long long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const long long month_from_march = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
  const int month = static_cast<int>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
  const long long year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return CivilDate{static_cast<int>(year), month, day};
}

int weekday_of(const CivilDate& date) {
  const long long from_thursday = (days_since_epoch(date) + 4) % 7;  // 1970-01-01 was a Thursday
  // The remainder is negative for dates far enough before 1970: day -5 leaves -1, which becomes 6,
  // a Saturday.
  return static_cast<int>(from_thursday < 0 ? from_thursday + 7 : from_thursday);
}

int day_of_year(const CivilDate& date) {
  return static_cast<int>(days_since_epoch(date) - days_since_epoch({date.year, 1, 1}));
}

std::string iso_text(const CivilDate& date) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.year, date.month, date.day);
  return buffer;
}

CivilDate civil_date_of(const std::tm& when) { return CivilDate{when.tm_year + 1900, when.tm_mon + 1, when.tm_mday}; }

std::string iso_date(const std::tm& when) { return iso_text(civil_date_of(when)); }

}  // namespace torvane
