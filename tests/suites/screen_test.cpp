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

// In a window as tall as the dial, where the cursor stands on the last
// row and a line end echoed there would scroll the dial up; the terminal
// set to echo line ends even without its echo (stty echonl).
TEST(Screen, KeysChangeNothing) {
    NEED(havefaketime(), "libfaketime is not installed (scripts/deps installs it)");
    terminal t(16, 80);
    // Echo is the terminal driver's, not the clock's: off, so that only
    // the clock's own output reaches the screen.
    start(t, {"sh", "-c", "stty echonl; exec \"$0\"", BCDCLOCK_EXE},
          fakedenv({"FAKETIME=@2026-12-20 10:05:08"}), false);
    snapshot blank = snap(t);
    ASSERT_TRUE(nextframe(t, 5000));
    typekeys(t, "q x\r\n\x1b[A\x1b\x04\x1b[2J\r\r");
    for (int frames = 0; frames < 3 && readout(t) != "12:5:10"; ++frames)
        ASSERT_TRUE(nextframe(t, 3000));
    ASSERT_EQ(readout(t), "12:5:10");
    EXPECT_EQ(comparegolden(t, goldenfor("12:5:10"), blank), "");
    EXPECT_EQ(waitpid(t.pid, nullptr, WNOHANG), 0) << "the clock has ended";
}

// The clock and the screensaver sleep between their seconds (the wait is
// no busy loop) and end on their key: Ctrl+C by SIGINT, any key for the
// screensaver with status 0.
TEST(Screen, RunsIdleAndEndsOnItsKey) {
    const struct {
        const char *option, *key;
        bool bysigint;
    } cases[] = {{nullptr, "\x03", true}, {"--screensaver", " ", false}};
    for (auto c : cases) {
        SCOPED_TRACE(c.option ? c.option : "the clock");
        terminal t;
        std::vector<std::string> argv = {BCDCLOCK_EXE};
        if (c.option)
            argv.push_back(c.option);
        start(t, argv);
        ASSERT_TRUE(nextframe(t, 5000));
        double from = runseconds(t.pid);
        int frames = 0;
        for (int i = 0; i < 3; ++i)
            frames += nextframe(t, 1500);
        ASSERT_FALSE(t.ended) << "the clock " << howended(t);
        EXPECT_GE(frames, 2) << "the clock should redraw every second";
        EXPECT_LT(runseconds(t.pid) - from, 0.2) << "CPU seconds over about three seconds";
        typekeys(t, c.key);
        int status = 0;
        ASSERT_TRUE(endswithin(t.pid, 2000, &status)) << "its key did not end it";
        t.pid = -1;
        if (c.bysigint)
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << waitstatus(status);
        else
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << waitstatus(status);
    }
}

// Where the cursor stands in each mode, and the colours it leaves, on a
// terminal without an alternate screen, as the Linux console is. The
// corner clock's cursor stands visible after the readout, and when the
// clock ends at the start of the line below it, that line cleared, so
// that what comes next (the shell's prompt, make's words) has a clean
// line of its own. A centred or wandering dial owns the window: its
// cursor is hidden at the start of the last row while it runs (see Tmux
// for what that does to a shrink); ended, the cursor is shown on the first column of
// the line below the dial's box, blank to the bottom, so that the shell's
// prompt comes after the dial. Each ending (SIGTERM, Ctrl+C) ends the
// clock by its signal, and the shell's prompt written there comes in the
// terminal's own colours.
TEST(Screen, TheCursorAndTheColoursAfterEachEndingOfEachMode) {
    NEED(havefaketime(), "libfaketime is not installed (scripts/deps installs it)");
    const struct {
        const char *option;
        bool placed;
        int sig; // the ending: a signal, or 0 for Ctrl+C typed
    } cases[] = {
        {nullptr, false, SIGTERM}, {nullptr, false, 0},         {"--center", true, SIGTERM},
        {"--center", true, 0},     {"--wander", true, SIGTERM}, {"--wander", true, 0},
    };
    for (auto c : cases) {
        SCOPED_TRACE(std::string(c.option ? c.option : "in its corner") +
                     (c.sig ? ", SIGTERM" : ", Ctrl+C"));
        terminal t;
        t.noaltscreen = true;
        feed(t, "\x1b[17;1Hthe line below the readout");
        std::vector<std::string> argv = {BCDCLOCK_EXE};
        if (c.option)
            argv.push_back(c.option);
        start(t, argv, fakedenv({"FAKETIME=2026-12-20 10:05:09"}));
        ASSERT_TRUE(nextframe(t, 5000));
        int x, y;
        cursorat(t, &x, &y);
        int want = c.placed ? 100 + t.rows : cursorafterx * 100 + cursoraftery;
        EXPECT_EQ(x * 100 + y, want) << "the cursor at " << x << "," << y;
        EXPECT_EQ(t.cursorvisible, !c.placed) << "the cursor shown while the clock runs";
        if (c.sig)
            kill(t.pid, c.sig);
        else
            typekeys(t, "\x03");
        int status = 0;
        stop(t, 0, &status);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == (c.sig ? c.sig : SIGINT))
            << waitstatus(status);
        pump(t, 200);
        EXPECT_TRUE(t.cursorvisible) << "the cursor after the clock";
        cursorat(t, &x, &y);
        EXPECT_EQ(x, 1);
        if (c.placed) {
            EXPECT_NE(textat(t, 1, y - 1, 80).find("  :  "), std::string::npos)
                << "the row above the cursor (" << y << ") is not the readout's";
            for (int row = y; row <= 25; ++row)
                EXPECT_EQ(textat(t, 1, row, 80), std::string(80, ' ')) << "row " << row;
        } else {
            EXPECT_EQ(y, cursoraftery + 1) << "the cursor's row after the clock";
            EXPECT_EQ(textat(t, 1, y, 80), std::string(80, ' ')) << "the cursor's row";
        }
        writeasother(t, "$ prompt"); // the shell's prompt
        pump(t, 200);
        EXPECT_EQ(textat(t, 1, y, 8), "$ prompt");
        for (int col = 1; col <= 8; ++col)
            EXPECT_EQ(cellat(t, col, y), (cell{textat(t, col, y, 1), -1, -1})) << "column " << col;
    }
}

// Output stopped with Ctrl+S (as a stalled link or emulator stops it) in
// each mode, a screensaver's first frame held by a terminal that reads
// nothing: SIGTERM ends the clock within a second all the same, by
// SIGTERM, though nothing it writes to give the terminal back can go out;
// a SIGHUP that comes while it gives back waits, so that it is given back
// once. So too for a clock started with SIGALRM ignored.
TEST(Screen, AnEndingNeverWaitsOnATerminalThatTakesNoOutput) {
    const struct {
        std::vector<std::string> options;
        bool saver, alarmignored;
    } modes[] = {{{}, false, false},
                 {{"--center"}, false, false},
                 {{"--wander"}, false, false},
                 {{"--big"}, false, false},
                 {{"--screensaver", "--big"}, true, false},
                 {{"--screensaver", "--big"}, true, true}};
    for (const auto &m : modes) {
        SCOPED_TRACE((m.options.empty() ? "in its corner" : m.options.back()) +
                     (m.alarmignored ? " SIGALRM ignored" : ""));
        terminal t(m.saver ? 70 : 25, m.saver ? 240 : 80);
        std::vector<std::string> argv = {BCDCLOCK_EXE};
        if (m.alarmignored)
            argv = {"/bin/sh", "-c", "trap '' ALRM; exec \"$0\" \"$@\"", BCDCLOCK_EXE};
        argv.insert(argv.end(), m.options.begin(), m.options.end());
        start(t, argv);
        if (m.saver) {
            usleep(500000); // its whole first frame held: nothing is read
        } else {
            ASSERT_TRUE(nextframe(t, 5000));
            typekeys(t, "\x13");
            usleep(50000);
        }
        long long from = nowms();
        kill(t.pid, SIGTERM);
        usleep(100000);
        kill(t.pid, SIGHUP);
        int status = 0;
        bool ended = endswithin(t.pid, 1000, &status);
        EXPECT_TRUE(ended) << "still running " << nowms() - from << " ms after SIGTERM";
        if (!ended) {
            stop(t, SIGKILL);
            continue;
        }
        t.pid = -1;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << waitstatus(status);
    }
}

// Ctrl+C while the big dial's first frame, some 150 kB in a 1000x400
// terminal, is still on its way (the terminal reads it slowly): the frame
// ends where it stands, with no character cut, and the terminal is left
// in its own colours; the dial stands at its largest size, 16.
TEST(Screen, AnEndingInTheMiddleOfAFrameLeavesWholeCharactersAndOwnColours) {
    terminal t(400, 1000);
    start(t, {BCDCLOCK_EXE, "--big"});
    std::string out;
    char buf[4096];
    for (long long end = nowms() + 5000; out.size() < 8192 && nowms() < end;)
        out.append(buf, takeoutput(t, 100, buf));
    ASSERT_GE(out.size(), 8192u) << "the first frame did not begin";
    typekeys(t, "\x03");
    for (long long end = nowms() + 5000; !t.ended && nowms() < end;)
        out.append(buf, takeoutput(t, 100, buf));
    ASSERT_TRUE(t.ended) << "Ctrl+C did not end the clock";
    EXPECT_TRUE(WIFSIGNALED(t.status) && WTERMSIG(t.status) == SIGINT) << waitstatus(t.status);
    // Every character whole: each lead byte followed by as many
    // continuation bytes as it announces.
    size_t cut = std::string::npos;
    for (size_t i = 0; i < out.size() && cut == std::string::npos;) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        size_t need = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        size_t at = i++;
        for (; need > 0; --need, ++i)
            if (i >= out.size() || (static_cast<unsigned char>(out[i]) & 0xC0) != 0x80)
                cut = at;
    }
    EXPECT_EQ(cut, std::string::npos)
        << "a character cut at byte " << cut << " of " << out.size() << ": "
        << testing::PrintToString(out.substr(cut == std::string::npos ? 0 : cut, 16));
    // The last colour set is the terminal's own.
    std::string lastcolour = "none";
    for (size_t i = out.find("\x1b["); i != std::string::npos; i = out.find("\x1b[", i + 1)) {
        size_t end = out.find_first_not_of("0123456789;?", i + 2);
        if (end != std::string::npos && out[end] == 'm')
            lastcolour = out.substr(i + 2, end - i - 2);
    }
    EXPECT_TRUE(lastcolour == "0" || lastcolour.empty())
        << "the last colour set: ESC[" << lastcolour << "m";
    feed(t, out);
    EXPECT_TRUE(findbox(t));
    EXPECT_EQ(t.k, 16) << "the size of the dial";
}
