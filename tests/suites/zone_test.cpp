// The time of day the clock shows with each option, in the zones users
// have: a fixed two hours ahead of UTC by default, UTC, and the local time
// with its offsets of half and quarter hours and its daylight saving
// changes. The faked clock is given as seconds since the epoch, since
// libfaketime reads a date as text in the zone of TZ.
#include "harness/golden.h"
#include "harness/tools.h"

#include <gtest/gtest.h>

#define NEED_FAKETIME()                                                                            \
    NEED(havefaketime(), "libfaketime is not installed (scripts/deps installs it)")

// Starts the clock with an option (or none), in a zone, its clock starting
// at an instant given in seconds since the epoch.
static void startat(terminal &t, const char *option, const std::string &tz, long long epoch) {
    std::vector<std::string> argv = {BCDCLOCK_EXE};
    if (*option)
        argv.push_back(option);
    start(t, argv, fakedenv({"TZ=" + tz, "FAKETIME_FMT=%s", "FAKETIME=@" + std::to_string(epoch)}));
}

TEST(Zone, EachOptionShowsItsTimeOfDay) {
    NEED_FAKETIME();
    const long long at = 1797761109; // 2026-12-20 10:05:09 UTC
    const struct {
        const char *option, *tz, *shown, *next;
    } cases[] = {
        {"", "Asia/Tokyo", "12:5:9", "12:5:10"}, // TZ changes nothing without --local
        {"--utc", "Asia/Tokyo", "10:5:9", "10:5:10"},
        {"-u", "America/Los_Angeles", "10:5:9", "10:5:10"},
        {"--local", "Asia/Tokyo", "19:5:9", "19:5:10"},
        {"--local", "Asia/Kolkata", "15:35:9", "15:35:10"},      // +5:30
        {"-l", "Asia/Kathmandu", "15:50:9", "15:50:10"},         // +5:45
        {"--local", "America/St_Johns", "6:35:9", "6:35:10"},    // -3:30 in winter
        {"--local", "Australia/Lord_Howe", "21:5:9", "21:5:10"}, // +11 in its summer
        {"--local", "Pacific/Chatham", "23:50:9", "23:50:10"},   // +13:45, past midnight
        {"--local", "Nowhere/Atlantis", "10:5:9", "10:5:10"},    // no such zone: UTC, as date
    };
    for (auto c : cases) {
        SCOPED_TRACE(std::string(c.option) + " in " + c.tz);
        terminal t;
        snapshot blank = snap(t);
        startat(t, c.option, c.tz, at);
        ASSERT_TRUE(nextframe(t, 5000)) << "no complete frame";
        std::string shown = readout(t);
        EXPECT_EQ(compareshown(t, shown == c.next ? c.next : c.shown, blank), "");
    }
}

// Both changes of one year in Berlin, every second from two before the
// change to one after it, each drawn once and in order, at the very second
// the offset changes.
TEST(Zone, LocalTimeFollowsDaylightSavingAtTheSecondItChanges) {
    NEED_FAKETIME();
    const struct {
        long long from;
        const char *seconds[4];
    } cases[] = {
        {1806195598, {"1:59:58", "1:59:59", "3:0:0", "3:0:1"}}, // 2027-03-28 00:59:58 UTC
        {1824944398, {"2:59:58", "2:59:59", "2:0:0", "2:0:1"}}, // 2027-10-31 00:59:58 UTC
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.seconds[0]);
        terminal t;
        snapshot blank = snap(t);
        startat(t, "--local", "Europe/Berlin", c.from);
        for (const char *second : c.seconds) {
            ASSERT_TRUE(nextframe(t, 3000)) << "before " << second;
            EXPECT_EQ(compareshown(t, second, blank), "");
        }
    }
}

// A zone that counts leap seconds shows the one at the end of 2016 as
// 23:59:60, lamps and readout alike, between the seconds around it; on
// the big dial at 80x25 (size 2) too.
TEST(Zone, LeapSecondShowsSixtyOnTheLampsAsInTheReadout) {
    NEED_FAKETIME();
    NEED(exists("/usr/share/zoneinfo/right/UTC"), "needs the right/ zones of tzdata");
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "-bl" : "--local");
        terminal t;
        snapshot blank = snap(t);
        // 2016-12-31 23:59:59 UTC, leap seconds counted
        startat(t, big ? "-bl" : "--local", "right/UTC", 1483228825);
        t.k = big ? 2 : 1;
        t.dy = big ? -2 : 0;
        for (const char *second : {"23:59:59", "23:59:60", "0:0:0"}) {
            ASSERT_TRUE(nextframe(t, 3000)) << "before " << second;
            EXPECT_EQ(comparegolden(t, goldenfor(second), blank), "") << "at " << second;
        }
    }
}
