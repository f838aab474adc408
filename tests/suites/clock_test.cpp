#include "clock/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

TEST(Clock, ShownHourIsTwoHoursOnAndWrapsAtMidnight) {
    const int cases[][2] = {{0, 2}, {1, 3}, {12, 14}, {21, 23}, {22, 0}, {23, 1}};
    for (auto [utc, shown] : cases)
        EXPECT_EQ(shownhour(utc), shown) << "UTC hour " << utc;
}

// What warunek holds as the program starts, before anything is drawn.
static const int warunekatstart = warunek;

// The clock's first reading is drawn whatever its second.
TEST(Clock, FirstReadingAlwaysCountsAsNewSecond) {
    for (int s = 0; s < 60; ++s) {
        warunek = warunekatstart;
        sekunda = s;
        EXPECT_TRUE(newsecond()) << "second " << s;
        EXPECT_EQ(warunek, s);
    }
}

TEST(Clock, NewSecondComparesOnlyTheSeconds) {
    warunek = 100;
    godzina = 14, minuta = 34, sekunda = 56;
    ASSERT_TRUE(newsecond());
    EXPECT_FALSE(newsecond()) << "same reading again";

    minuta = 35; // clock set forward by exactly one minute
    godzina = 15;
    EXPECT_FALSE(newsecond());
    EXPECT_EQ(warunek, 56);

    sekunda = 57;
    EXPECT_TRUE(newsecond());
    sekunda = 12; // clock set backwards
    EXPECT_TRUE(newsecond());
    EXPECT_EQ(warunek, 12);
}

TEST(Clock, WaitEndsAtTheNextWholeSecond) {
    const int cases[][2] = {
        {0, 1000000},
        {1, 999999},
        {250000, 750000},
        {999999, 1},
        // a reading outside one second never sleeps longer than a second
        {-5, 1000000},
        {1000000, 1000000},
        {2000000000, 1000000},
    };
    for (auto [micros, wait] : cases)
        EXPECT_EQ(untilnextsecond(micros), wait) << "sub-second part " << micros;
}

// Each zone's reading against the C library's own conversion of the same
// second; the local one in a zone half an hour off UTC.
TEST(Clock, ReadClockTakesTheTimeOfDayOfItsZone) {
    setenv("TZ", "Asia/Kolkata", 1);
    const struct {
        zone z;
        const char *name;
    } zones[] = {{twohoursahead, "UTC + 2 h"}, {utc, "UTC"}, {local, "local"}};
    for (auto [z, name] : zones) {
        SCOPED_TRACE(name);
        setzone(z);
        // Retried until the reading does not straddle a change of second.
        bool read = false;
        for (int attempt = 0; attempt < 5 && !read; ++attempt) {
            std::time_t before = std::time(nullptr);
            readclock();
            if (std::time(nullptr) != before)
                continue;
            read = true;
            std::tm want{};
            if (z == local)
                localtime_r(&before, &want);
            else
                gmtime_r(&before, &want);
            EXPECT_EQ(godzina, z == twohoursahead ? (want.tm_hour + 2) % 24 : want.tm_hour);
            EXPECT_EQ(minuta, want.tm_min);
            EXPECT_EQ(sekunda, want.tm_sec);
            EXPECT_GE(mikrosekunda, 0);
            EXPECT_LT(mikrosekunda, 1000000);
        }
        EXPECT_TRUE(read) << "clock kept changing second";
    }
    setzone(twohoursahead);
    unsetenv("TZ");
}
