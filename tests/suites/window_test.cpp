// The dial on a live terminal window, which keeps nothing of its own: too
// small for the dial, resized while the clock runs, written over by others
// while the clock is stopped.
#include "harness/golden.h"
#include "harness/shown.h"
#include "harness/tools.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

#define NEED_FAKETIME()                                                                            \
    NEED(havefaketime(), "libfaketime is not installed (scripts/deps installs it)")

// A clock standing still at UTC 10:05:09, which shows 12:5:9: the frame is
// known before it is drawn, whatever the size of the window.
static const char *const standing = "FAKETIME=2026-12-20 10:05:09";

TEST(Window, SmallWindowShowsWhatFitsAndGrowsToTheWholeDial) {
    NEED_FAKETIME();
    terminal t(10, 30);
    snapshot blank = snap(t);
    start(t, {BCDCLOCK_EXE}, fakedenv({standing}));
    // Nothing ends a frame where the readout is out of sight: wait it out.
    pump(t, 1500);
    ASSERT_FALSE(t.ended) << "the clock " << howended(t) << " in a 30x10 window";
    EXPECT_EQ(comparegolden(t, goldenfor("12:5:9"), blank), "") << "in the 30x10 window";

    resize(t, 25, 80);
    ASSERT_TRUE(nextframe(t, 1500)) << "after growing to 80x25";
    blank.assign(80 * 25, cell{" ", -1, -1});
    EXPECT_EQ(comparegolden(t, goldenfor("12:5:9"), blank), "") << "after growing to 80x25";
}

// Waits, while the next minute of the real clock is under two seconds
// away, until it has begun: the dial is drawn whole with each minute's
// first refresh, which would hide what a test looks for.
static void awayfromminute() {
    while ((std::time(nullptr) + 2) % 60 < 3)
        usleep(100000);
}

TEST(Window, DialDrawnWholeAgainAfterAStopOrAWallClockJumpWhileWrittenOver) {
    NEED_FAKETIME();
    const struct {
        const char *what;
        bool stop; // stopped while written over, then continued; else the clock jumps on
    } cases[] = {{"stopped and continued", true},
                 {"the wall clock jumping 60 s on, as after a sleep of the machine", false}};
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        std::string offsetfile = scratch("offset");
        std::ofstream(offsetfile) << "+0\n";
        terminal t;
        start(t, {BCDCLOCK_EXE},
              fakedenv({"FAKETIME_TIMESTAMP_FILE=" + offsetfile, "FAKETIME_NO_CACHE=1"}));
        ASSERT_TRUE(nextframe(t, 5000));
        awayfromminute();
        if (c.stop)
            kill(t.pid, SIGSTOP);
        std::string lines; // enough to scroll the screen
        for (int i = 1; i <= 30; ++i)
            lines += "another program's line " + std::to_string(i) + "\r\n";
        writeasother(t, lines);
        pump(t, 200);
        ASSERT_NE(comparegolden(t, goldenfor("12:5:9"), snap(t), true), "")
            << "the other program's lines did not scroll the dial away";
        snapshot before = snap(t);
        if (c.stop)
            kill(t.pid, SIGCONT);
        else
            std::ofstream(offsetfile) << "+60\n";
        // The first frame after may still be the lamps alone, drawn before
        // the clock noticed; within a second and a half the dial is whole.
        std::string diff = "no frame";
        watchframes(t, 1500, [&] {
            diff = comparegolden(t, goldenfor("12:5:9"), before, true) + framefault(t);
            return !diff.empty();
        });
        EXPECT_EQ(diff, "");
        std::remove(offsetfile.c_str());
    }
}

// Another program writes while the clock runs in the foreground (a
// background job, wall): a terminal cannot be read back, so the dial is
// drawn whole with the first refresh of the next minute.
TEST(Window, DialDrawnWholeAgainAtTheNextMinuteAfterOthersWroteWhileItRan) {
    NEED_FAKETIME();
    terminal t;
    start(t, {BCDCLOCK_EXE}, fakedenv({"FAKETIME=@2026-12-20 10:05:56"}));
    ASSERT_TRUE(nextframe(t, 5000));
    std::string lines;
    for (int i = 1; i <= 30; ++i)
        lines += "another program's line " + std::to_string(i) + "\r\n";
    writeasother(t, lines);
    pump(t, 100);
    snapshot before = snap(t);
    ASSERT_NE(comparegolden(t, goldenfor("12:5:9"), before, true), "")
        << "the other program's lines did not scroll the dial away";
    std::string diff = "no frame of 12:6:0";
    watchframes(t, 6000, [&] {
        if (readout(t) != "12:6:0")
            return true;
        diff = comparegolden(t, goldenfor("12:5:9"), before, true) + framefault(t);
        return false;
    });
    EXPECT_EQ(diff, "");
}

// --center: the dial's box (columns 18 to 43, rows 4 to 16 without it)
// stands in the middle of the window, its margins on either side equal
// or one apart, the one after it the larger, with either time option; in
// a window too small for it too, clipped on every side, so that its
// lamps stand in view. The clock stands at UTC 10:05:09.
TEST(Window, CenteredDialStandsInTheMiddleOfTheWindow) {
    NEED_FAKETIME();
    const struct {
        int cols, rows;
        const char *option, *shown;
        int dx, dy; // where the box's first cell moves: to column 18 + dx, row 4 + dy
    } cases[] = {
        {80, 25, "--local", "10:5:9", 10, 3}, // margins 27 and 27, 6 and 6
        {200, 50, "--utc", "10:5:9", 70, 15}, // 87 and 87, 18 and 19
        {81, 26, "", "12:5:9", 10, 3},        // 27 and 28, 6 and 7
        {30, 14, "-l", "10:5:9", -15, -3},    // 2 and 2, 0 and 1: the box fits
        {26, 13, "", "12:5:9", -17, -3},      // 0 and 0: exactly the box
        {25, 20, "", "12:5:9", -18, 0},       // -1 and 0, 3 and 4: narrower than the box
        {22, 10, "", "12:5:9", -19, -5},      // -2 and -2, -2 and -1: every lamp in view
    };
    for (auto c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows) + " " + c.option);
        int left = 17 + c.dx, right = c.cols - 43 - c.dx, above = 3 + c.dy,
            below = c.rows - 16 - c.dy;
        if (c.dx || c.dy) {
            EXPECT_LE(std::abs(left - right), 1);
            EXPECT_LE(std::abs(above - below), 1);
        }
        terminal t(c.rows, c.cols);
        snapshot blank = snap(t);
        std::vector<std::string> argv = {BCDCLOCK_EXE, "-c"};
        if (*c.option)
            argv.push_back(c.option);
        start(t, argv, fakedenv({standing, "TZ=UTC"}));
        t.dx = c.dx;
        t.dy = c.dy;
        pump(t, 1200);
        // The default time has golden screens of its own, lamps and all,
        // which also compare a dial clipped by a small window.
        if (std::string(c.shown) == "12:5:9")
            EXPECT_EQ(comparegolden(t, goldenfor(c.shown), blank), "");
        else
            EXPECT_EQ(compareshown(t, c.shown, blank), "");
    }
}

// --big: the dial at the largest size k whose box (20k + 6 columns by
// 9k + 4 rows) fits the window, each cell inside its frame a block of k
// by k, the labels beside the middle row of their lamps, the header and
// the readout over and under their lamps, every cell as the golden
// screen's cell it is a block of, but that above size 1 a lamp's cell is
// a blank on the lamp's colour (on the Linux console, TERM=linux, still
// the full block); in the middle as --center puts it (which it takes),
// and in a window smaller than the dial's own box clipped as --center
// clips it. With --wander one size smaller than fits, the box whole in
// the window. The clock stands at UTC 10:05:09.
TEST(Window, BigDialTakesTheLargestSizeThatFitsTheWindow) {
    NEED_FAKETIME();
    const struct {
        int cols, rows;
        std::vector<std::string> options;
        const char *shown;
        int k, dx, dy;             // its size, and where the box's first cell moves
        bool linuxconsole = false; // TERM=linux
    } cases[] = {
        {80, 25, {"--big"}, "12:5:9", 2, 0, -2},   // 46x22: margins 17 and 17, 1 and 2
        {240, 70, {"-b"}, "12:5:9", 7, 30, -2},    // 146x67: 47 and 47, 1 and 2
        {50, 20, {"--big"}, "12:5:9", 1, -5, 0},   // 46x22 is too tall: 26x13, 12 and 12
        {22, 10, {"--big"}, "12:5:9", 1, -19, -5}, // clipped as --center clips it
        {81, 25, {"-bc"}, "12:5:9", 2, 0, -2},     // 17 and 18
        {66, 31, {"--center", "--big", "-u"}, "10:5:9", 3, -17, -3}, // exactly the box at 3
        {65, 31, {"-bl"}, "10:5:9", 2, -8, 1},        // a column short of 3: 9 and 10, 4 and 5
        {66, 30, {"-b"}, "12:5:9", 2, -7, 1},         // a row short of 3: 10 and 10, 4 and 4
        {400, 160, {"-b"}, "12:5:9", 16, 20, 3},      // room for 17, the largest is 16
        {240, 70, {"-b"}, "12:5:9", 7, 30, -2, true}, // the full blocks kept
    };
    for (auto c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows) + " " + c.options[0] +
                     (c.linuxconsole ? " TERM=linux" : ""));
        EXPECT_EQ(bigfits(c.cols, c.rows), c.k);
        terminal t(c.rows, c.cols);
        t.linuxconsole = c.linuxconsole;
        snapshot blank = snap(t);
        std::vector<std::string> argv = {BCDCLOCK_EXE};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        start(t, argv, fakedenv({standing, "TZ=UTC"}));
        t.k = c.k;
        t.dx = c.dx;
        t.dy = c.dy;
        pump(t, 1200);
        if (std::string(c.shown) == "12:5:9")
            EXPECT_EQ(comparegolden(t, goldenfor(c.shown), blank), "");
        else
            EXPECT_EQ(compareshown(t, c.shown, blank), "");
    }
    for (auto [cols, rows] : {std::pair{240, 70}, std::pair{80, 25}}) {
        SCOPED_TRACE(std::to_string(cols) + "x" + std::to_string(rows) + " -bw");
        terminal t(rows, cols);
        start(t, {BCDCLOCK_EXE, "-bw"}, fakedenv({standing}));
        pump(t, 1200);
        ASSERT_TRUE(findbox(t));
        EXPECT_EQ(t.k, bigfits(cols, rows, true));
        EXPECT_TRUE(t.dx >= 1 - boxleft && t.dx <= cols - (boxleft - 1) - bigcols(t.k) &&
                    t.dy >= 1 - boxtop && t.dy <= rows - (boxtop - 1) - bigrows(t.k))
            << "the box at " << t.dx << "," << t.dy << " does not fit whole";
        EXPECT_EQ(comparegolden(t, goldenfor("12:5:9"), snap(terminal(rows, cols))), "");
    }
}

// After a change of size the screen holds whatever the terminal made of
// it (libvterm keeps its lines where they were; others rewrap them, pull
// back history or scroll): within a second the clock clears it in the
// terminal's own colours, here a light scheme, and draws the dial whole,
// in its place or in the new middle. A resize signal without a change of
// size clears nothing; nor does a stop and continue in the same size, or
// the minute's redraw (the tests above).
TEST(Window, AChangeOfSizeLeavesTheDialAloneOnTheScreen) {
    NEED_FAKETIME();
    const struct {
        const char *what;
        bool centred, stopped;
        int rows, cols;    // the new size; 25 x 80 is the size it had
        int dx, dy;        // where the box then stands
        const char *other; // what another program leaves on the terminal before
    } cases[] = {
        {"grown", false, false, 40, 120, 0, 0, ""},
        {"shrunk", false, false, 20, 60, 0, 0, ""},
        {"grown, another program's colour left set", false, false, 40, 120, 0, 0, "\x1b[44m"},
        {"centred, grown", true, false, 40, 120, 30, 10, ""},
        {"centred, shrunk", true, false, 16, 40, -10, -2, ""},
        {"centred, resized while stopped", true, true, 30, 100, 20, 5, ""},
        {"centred, a resize signal in the same size", true, false, 25, 80, 10, 3, ""},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        terminal t;
        t.defaultblackonwhite = true;
        feed(t, "\x1b[1;1Hbefore the clock\x1b[25;70Hleft alone");
        snapshot before = snap(t);
        std::vector<std::string> argv = {BCDCLOCK_EXE};
        if (c.centred)
            argv.push_back("--center");
        start(t, argv, fakedenv({standing}));
        t.dx = c.centred ? 10 : 0;
        t.dy = c.centred ? 3 : 0;
        ASSERT_TRUE(nextframe(t, 5000));
        ASSERT_EQ(comparegolden(t, goldenfor("12:5:9"), before), "") << "at 80x25";
        bool resized = c.rows != t.rows || c.cols != t.cols;
        writeasother(t, c.other);
        if (c.stopped)
            kill(t.pid, SIGSTOP);
        if (resized)
            resize(t, c.rows, c.cols);
        else
            kill(t.pid, SIGWINCH);
        if (c.stopped) {
            pump(t, 200);
            kill(t.pid, SIGCONT);
        }
        terminal cleared(c.rows, c.cols);
        cleared.defaultblackonwhite = true;
        snapshot expected = resized ? snap(cleared) : before;
        t.dx = c.dx;
        t.dy = c.dy;
        std::string diff = "no frame at the dial's new place";
        watchframes(t, 1500, [&] {
            diff = comparegolden(t, goldenfor("12:5:9"), expected);
            return !diff.empty();
        });
        EXPECT_EQ(diff, "");
    }
}

// The dial, centred at 160x50, once the terminal is made 80x25.
static void followsunheardresize(terminal &t) {
    t.dx = 50;
    t.dy = 15;
    ASSERT_TRUE(nextframe(t, 5000)) << "at 160x50";
    resize(t, 25, 80);
    long long resized = nowms();
    snapshot kept = snap(t);
    terminal cleared(25, 80);
    snapshot blank = snap(cleared);
    // Byte by byte until the screen is blank: up to then each cell is as
    // it was or erased, nothing drawn.
    bool changed = false;
    while (!changed && !t.ended && nowms() - resized < 1500) {
        char buf[4096];
        size_t n = takeoutput(t, 100, buf);
        for (size_t i = 0; i < n && !changed; ++i) {
            feed(t, std::string(1, buf[i]));
            snapshot now = snap(t);
            changed = now == blank;
            bool erased = true;
            for (size_t c = 0; c < now.size(); ++c)
                erased = erased && (now[c] == kept[c] || now[c] == blank[c]);
            if (changed)
                t.pending.assign(buf + i + 1, n - i - 1);
            else if (!erased)
                ADD_FAILURE() << "drawn before the screen was cleared";
            changed = changed || !erased;
        }
    }
    ASSERT_TRUE(changed) << "nothing drawn within 1.5 s of the resize";
    t.dx = 10;
    t.dy = 3;
    int frames = 0;
    std::string diff;
    watchframes(t, 2500, [&] {
        if (frames++ == 0) {
            EXPECT_LT(nowms() - resized, 1500) << "ms from the resize to the whole dial";
        }
        diff += compareshown(t, readout(t), blank);
        return diff.empty() && frames < 3;
    });
    EXPECT_EQ(frames, 3) << "refreshes at the new middle";
    EXPECT_EQ(diff, "");
}

// A clock whose terminal is not its controlling terminal (a service on a
// Linux console, whose size changes with its font; one whose controlling
// terminal is the other one on its standard input), or that runs in the
// background of a shell with job control, hears of no resize. Within a
// second of a change of size its dial stands whole in the new middle on a
// cleared screen, nothing drawn before the clearing (no refresh at cells
// of the old place, which the terminal would pile up at its new edge),
// and each refresh after it is there too.
TEST(Window, AClockThatHearsOfNoResizeFollowsOneWithinASecond) {
    NEED_FAKETIME();
    const struct {
        const char *what;
        bool controlling;
        const char *command; // the clock's command line, where a shell starts it
        bool ctrlz;          // stopped with Ctrl+Z at its first frame, the shell going on
    } cases[] = {
        {"no controlling terminal", false, nullptr, false},
        {"a job in the shell's background", true, "set -m; \"$0\" --center & wait", false},
        {"sent to the shell's background after it started", true,
         "set -m; \"$0\" --center; bg; wait", true},
        // The session's first terminal opened, standard input, becomes its
        // controlling one, with the clock in front: the resize signal
        // comes from that one, never from the terminal it draws on.
        {"its controlling terminal another one, on standard input", false,
         "exec \"$0\" --center <\"$1\"", false},
    };
    int keyboard = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(keyboard, 0);
    fcntl(keyboard, F_SETFD, FD_CLOEXEC);
    ASSERT_EQ(grantpt(keyboard), 0);
    ASSERT_EQ(unlockpt(keyboard), 0);
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        terminal t(50, 160);
        t.controlling = c.controlling;
        std::vector<std::string> argv = {BCDCLOCK_EXE, "--center"};
        if (c.command)
            argv = {"sh", "-c", c.command, BCDCLOCK_EXE, ptsname(keyboard)};
        start(t, argv, fakedenv({"FAKETIME=@2026-12-20 10:05:09"}));
        if (c.ctrlz) {
            t.dx = 50;
            t.dy = 15;
            ASSERT_TRUE(nextframe(t, 5000)) << "in the foreground";
            typekeys(t, "\x1a");
            pump(t, 300);
        }
        followsunheardresize(t);
    }
    close(keyboard);
}

// A screen full of letters, as another program left it.
static std::string letters(int rows, int cols) {
    std::string text = "\x1b[H";
    for (int y = 1; y <= rows; ++y)
        for (int x = 1; x <= cols; ++x)
            text += static_cast<char>('a' + (x + y) % 26);
    return text + "\x1b[H";
}

// --wander on a screen full of letters: the dial stands at a place where
// its box fits whole, and at the next minute moves to another, in the
// frame of the minute's first second; the cells of its old place are then
// blank, every cell it never stood on as before, and one whole dial
// stands at the new place. After a change of size it takes a place in
// the new size at once, on the cleared screen. The clock starts two
// seconds before a minute, showing UTC (-wu, grouped).
TEST(Window, AWanderingDialMovesEachMinuteAndLeavesTheRestAlone) {
    NEED_FAKETIME();
    terminal t;
    feed(t, letters(25, 80));
    snapshot before = snap(t);
    start(t, {BCDCLOCK_EXE, "-wu"}, fakedenv({"FAKETIME=@2026-12-20 10:05:58"}));
    std::vector<std::pair<int, int>> visited;
    pump(t, 700);
    ASSERT_EQ(comparewandered(t, before, visited), "") << "at the start";
    auto [x, y] = visited[0];
    EXPECT_TRUE(x >= -17 && x <= 80 - 43 && y >= -3 && y <= 25 - 16)
        << "the box at " << x << "," << y << " does not fit whole";
    std::string diff = "no frame of 10:6:0";
    for (long long end = nowms() + 3500; nowms() < end && !diff.empty(); pump(t, 50))
        if (findbox(t) && readout(t) == "10:6:0")
            diff = comparewandered(t, before, visited);
    EXPECT_EQ(diff, "") << "after the minute";
    ASSERT_EQ(visited.size(), 2u) << "places at 10:6:0";
    EXPECT_NE(visited[1], visited[0]);
    // Afterwards, in the same minute, it stays.
    pump(t, 1200);
    EXPECT_EQ(comparewandered(t, before, visited), "");
    EXPECT_EQ(visited.size(), 2u) << "a move within the minute";

    resize(t, 30, 100);
    pump(t, 1200);
    std::vector<std::pair<int, int>> resized;
    EXPECT_EQ(comparewandered(t, snap(terminal(30, 100)), resized), "") << "at 100x30";
    auto [rx, ry] = resized[0];
    EXPECT_TRUE(rx >= -17 && rx <= 100 - 43 && ry >= -3 && ry <= 30 - 16)
        << "the box at " << rx << "," << ry << " does not fit whole in 100x30";
}
// Where the cursor stands in each mode. The corner clock's cursor stands
// visible after the readout, and when the clock ends at the start of the
// line below it, that line cleared, so that what comes next (the shell's
// prompt, make's words) has a clean line of its own. A centred or wandering dial owns the
// window: its cursor is hidden at the start of the last row while it runs
// (see Tmux for what that does to a shrink); ended (SIGTERM, Ctrl+C) on a terminal
// without an alternate screen, as the Linux console is, the cursor is
// shown on the first column of the line below the dial's box, blank to
// the bottom, so that the shell's prompt comes after the dial.
TEST(Window, TheCursorStandsWhereEachModeHasIt) {
    NEED_FAKETIME();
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
        start(t, argv, fakedenv({standing}));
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
        stop(t, 0);
        pump(t, 200);
        EXPECT_TRUE(t.cursorvisible) << "the cursor after the clock";
        cursorat(t, &x, &y);
        EXPECT_EQ(x, 1);
        if (!c.placed) {
            EXPECT_EQ(y, cursoraftery + 1) << "the cursor's row after the clock";
            EXPECT_EQ(textat(t, 1, y, 80), std::string(80, ' ')) << "the cursor's row";
            continue;
        }
        EXPECT_NE(textat(t, 1, y - 1, 80).find("  :  "), std::string::npos)
            << "the row above the cursor (" << y << ") is not the readout's";
        for (int row = y; row <= 25; ++row)
            EXPECT_EQ(textat(t, 1, row, 80), std::string(80, ' ')) << "row " << row;
    }
}

// --wander where the box fits along one side only just, or along both:
// 26 columns (the box's width), 13 rows (its height), or both. The dial
// stands whole at the one column or row it can have, and lives through
// the minute, when it would move, still drawing; where it fits exactly
// both ways it stays where it stood. The clock starts two seconds before
// a minute.
TEST(Window, AWanderingDialInAScreenItJustFitsStaysWholeAndGoesOn) {
    NEED_FAKETIME();
    const struct { int rows, cols; } sizes[] = {{25, 26}, {13, 80}, {13, 26}};
    for (auto size : sizes) {
        SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
        terminal t(size.rows, size.cols);
        feed(t, letters(size.rows, size.cols));
        snapshot before = snap(t);
        start(t, {BCDCLOCK_EXE, "-wu"}, fakedenv({"FAKETIME=@2026-12-20 10:05:58"}));
        std::vector<std::pair<int, int>> visited;
        pump(t, 700);
        ASSERT_EQ(comparewandered(t, before, visited), "") << "at the start";
        std::string diff = "no frame of 10:6:1";
        for (long long end = nowms() + 3500; nowms() < end && !diff.empty(); pump(t, 50))
            if (findbox(t) && readout(t) == "10:6:1")
                diff = comparewandered(t, before, visited);
        EXPECT_EQ(diff, "") << "the second after the minute";
        for (auto [x, y] : visited) {
            EXPECT_TRUE(size.cols != 26 || x == -17) << "the box not in the one column it fits";
            EXPECT_TRUE(size.rows != 13 || y == -3) << "the box not in the one row it fits";
        }
        EXPECT_TRUE(size.cols != 26 || size.rows != 13 || visited.size() == 1u)
            << "a box that fits exactly moved";
    }
}
