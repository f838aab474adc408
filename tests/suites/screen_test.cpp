// The built clock in a pseudo-terminal under a faked clock, read back by a
// terminal emulator and compared with golden screens.
#include "harness/dial.h"
#include "harness/golden.h"
#include "harness/shown.h"
#include "harness/tools.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define START_FAKED(t, when, ...)                                                                  \
    NEED(startfaked(t, when __VA_OPT__(, ) __VA_ARGS__),                                           \
         "libfaketime is not installed (scripts/deps installs it)")

// Compares the first complete frame with the golden screen of the second it
// shows, which must be the instant the clock started at or the next one
// (the faked clock runs on).
static void expectfirstframe(terminal &t, const std::string &instant, const std::string &next,
                             const snapshot &before) {
    ASSERT_TRUE(nextframe(t, 5000)) << "no complete frame";
    std::string shown = readout(t);
    ASSERT_TRUE(shown == instant || shown == next) << "readout shows " << shown;
    EXPECT_EQ(comparegolden(t, goldenfor(shown), before), "") << "at " << shown;
    int x, y;
    cursorat(t, &x, &y);
    EXPECT_EQ(x, cursorafterx);
    EXPECT_EQ(y, cursoraftery);
}

TEST(Screen, MatchesGoldenScreens) {
    const struct {
        const char *faketime, *instant, *next;
    } cases[] = {
        // one-digit minutes and seconds: readout blanks, units only
        {"@2026-12-20 10:05:09", "12:5:9", "12:5:10"},
        // one-digit values whose digit would light tens lamps if read as tens
        {"@2026-12-20 00:03:05", "2:3:5", "2:3:6"},
        // a clock standing at a second 0: the very first pass draws, whatever
        // the second
        {"2026-12-20 22:00:00", "0:0:0", "0:0:0"},
        // With those, each lamp is lit at one of these instants and dark at
        // another, and no two lamps are lit at the same ones: a lamp drawn
        // in another's cell shows. Standing clocks, so that the first frame
        // is of the instant itself.
        {"2026-12-20 16:59:25", "18:59:25", "18:59:25"},
        {"2026-12-20 06:33:51", "8:33:51", "8:33:51"},
        {"2026-12-20 03:52:29", "5:52:29", "5:52:29"},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.faketime);
        terminal t;
        START_FAKED(t, c.faketime);
        snapshot blank = snap(t);
        expectfirstframe(t, c.instant, c.next, blank);
    }
}

// On a terminal in a light scheme the dial is one black rectangle: every
// one of the box's 338 cells on black, in its fixed place and centred,
// and every cell outside it in the terminal's own colours.
TEST(Screen, TheWholeBoxIsOnBlackOnALightTerminal) {
    NEED(havefaketime(), "libfaketime is not installed (scripts/deps installs it)");
    const struct {
        const char *option;
        int dx, dy;
    } cases[] = {{"", 0, 0}, {"--center", 10, 3}};
    for (auto c : cases) {
        SCOPED_TRACE(*c.option ? c.option : "in its fixed place");
        terminal t;
        t.defaultblackonwhite = true;
        feed(t, "\x1b[5;1Hbefore the clock, across the dial's rows");
        snapshot before = snap(t);
        std::vector<std::string> argv = {BCDCLOCK_EXE};
        if (*c.option)
            argv.push_back(c.option);
        start(t, argv, fakedenv({"FAKETIME=2026-12-20 10:05:09"}));
        t.dx = c.dx;
        t.dy = c.dy;
        ASSERT_TRUE(nextframe(t, 5000));
        int onblack = 0;
        for (int y = boxtop; y <= boxbottom; ++y)
            for (int x = boxleft; x <= boxright; ++x)
                onblack += cellat(t, x + t.dx, y + t.dy).bg == 0;
        EXPECT_EQ(onblack, boxcols * boxrows) << "cells of the box on black";
        EXPECT_EQ(comparegolden(t, goldenfor("12:5:9"), before), "");
    }
}

TEST(Screen, MidnightTurnsEveryLampOffAndBlanksTheSecondCells) {
    terminal t;
    START_FAKED(t, "@2026-12-20 21:59:58");
    snapshot blank = snap(t);
    bool sawlast = false, sawmidnight = false;
    for (int frames = 0; frames < 6 && !sawmidnight; ++frames) {
        ASSERT_TRUE(nextframe(t, 3000));
        std::string shown = readout(t);
        if (shown == "23:59:59") {
            sawlast = true;
            EXPECT_EQ(comparegolden(t, goldenfor(shown), blank), "");
        } else if (shown == "0:0:0") {
            sawmidnight = true;
            EXPECT_EQ(comparegolden(t, goldenfor(shown), blank), "");
        }
    }
    EXPECT_TRUE(sawlast);
    EXPECT_TRUE(sawmidnight);
}

TEST(Screen, TextAlreadyOnTheTerminalStaysOutsideTheDial) {
    terminal t;
    std::string row(80, 'x');
    feed(t, "\x1b[1;1Hbefore the clock\x1b[6;1H" + row + "\x1b[16;1H" + row + "\x1b[4;1H" + row +
                "\x1b[20;5Hleft alone");
    snapshot before = snap(t);
    START_FAKED(t, "@2026-12-20 10:05:09");
    expectfirstframe(t, "12:5:9", "12:5:10", before);
}

TEST(Screen, KeysChangeNothing) {
    terminal t;
    // Echo is the terminal driver's, not the clock's: off, so that only
    // the clock's own output reaches the screen.
    START_FAKED(t, "@2026-12-20 10:05:08", false);
    snapshot blank = snap(t);
    ASSERT_TRUE(nextframe(t, 5000));
    typekeys(t, "q x\r\n\x1b[A\x1b\x04\x1b[2J");
    for (int frames = 0; frames < 3 && readout(t) != "12:5:10"; ++frames)
        ASSERT_TRUE(nextframe(t, 3000));
    ASSERT_EQ(readout(t), "12:5:10");
    EXPECT_EQ(comparegolden(t, goldenfor("12:5:10"), blank), "");
    EXPECT_GT(t.pid, 0);
    EXPECT_EQ(waitpid(t.pid, nullptr, WNOHANG), 0) << "the clock has ended";
}

TEST(Screen, RunsIdleAndEndsOnCtrlC) {
    terminal t;
    start(t, {BCDCLOCK_EXE});
    int frames = 0;
    for (int i = 0; i < 4; ++i)
        frames += nextframe(t, 1500);
    ASSERT_FALSE(t.ended) << "the clock " << howended(t);
    EXPECT_GE(frames, 3) << "the clock should redraw every second";
    typekeys(t, "\x03");
    pump(t, 300);
    int status = 0;
    rusage use = stop(t, SIGKILL, &status);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << waitstatus(status);
    EXPECT_LT(cpuseconds(use), 0.3) << "CPU seconds over about four seconds of running";
}

TEST(Screen, TheTerminalKeepsItsOwnColoursAfterTheClockEnds) {
    const struct {
        const char *how;
        int sig; // sent by the test, or 0 for Ctrl+C typed
    } cases[] = {{"Ctrl+C", 0}, {"SIGTERM", SIGTERM}};
    for (auto c : cases) {
        SCOPED_TRACE(c.how);
        terminal t;
        START_FAKED(t, "@2026-12-20 10:05:09");
        snapshot blank = snap(t);
        ASSERT_TRUE(nextframe(t, 5000));
        std::string shown = readout(t);
        EXPECT_EQ(comparegolden(t, goldenfor(shown), blank), "") << "at " << shown;
        if (c.sig)
            kill(t.pid, c.sig);
        else
            typekeys(t, "\x03");
        int status = 0;
        stop(t, 0, &status);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == (c.sig ? c.sig : SIGINT))
            << waitstatus(status);
        writeasother(t, "\x1b[20;1H$ prompt"); // the shell's prompt
        pump(t, 200);
        EXPECT_EQ(textat(t, 1, 20, 8), "$ prompt");
        for (int x = 1; x <= 8; ++x)
            EXPECT_EQ(cellat(t, x, 20), (cell{textat(t, x, 20, 1), -1, -1})) << "column " << x;
    }
}
