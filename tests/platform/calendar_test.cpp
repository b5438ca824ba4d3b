#include <gtest/gtest.h>

#include "platform/calendar.h"

namespace torvane {
namespace {

TEST(Calendar, DayCountsAtLeapDaysCenturiesAndEras) {
  struct Case {
    CivilDate date;
    long long days;
  } cases[] = {
      // clang-format off
      {{1970, 1, 1}, 0},
      {{1969, 12, 31}, -1},
      {{2000, 2, 29}, 11016},  // a leap century
      {{2000, 3, 1}, 11017},
      {{1900, 2, 28}, -25509},  // 1900 has no leap day: 1 March follows
      {{1900, 3, 1}, -25508},
      {{2024, 2, 29}, 19782},
      {{2100, 3, 1}, 47541},
      {{1600, 1, 1}, -135140},  // start of a 400-year era
      {{1, 1, 1}, -719162},
      {{0, 3, 1}, -719468},  // the March that starts the count's own era
      {{-1, 12, 31}, -719529},
      // clang-format on
  };
  for (const auto& c : cases) {
    const std::string shown = iso_text(c.date);
    EXPECT_EQ(days_since_epoch(c.date), c.days) << shown;
    EXPECT_EQ(date_of_days(c.days), c.date) << shown;
  }
}

TEST(Calendar, EveryDayRoundTripsAndFollowsTheDayBefore) {
  // Four centuries around the epoch: each count gives a real date, one day after the previous one.
  CivilDate previous = date_of_days(-73050 - 1);
  for (long long days = -73050; days <= 73050; ++days) {
    const CivilDate date = date_of_days(days);
    ASSERT_TRUE(is_real_date(date.year, date.month, date.day)) << days;
    ASSERT_EQ(days_since_epoch(date), days) << iso_text(date);
    ASSERT_LT(previous, date) << iso_text(date);
    previous = date;
  }
}

TEST(Calendar, MonthLengthsAndRealDates) {
  struct Case {
    int year, month, day;
    bool real;
  } cases[] = {
      {2024, 2, 29, true},  {2023, 2, 29, false}, {1900, 2, 29, false}, {2000, 2, 29, true},
      {2026, 4, 30, true},  {2026, 4, 31, false}, {2026, 12, 31, true}, {2026, 1, 0, false},
      {2026, 0, 10, false}, {2026, 13, 1, false}, {0, 2, 29, true},  // year 0 is a leap year
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_real_date(c.year, c.month, c.day), c.real) << c.year << "-" << c.month << "-" << c.day;
  EXPECT_EQ(days_in_month(2100, 2), 28);
  EXPECT_EQ(days_in_month(2400, 2), 29);
  EXPECT_EQ(days_in_month(2026, 9), 30);
}

TEST(Calendar, DayPastTheMonthEndCountsOn) {
  // The reporting window counts back by subtracting days, which may pass through such dates.
  EXPECT_EQ(days_since_epoch({2026, 3, 0}), days_since_epoch({2026, 2, 28}));
  EXPECT_EQ(days_since_epoch({2024, 2, 30}), days_since_epoch({2024, 3, 1}));
}

TEST(Calendar, WeekdayAndDayOfTheYearAsBrokenDownTimesCountThem) {
  struct Case {
    CivilDate date;
    int weekday, day_of_year;
  } cases[] = {
      // clang-format off
      {{1970, 1, 1},   4, 0},
      {{1969, 12, 31}, 3, 364},
      {{2000, 2, 29},  2, 59},
      {{2000, 12, 31}, 0, 365},
      {{2026, 3, 31},  2, 89},
      {{2100, 3, 1},   1, 59},
      {{1900, 1, 1},   1, 0},
      {{1, 1, 1},      1, 0},
      {{2026, 2, 30},  1, 60},  // past the month's end: counted on, as a normalised broken-down time would be
      // clang-format on
  };
  for (const auto& c : cases) {
    EXPECT_EQ(weekday_of(c.date), c.weekday) << iso_text(c.date);
    EXPECT_EQ(day_of_year(c.date), c.day_of_year) << iso_text(c.date);
  }
}

TEST(Calendar, IsoFormsOfDatesAndBrokenDownTimes) {
  EXPECT_EQ(iso_text({2026, 3, 5}), "2026-03-05");
  EXPECT_EQ(iso_text({987, 12, 1}), "0987-12-01");
  std::tm when{};
  when.tm_year = 2024 - 1900;
  when.tm_mon = 1;
  when.tm_mday = 29;
  when.tm_hour = 23;
  EXPECT_EQ(civil_date_of(when), (CivilDate{2024, 2, 29}));
  EXPECT_EQ(iso_date(when), "2024-02-29");
}

}  // namespace
}  // namespace torvane
