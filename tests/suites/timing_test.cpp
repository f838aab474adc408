// The clock's timing: each refresh at the start of its second, every
// second shown once and in order, the system clock followed when it is set,
// the current second right after a stalled terminal resumes. Their margins
// are tight for a busy machine, so ctest runs each of them alone.
#include "harness/screen.h"
#include "harness/shown.h"
#include "harness/tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <time.h>

// The clock's promise beside exactness: each refresh reaches the terminal
// at the start of its second of the system clock, and shows that second.
// The margin is wide; make bench measures how soon.
TEST(Timing, EveryRefreshComesAtTheStartOfItsSecond) {
    terminal t;
    start(t, {BCDCLOCK_EXE});
    ASSERT_TRUE(nextframe(t, 5000)); // the first frame comes at start, at any moment
    std::vector<std::string> faults;
    int frames = watchframes(t, 4500, [&] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        long ms = now.tv_nsec / 1000000;
        std::string shown = readout(t);
        if (ms > 200 || secondsofday(shown) != (now.tv_sec + 2 * 3600) % 86400)
            faults.push_back(shown + " reached the terminal " + std::to_string(ms) +
                             " ms into the second of " + std::to_string(now.tv_sec % 60));
        return true;
    });
    EXPECT_GE(frames, 4) << "a refresh every second";
    EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
}

TEST(Timing, EverySecondOfMidnightShownOnceAndInOrder) {
    NEED(havefaketime(), "libfaketime is not installed (scripts/deps installs it)");
    terminal t;
    // Twenty times real speed: about 230 shown seconds in 11.5 s, across
    // the shown midnight.
    start(t, {BCDCLOCK_EXE}, fakedenv({"FAKETIME=@2026-12-20 21:58:00 x20"}));
    std::vector<std::string> shown;
    std::string fault;
    const int last = secondsofday("0:1:50");
    watchframes(t, 20000, [&] {
        shown.push_back(readout(t));
        if (fault.empty())
            fault = framefault(t);
        return secondsofday(shown.back()) != last;
    });
    EXPECT_EQ(fault, "");
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown.front() == "23:58:0" || shown.front() == "23:58:1") << shown.front();
    EXPECT_EQ(shown.back(), "0:1:50");
    for (size_t i = 1; i < shown.size(); ++i)
        ASSERT_EQ(secondsofday(shown[i]), (secondsofday(shown[i - 1]) + 1) % 86400)
            << shown[i - 1] << " is followed by " << shown[i];
}

TEST(Timing, FollowsTheSystemClockWhenItIsSet) {
    NEED(havefaketime(), "libfaketime is not installed (scripts/deps installs it)");
    std::string offsetfile = scratch("offset");
    auto setoffset = [&](const char *offset) { std::ofstream(offsetfile) << offset << "\n"; };
    setoffset("+0");
    terminal t;
    start(t, {BCDCLOCK_EXE},
          fakedenv({"FAKETIME_TIMESTAMP_FILE=" + offsetfile, "FAKETIME_NO_CACHE=1"}));
    ASSERT_TRUE(nextframe(t, 5000));
    EXPECT_LE(secondsoff(readout(t)), 1) << readout(t);

    const struct {
        const char *offset;
        int seconds;
    } steps[] = {{"-3600", -3600}, {"-3540", -3540}}; // back an hour, then on a minute
    for (auto step : steps) {
        setoffset(step.offset);
        int frames = 0;
        bool followed = false;
        watchframes(t, 1500, [&] {
            ++frames;
            followed = secondsoff(readout(t), step.seconds) <= 1;
            return !followed;
        });
        EXPECT_TRUE(followed) << "clock set by " << step.offset << " still shows " << readout(t);
        EXPECT_LE(frames, 2);
    }
    std::remove(offsetfile.c_str());
}

TEST(Timing, ShowsTheCurrentTimeRightAfterAStalledTerminalResumes) {
    for (bool nonblocking : {false, true}) {
        SCOPED_TRACE(nonblocking ? "non-blocking terminal" : "blocking terminal");
        terminal t;
        t.nonblocking = nonblocking;
        start(t, {BCDCLOCK_EXE});
        ASSERT_TRUE(nextframe(t, 5000));
        typekeys(t, "\x13"); // Ctrl+S: the terminal stops taking output
        pump(t, 100);
        double cpufrom = runseconds(t.pid);
        EXPECT_EQ(watchframes(t, 3000, [] { return true; }), 0) << "output did not stop";
        // The clock waits for the terminal, rather than try again and again.
        EXPECT_LT(runseconds(t.pid) - cpufrom, 0.15) << "CPU seconds during a 3 s stall";
        typekeys(t, "\x11"); // Ctrl+Q
        // The write held up since the stop carries a second that is two or
        // more seconds old; the current one must follow at once, not after
        // a wait, and then a refresh every second again.
        pump(t, 300);
        EXPECT_LE(secondsoff(readout(t)), 1) << "shows " << readout(t) << " right after resuming";
        EXPECT_EQ(framefault(t), "");
        std::string fault;
        int frames = watchframes(t, 2500, [&] {
            if (fault.empty() && secondsoff(readout(t)) > 1)
                fault = "shows " + readout(t);
            return true;
        });
        EXPECT_GE(frames, 2) << "no refresh every second after resuming";
        EXPECT_EQ(fault, "");
    }
}

// The system clock's time, in UTC, as libfaketime reads a date.
static std::string utcdate(time_t when) {
    tm parts{};
    gmtime_r(&when, &parts);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// Every second of a day on the big dial at 80x25 (size 2), read from its
// lamps, the cells of each lamp alike: 36 clocks side by side, each a
// hundred times as fast through its own 40 minutes of the shown day, from
// two seconds before them. Every frame's lamps show its readout's time,
// laid out as the clock lays it out. A second that a clock skipped (a wake
// late by more than a hundredth of a second on a busy machine) is then
// shown by a clock standing still at it.
TEST(Timing, EverySecondOfADayOnTheBigDialReadFromItsLamps) {
    NEED(havefaketime(), "libfaketime is not installed (scripts/deps installs it)");
    const time_t day = 1797724800; // 2026-12-20 00:00:00 UTC; shown from 2 in the morning
    const int parts = 36, span = 86400 / parts;
    std::vector<std::unique_ptr<terminal>> clocks;
    for (int part = 0; part < parts; ++part) {
        clocks.push_back(std::make_unique<terminal>(25, 80));
        terminal &t = *clocks.back();
        t.k = 2;
        t.dy = -2;
        time_t from = day + part * span - 2 * 3600 - 2;
        start(t, {BCDCLOCK_EXE, "--big"}, fakedenv({"FAKETIME=@" + utcdate(from) + " x100"}));
    }
    std::vector<char> shown(86400);
    std::vector<bool> through(parts);
    std::string fault;
    for (long long end = nowms() + 48000;
         nowms() < end && std::count(through.begin(), through.end(), true) < parts;)
        for (int part = 0; part < parts; ++part) {
            terminal &t = *clocks[static_cast<size_t>(part)];
            if (through[static_cast<size_t>(part)])
                continue;
            watchframes(t, 2, [&] {
                std::string wrong = framefault(t);
                int second = secondsofday(readout(t));
                if (fault.empty() && !wrong.empty())
                    fault = wrong;
                if (wrong.empty() && second >= 0)
                    shown[static_cast<size_t>(second)] = 1;
                int into = (second - part * span + 86400) % 86400;
                through[static_cast<size_t>(part)] = into >= span - 1 && into < span + 100;
                return !through[static_cast<size_t>(part)];
            });
        }
    clocks.clear();
    EXPECT_EQ(fault, "");
    EXPECT_EQ(std::count(through.begin(), through.end(), true), parts)
        << "parts shown to their end";
    std::vector<int> missed;
    for (int second = 0; second < 86400; ++second)
        if (!shown[static_cast<size_t>(second)])
            missed.push_back(second);
    ASSERT_LT(missed.size(), 100u) << "seconds never shown, from " << missed.front();
    for (int second : missed) {
        terminal t(25, 80);
        t.k = 2;
        t.dy = -2;
        start(t, {BCDCLOCK_EXE, "--big"},
              fakedenv({"FAKETIME=" + utcdate(day + second - 2 * 3600)}));
        ASSERT_TRUE(nextframe(t, 5000)) << "at " << second;
        EXPECT_EQ(framefault(t), "") << "at " << second;
        EXPECT_EQ(secondsofday(readout(t)), second);
    }
}
