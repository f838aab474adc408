// The clock in a pane of tmux, a terminal that moves its lines when its
// size changes, as most do (libvterm, which the other screen tests read,
// keeps them where they were), and that has an alternate screen: after
// each change the pane holds one whole dial at its place and nothing
// else, within a second; without one, what stood above the corner clock's
// dial stays, and a placed dial's screen is its own.
#include "harness/golden.h"
#include "harness/shown.h"
#include "harness/tmux.h"
#include "harness/tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <unistd.h>

// Where the box stands in a pane of cols x rows: its fixed place, or with
// --center the middle, its margins on the two sides one apart at most, the
// one after it the larger (in a pane smaller than the box too, where they
// are negative); the big dial's box at size k.
static void boxplace(bool centred, int cols, int rows, int *dx, int *dy, int k = 1) {
    auto half = [](int margin) { return margin >= 0 ? margin / 2 : -((1 - margin) / 2); };
    *dx = *dy = 0;
    if (centred) {
        *dx = half(cols - bigcols(k)) - (boxleft - 1);
        *dy = half(rows - bigrows(k)) - (boxtop - 1);
    }
}

// The clock in a new session's pane of cols x rows, run by a shell script
// that first runs the commands given; it ends by itself after two minutes,
// and the server with it, should the test be killed before it ends the
// server. Afterwards the script sleeps, so that the pane stays.
static void startinpane(const tmuxserver &s, int cols, int rows, const std::string &before,
                        const std::string &faketime, const std::string &options) {
    std::string script = scratch("tmux-clock.sh");
    std::ofstream out(script);
    out << before << "timeout --foreground 120 env";
    for (const std::string &e : fakedenv({faketime}))
        out << " '" << e << "'";
    out << " " << BCDCLOCK_EXE << " " << options << "\nsleep 120\n";
    out.close();
    int status = 0;
    std::string said = tmux(s,
                            "new-session -d -s clock -x " + std::to_string(cols) + " -y " +
                                std::to_string(rows) + " 'sh " + script + "'",
                            &status);
    ASSERT_EQ(status, 0) << said;
}

// What a tmux format says of the clock's pane, as "x,y" for the cursor.
static std::string paneformat(const tmuxserver &s, const std::string &format) {
    std::string said = tmux(s, "display-message -p -t clock '" + format + "'");
    return said.substr(0, said.find('\n'));
}

// Reads the pane for up to ms until it holds a sound dial at its place,
// every cell of its box as the golden screens have it, and every other
// cell as the text others put there (from the top-left cell, on a blank
// pane). Returns the differences of the last reading, empty once it does;
// *took is then how long that took. The big dial is looked for at the
// largest size that fits the pane, in its middle.
static std::string dialalone(const tmuxserver &s, bool centred, const std::string &others, int ms,
                             long long *took, bool big = false) {
    long long from = nowms();
    std::string diff;
    for (;;) {
        terminal t;
        readpane(s, "clock", t);
        t.k = big ? bigfits(t.cols, t.rows) : 1;
        boxplace(centred || big, t.cols, t.rows, &t.dx, &t.dy, t.k);
        terminal want(t.rows, t.cols);
        feed(want, others);
        diff = compareshown(t, readout(t), snap(want));
        *took = nowms() - from;
        if (diff.empty() || *took > ms)
            return diff.empty() ? ""
                                : "in the pane of " + std::to_string(t.cols) + "x" +
                                      std::to_string(t.rows) + ":\n" + diff;
        usleep(50000);
    }
}

TEST(Tmux, AfterEveryChangeOfSizeThePaneHoldsTheDialAlone) {
    NEED(have("tmux"), "tmux is not installed (scripts/deps installs it)");
    NEED(havefaketime(), "libfaketime is not installed (scripts/deps installs it)");
    const char *const line = "a line above the dial";
    // Each change of the pane: a pane split beside the clock and closed
    // again, the window narrower and wider, shorter (its top lines go into
    // the history) and taller (the history comes back above the dial).
    const struct {
        const char *what, *command;
    } changes[] = {
        {"a pane split beside it", "split-window -h -d -t clock -l 20 'sleep 600'"},
        {"that pane closed", "kill-pane -t clock:0.1"},
        {"the window narrower", "resize-window -t clock -x 60"},
        {"the window wider", "resize-window -t clock -x 100"},
        {"the window shorter", "resize-window -t clock -y 18"},
        {"the window taller, with history above", "resize-window -t clock -y 40"},
    };
    for (bool centred : {false, true}) {
        SCOPED_TRACE(centred ? "--center" : "in its fixed place");
        // History first, then a line at the top of a cleared pane, then
        // the clock, two seconds before a minute's whole redraw.
        tmuxserver s;
        startinpane(s, 80, 25,
                    "seq 1 100\nprintf '\\033[H\\033[2J%s\\n' '" + std::string(line) + "'\n",
                    "FAKETIME=@2026-12-20 10:05:58", centred ? "--center" : "");
        int status = 0;
        std::string said;
        long long took = 0;
        std::string above = centred ? "" : std::string("\x1b[1;1H") + line;
        EXPECT_EQ(dialalone(s, centred, above, 5000, &took), "") << "at the start";
        // The minute's whole redraw clears nothing either.
        usleep(2500000);
        EXPECT_EQ(dialalone(s, centred, above, 0, &took), "") << "after the minute's redraw";
        for (auto c : changes) {
            SCOPED_TRACE(c.what);
            said = tmux(s, c.command, &status);
            ASSERT_EQ(status, 0) << said;
            EXPECT_EQ(dialalone(s, centred, "", 3000, &took), "");
            EXPECT_LT(took, 1500) << "ms until the pane held the dial alone";
        }
        // tmux pushes a screen erased from its first cell into its history
        // (scroll-on-clear): the corner clock's clearing leaves no dial
        // there, and the history from before the clock stays. (A placed
        // dial's alternate screen has no history: the test of the shell's
        // lines below looks at the shell's.)
        if (centred)
            continue;
        std::string history = tmux(s, "capture-pane -p -t clock -S - -E -1");
        for (const char *glyph : {"═", "║", "▒", "█", "hh  :"})
            EXPECT_EQ(history.find(glyph), std::string::npos) << glyph << " in the history:\n"
                                                              << history;
        std::string counted;
        for (int i = 1; i <= 100; ++i)
            counted += std::to_string(i) + "\n";
        EXPECT_NE(history.find(counted), std::string::npos) << "the history before the clock";
    }
}

// --big in a tmux pane whose window is resized from 80x25 to 240x70,
// 50x20, 22x10 and back: within a second of each change the pane holds
// one whole dial alone, at the largest size that fits (2, 7, 1, 1, 2), in
// the middle, its lamps reading its readout's time; in 22x10, where the
// readout is out of view, the clipped dial's lamps read the time the
// readout showed before, and the seconds since.
TEST(Tmux, TheBigDialTakesItsSizeAfterEveryResize) {
    NEED(have("tmux"), "tmux is not installed (scripts/deps installs it)");
    NEED(havefaketime(), "libfaketime is not installed (scripts/deps installs it)");
    tmuxserver s;
    startinpane(s, 80, 25, "", "FAKETIME=@2026-12-20 10:05:50", "--big");
    long long took = 0;
    ASSERT_EQ(dialalone(s, true, "", 5000, &took, true), "") << "at the start";
    int shown = -1;
    long long seen = 0;
    for (auto [cols, rows] : {std::pair{240, 70}, {50, 20}, {22, 10}, {80, 25}}) {
        std::string size = std::to_string(cols) + "x" + std::to_string(rows);
        SCOPED_TRACE(size);
        int status = 0;
        std::string said = tmux(
            s, "resize-window -t clock -x " + std::to_string(cols) + " -y " + std::to_string(rows),
            &status);
        ASSERT_EQ(status, 0) << said;
        if (cols == 22) {
            usleep(1200000);
            terminal t;
            readpane(s, "clock", t);
            boxplace(true, t.cols, t.rows, &t.dx, &t.dy);
            EXPECT_EQ(comparegolden(t, goldenfor("0:0:0"), snap(terminal(rows, cols)), true), "");
            int lamps = secondsofday(lampreading(t));
            int since = static_cast<int>((nowms() - seen) / 1000);
            EXPECT_LE(std::abs(lamps - shown - since), 1)
                << lampreading(t) << ", " << since << " s after " << shown;
            continue;
        }
        EXPECT_EQ(dialalone(s, true, "", 3000, &took, true), "");
        EXPECT_LT(took, 1500) << "ms until the pane held the dial alone";
        terminal t;
        readpane(s, "clock", t);
        t.k = bigfits(cols, rows);
        boxplace(true, cols, rows, &t.dx, &t.dy, t.k);
        shown = secondsofday(readout(t));
        seen = nowms();
    }
}

// Where a user looks, in tmux: the screensaver's cursor hidden while it
// runs and shown again after the key; the corner clock in a window too
// short for its readout leaves its cursor on the window's last row,
// outside the dial's box, not on its mask; --center in a window smaller
// than the box shows its middle, every one of the 20 lamps. The clock
// stands still at UTC 10:05:09 (12:5:9).
TEST(Tmux, TheCursorAndTheLampsStandWhereAUserExpects) {
    NEED(have("tmux"), "tmux is not installed (scripts/deps installs it)");
    NEED(havefaketime(), "libfaketime is not installed (scripts/deps installs it)");
    const char *standing = "FAKETIME=2026-12-20 10:05:09";
    {
        SCOPED_TRACE("the screensaver");
        tmuxserver s;
        startinpane(s, 80, 25, "", standing, "--screensaver");
        long long took = 0;
        EXPECT_EQ(dialalone(s, false, "", 5000, &took), "");
        EXPECT_EQ(paneformat(s, "#{cursor_flag}"), "0") << "the cursor while it runs";
        tmux(s, "send-keys -t clock q");
        usleep(500000);
        EXPECT_EQ(paneformat(s, "#{cursor_flag}"), "1") << "the cursor after the key";
    }
    {
        SCOPED_TRACE("in 80x15, its fixed place");
        tmuxserver s;
        startinpane(s, 80, 15, "", standing, "");
        terminal t;
        long long from = nowms();
        do {
            usleep(100000);
            readpane(s, "clock", t);
        } while (comparegolden(t, goldenfor("12:5:9"), snap(terminal(15, 80))) != "" &&
                 nowms() - from < 5000);
        EXPECT_EQ(comparegolden(t, goldenfor("12:5:9"), snap(terminal(15, 80))), "");
        std::string at = paneformat(s, "#{cursor_x},#{cursor_y}");
        int x = std::stoi(at) + 1, y = std::stoi(at.substr(at.find(',') + 1)) + 1;
        EXPECT_EQ(y, 15) << "the cursor at " << at << " (from 0)";
        EXPECT_TRUE(x < boxleft || x > boxright) << "the cursor at " << at << " (from 0)";
    }
    {
        SCOPED_TRACE("--center in 22x10");
        tmuxserver s;
        startinpane(s, 22, 10, "", standing, "--center");
        terminal t;
        long long from = nowms();
        std::string diff;
        do {
            usleep(100000);
            readpane(s, "clock", t);
            boxplace(true, t.cols, t.rows, &t.dx, &t.dy);
            diff = comparegolden(t, goldenfor("12:5:9"), snap(terminal(10, 22)));
        } while (diff != "" && nowms() - from < 5000);
        EXPECT_EQ(diff, "");
        EXPECT_EQ(t.cols, 22);
        int inview = 0;
        for (int column : lampcolumns)
            for (int row : lamprows)
                inview += column + t.dx >= 1 && column + t.dx <= t.cols && row + t.dy >= 1 &&
                          row + t.dy <= t.rows;
        EXPECT_EQ(inview, 24) << "lamp cells in view, 4 of them never lit";
    }
}

// --wander in a tmux pane full of letters, the clock sixty times as fast:
// over 30 of its minutes the dial takes a new place at each, never the
// one before, 20 places or more spread over most of the pane's columns
// and rows; at every reading one whole dial stands alone at its place on
// its own screen, the places it left blank; ended, the letters are back.
TEST(Tmux, AWanderingDialStandsAllOverThePane) {
    NEED(have("tmux"), "tmux is not installed (scripts/deps installs it)");
    NEED(havefaketime(), "libfaketime is not installed (scripts/deps installs it)");
    std::string row;
    for (int x = 0; x < 80; ++x)
        row += static_cast<char>('a' + x % 26);
    std::string fill = "i=1; while [ $i -lt 25 ]; do echo " + row + "; i=$((i+1)); done; printf " +
                       row.substr(0, 79) + "\n";
    tmuxserver s;
    // The script outlives a Ctrl+C, so that the pane stays.
    startinpane(s, 80, 25, "trap : INT\n" + fill, "FAKETIME=@2026-12-20 10:05:59 x60", "--wander");
    // The dial wanders over a screen of its own, blank.
    snapshot before = snap(terminal());
    std::vector<std::pair<int, int>> visited;
    std::string minutes; // the minute of each place, in the order taken
    int unsound = 0;
    std::string fault;
    for (long long end = nowms() + 60000; nowms() < end && visited.size() < 31;) {
        terminal t;
        readpane(s, "clock", t);
        size_t had = visited.size();
        std::string diff = comparewandered(t, before, visited);
        if (!diff.empty()) {
            // A reading may fall between the two halves of one frame.
            ++unsound;
            fault = diff;
            visited.resize(had);
            continue;
        }
        if (visited.size() > had)
            minutes += readout(t).substr(0, readout(t).rfind(':')) + "\n";
        usleep(100000);
    }
    EXPECT_LT(unsound, 10) << "readings without one whole dial alone, the last:\n" << fault;
    EXPECT_GE(visited.size(), 20u) << "places at the minutes\n" << minutes;
    std::vector<bool> columns(81), rows(26);
    for (auto [dx, dy] : visited) {
        EXPECT_TRUE(dx >= 1 - boxleft && dx <= 80 - boxright && dy >= 1 - boxtop &&
                    dy <= 25 - boxbottom)
            << "a place where the box does not fit whole: " << dx << "," << dy;
        for (int x = boxleft + dx; x <= boxright + dx; ++x)
            columns[static_cast<size_t>(x < 1 || x > 80 ? 0 : x)] = true;
        for (int y = boxtop + dy; y <= boxbottom + dy; ++y)
            rows[static_cast<size_t>(y < 1 || y > 25 ? 0 : y)] = true;
    }
    EXPECT_GE(std::count(columns.begin() + 1, columns.end(), true), 60) << "columns stood on";
    EXPECT_GE(std::count(rows.begin() + 1, rows.end(), true), 20) << "rows stood on";
    // One place a minute: each place came with a minute of its own.
    std::vector<std::string> seen = lines(minutes);
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), seen.size()) << minutes;
    // Ended, the clock leaves the pane's letters as they were.
    tmux(s, "send-keys -t clock C-c");
    std::string text;
    for (long long end = nowms() + 3000; nowms() < end; usleep(50000))
        if ((text = tmux(s, "capture-pane -p -t clock")).find(row) == 0)
            break;
    std::string letters;
    for (int y = 1; y <= 25; ++y)
        letters += (y < 25 ? row : row.substr(0, 79)) + "\n";
    EXPECT_EQ(text, letters) << "the pane after the clock";
}
// Reads the pane's text for up to ms until the test says it is there;
// returns the last reading.
static std::string panetext(const tmuxserver &s, int ms,
                            const std::function<bool(const std::string &)> &there) {
    std::string text;
    for (long long end = nowms() + ms;; usleep(50000)) {
        text = tmux(s, "capture-pane -p -t clock");
        if (there(text) || nowms() > end)
            return text;
    }
}

// The clock the pane's shell runs, once it has started it; 0 for none.
static pid_t clockinpane(const tmuxserver &s) {
    pid_t shell = std::stoi(paneformat(s, "#{pane_pid}")), clock = 0;
    for (long long end = nowms() + 3000; clock == 0 && nowms() < end; usleep(20000))
        std::ifstream("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) +
                      "/children") >>
            clock;
    return clock;
}

// True once the process has ended, within ms.
static bool goneafter(pid_t pid, int ms) {
    for (long long end = nowms() + ms; nowms() < end; usleep(20000))
        if (kill(pid, 0) != 0)
            return true;
    return false;
}

// Types text at the pane, as a user does (tmux's send-keys, literally).
static void typeat(const tmuxserver &s, const std::string &text) {
    tmux(s, "send-keys -t clock -l '" + text + "'");
}

// An interactive bash, its prompt "$ ", in a new 80x25 pane of tmux, in
// the folder given.
static void startbash(const tmuxserver &s, const std::string &dir) {
    int status = 0;
    std::string said =
        tmux(s,
             "new-session -d -s clock -x 80 -y 25 \"cd '" + dir +
                 "' && PS1='$ ' TERM=xterm-256color exec bash --norc --noprofile -i\"",
             &status);
    ASSERT_EQ(status, 0) << said;
    panetext(s, 5000, [](const std::string &text) { return text.find("$ ") != std::string::npos; });
}

// True when the text shows the dial's frame, at any size.
static bool showsdial(const std::string &text) {
    return text.find("╔═") != std::string::npos;
}

// An interactive bash in a tmux pane runs the clock in each mode: words
// and Returns typed at the running clock show nowhere in the pane; Ctrl+Z
// gives the shell its modes (stty -g as before), fg takes the echo again,
// and bg leaves the shell its modes and its prompt while the clock draws
// on; Ctrl+C ends it with the modes as before and nothing typed run. A
// clock killed from outside leaves nothing typed on the shell's command
// line, the line empty after the prompt; the screensaver too, with keys
// typed after the one that ended it. The shell's job messages and
// commands are the test's own words.
TEST(Tmux, KeysTypedAtTheClockReachNeitherItsScreenNorTheShell) {
    NEED(have("tmux"), "tmux is not installed (scripts/deps installs it)");
    NEED(have("bash"), "bash is not installed");
    std::string dir = scratch("tmux-keys");
    for (const char *mode : {"", "--center", "--wander", "--screensaver"}) {
        SCOPED_TRACE(*mode ? mode : "plain");
        bool saver = std::string(mode) == "--screensaver";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        tmuxserver s;
        startbash(s, dir);
        auto dial = [](const std::string &text) { return text.find("hh  :") != std::string::npos; };
        typeat(s, "clear; stty -g >before; " + std::string(BCDCLOCK_EXE) + " " + mode);
        tmux(s, "send-keys -t clock Enter");
        ASSERT_TRUE(dial(panetext(s, 5000, dial))) << "no dial";
        pid_t clock = clockinpane(s);
        usleep(300000);
        std::string nowhere = "typedatclock";
        if (saver) {
            typeat(s, "q" + nowhere + "\necho ran" + nowhere + "\n" + nowhere);
        } else {
            typeat(s, nowhere + " one\r" + nowhere + " two\r");
            usleep(600000);
            EXPECT_EQ(tmux(s, "capture-pane -p -t clock").find(nowhere), std::string::npos)
                << "typed at the running clock:\n"
                << tmux(s, "capture-pane -p -t clock");
            tmux(s, "send-keys -t clock C-z");
            panetext(s, 3000, [](const std::string &t) { return t.find("Stopped") != t.npos; });
            typeat(s, "stty -g >stopped; bg\r");
            panetext(s, 3000, [](const std::string &t) { return t.find("&") != t.npos; });
            typeat(s, "stty -g >background; echo shell && echo works\r");
            panetext(s, 3000,
                     [](const std::string &t) { return t.find("shell\nworks") != t.npos; });
            EXPECT_EQ(contents(dir + "/stopped"), contents(dir + "/before")) << "stopped";
            EXPECT_EQ(contents(dir + "/background"), contents(dir + "/before"))
                << "in the background";
            // fg sends a running job no signal: the clock finds itself in
            // front at its next second.
            typeat(s, "fg\r");
            usleep(1300000);
            typeat(s, nowhere + " three\r");
            usleep(600000);
            EXPECT_EQ(tmux(s, "capture-pane -p -t clock").find(nowhere), std::string::npos)
                << "typed at the clock after fg:\n"
                << tmux(s, "capture-pane -p -t clock");
            tmux(s, "send-keys -t clock C-c");
            ASSERT_TRUE(goneafter(clock, 3000)) << "Ctrl+C did not end the clock";
            usleep(300000);
            typeat(s, "stty -g >after; " + std::string(BCDCLOCK_EXE) + " " + mode + "\r");
            ASSERT_TRUE(dial(panetext(s, 5000, dial))) << "no dial the second time";
            clock = clockinpane(s);
            usleep(300000);
            typeat(s, "echo ran" + nowhere + "\r" + nowhere);
            usleep(500000);
            kill(clock, SIGTERM);
        }
        ASSERT_TRUE(goneafter(clock, 3000)) << "the clock did not end";
        // Anything left on the shell's command line would run with this,
        // and stand between the prompt and it (the rest of a row is what
        // stood there before).
        auto ran = [](const std::string &text) {
            std::vector<std::string> rows = lines(text);
            for (size_t i = 1; i < rows.size(); ++i)
                if (rows[i - 1].starts_with("$ echo END-$((6*7))") && rows[i].starts_with("END-42"))
                    return true;
            return false;
        };
        typeat(s, "echo END-$((6*7))\r");
        std::string after = panetext(s, 3000, ran);
        EXPECT_TRUE(ran(after)) << "the shell's command line was not empty:\n" << after;
        EXPECT_EQ(after.find(nowhere), std::string::npos) << "after the clock:\n" << after;
        if (!saver) {
            EXPECT_EQ(contents(dir + "/after"), contents(dir + "/before")) << "after Ctrl+C";
        }
        typeat(s, "stty -g >end\r");
        panetext(s, 3000, [&](const std::string &) { return exists(dir + "/end"); });
        usleep(200000);
        EXPECT_EQ(contents(dir + "/end"), contents(dir + "/before")) << "at its end";
    }
    std::filesystem::remove_all(dir);
}

// A pane shrunk to 8 rows under the running clock: tmux, like xterm,
// VTE and the other X terminals, keeps the cursor's row in view and pushes
// the rows above it into its history. A centred or wandering dial draws
// on the alternate screen, which has no history, so no row of it goes
// there; the corner clock's cursor stands after its readout, so the
// dial's top rows do, as the README says.
TEST(Tmux, AShrinkPushesNoRowOfAPlacedDialIntoTheHistory) {
    NEED(have("tmux"), "tmux is not installed (scripts/deps installs it)");
    NEED(havefaketime(), "libfaketime is not installed (scripts/deps installs it)");
    for (const char *mode : {"", "--center", "--wander"}) {
        SCOPED_TRACE(*mode ? mode : "in its corner");
        tmuxserver s;
        startinpane(s, 80, 25, "", "FAKETIME=2026-12-20 10:05:09", mode);
        auto drawn = [&] {
            return tmux(s, "capture-pane -p -t clock").find("hh  :") != std::string::npos;
        };
        for (long long end = nowms() + 5000; !drawn() && nowms() < end;)
            usleep(50000);
        ASSERT_TRUE(drawn()) << "no dial";
        usleep(300000);
        tmux(s, "resize-window -t clock -y 8");
        usleep(1000000);
        // With no history capture-pane shows the pane's first row instead.
        bool none = paneformat(s, "#{history_size}") == "0";
        std::string history = none ? "" : tmux(s, "capture-pane -p -t clock -S - -E -1");
        bool pushed = false;
        for (const char *glyph : {"═", "║", "▒", "hh  :"})
            pushed = pushed || history.find(glyph) != std::string::npos;
        EXPECT_EQ(pushed, !*mode) << "the history:\n" << history;
    }
}

// The pane's history and screen, all of it, as text.
static std::string wholepane(const tmuxserver &s) {
    return tmux(s, "capture-pane -p -t clock -S - -E -");
}

// A placed dial on its own screen: an interactive bash prints 40 lines,
// then runs the clock, which lives through a shrink of the pane (25, 8,
// 15 and 25 rows), Ctrl+Z and fg, and ends with Ctrl+C. The shell's 40
// lines are then in the pane's history and screen once each, no line of
// the dial anywhere, and the prompt stands alone on a line of its own.
TEST(Tmux, APlacedDialLeavesTheShellsLinesAndHistoryAsTheyWere) {
    NEED(have("tmux"), "tmux is not installed (scripts/deps installs it)");
    NEED(have("bash"), "bash is not installed");
    std::string dir = scratch("tmux-screen");
    for (const char *mode : {"--center", "--big", "--wander"}) {
        SCOPED_TRACE(mode);
        std::filesystem::create_directories(dir);
        tmuxserver s;
        startbash(s, dir);
        typeat(s, "for i in $(seq 1 40); do echo shell line $i; done\r");
        panetext(s, 3000, [](const std::string &t) { return t.find("shell line 40") != t.npos; });
        typeat(s, std::string(BCDCLOCK_EXE) + " " + mode + "\r");
        ASSERT_TRUE(showsdial(panetext(s, 5000, showsdial))) << "no dial";
        for (const char *rows : {"8", "15", "25"}) {
            usleep(600000);
            tmux(s, std::string("resize-window -t clock -y ") + rows);
        }
        ASSERT_TRUE(showsdial(panetext(s, 3000, showsdial))) << "no dial after the resizes";
        tmux(s, "send-keys -t clock C-z");
        std::string stopped =
            panetext(s, 3000, [](const std::string &t) { return t.find("Stopped") != t.npos; });
        EXPECT_FALSE(showsdial(stopped)) << "the dial on the shell's screen, stopped:\n" << stopped;
        typeat(s, "fg\r");
        std::string again = panetext(s, 3000, showsdial);
        EXPECT_TRUE(showsdial(again)) << "no dial after fg";
        EXPECT_EQ(again.find("shell line"), std::string::npos)
            << "the shell's lines on the dial's screen after fg:\n"
            << again;
        tmux(s, "send-keys -t clock C-c");
        std::string after = panetext(s, 3000, [](const std::string &t) { return !showsdial(t); });
        usleep(300000);
        std::string all = wholepane(s);
        for (int i = 1; i <= 40; ++i) {
            std::string line = "shell line " + std::to_string(i) + "\n";
            size_t at = all.find(line);
            EXPECT_TRUE(at != std::string::npos && all.find(line, at + 1) == std::string::npos)
                << line << "not once in the pane's history and screen:\n"
                << all;
        }
        for (const char *glyph : {"═", "║", "▒", "█", "hh  :"})
            EXPECT_EQ(all.find(glyph), std::string::npos) << glyph << " in the pane:\n" << all;
        std::string at = paneformat(s, "#{cursor_x},#{cursor_y}");
        int y = std::stoi(at.substr(at.find(',') + 1));
        std::vector<std::string> rows = lines(tmux(s, "capture-pane -p -t clock"));
        ASSERT_LT(static_cast<size_t>(y), rows.size());
        EXPECT_EQ(rows[static_cast<size_t>(y)], "$") << "the prompt's line, at " << at << ":\n"
                                                     << tmux(s, "capture-pane -p -t clock");
        std::filesystem::remove_all(dir);
    }
}

// A paste of 60 kB (1,500 commands), marked as a paste or not, into each
// mode, run by an interactive bash: Ctrl+C after it ends the clock within
// a second (the screensaver the paste itself ends), and none of the
// pasted commands runs in the shell.
static void pasteintoeachmode(bool marked) {
    std::string dir = scratch("tmux-paste");
    std::string lines;
    for (int i = 0; lines.size() < 60000; ++i)
        lines += "echo pasted-" + std::to_string(i) + " >>ran\n";
    for (const char *mode : {"", "--center", "--wander", "--big", "--screensaver"}) {
        SCOPED_TRACE(*mode ? mode : "plain");
        bool saver = std::string(mode) == "--screensaver";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/paste") << (marked ? "\x1b[200~" + lines + "\x1b[201~" : lines);
        tmuxserver s;
        startbash(s, dir);
        typeat(s, "clear; " + std::string(BCDCLOCK_EXE) + " " + mode + "\r");
        ASSERT_TRUE(showsdial(panetext(s, 5000, showsdial))) << "no dial";
        pid_t clock = clockinpane(s);
        usleep(300000);
        tmux(s, "load-buffer '" + dir + "/paste'");
        tmux(s, "paste-buffer -t clock");
        if (!saver) {
            usleep(300000);
            long long from = nowms();
            tmux(s, "send-keys -t clock C-c");
            EXPECT_TRUE(goneafter(clock, 1000))
                << "still running " << nowms() - from << " ms after Ctrl+C";
        }
        ASSERT_TRUE(goneafter(clock, 3000)) << "the clock did not end";
        typeat(s, "echo END-$((6*7))\r");
        panetext(s, 3000, [](const std::string &t) { return t.find("\nEND-42") != t.npos; });
        usleep(300000);
        EXPECT_FALSE(exists(dir + "/ran")) << "pasted commands ran:\n"
                                           << contents(dir + "/ran").substr(0, 200);
        EXPECT_EQ(wholepane(s).find("pasted-"), std::string::npos)
            << "the paste in the pane:\n"
            << tmux(s, "capture-pane -p -t clock");
    }
    std::filesystem::remove_all(dir);
}

TEST(Tmux, APasteOfAnySizeNeverReachesTheShell) {
    NEED(have("tmux"), "tmux is not installed (scripts/deps installs it)");
    NEED(have("bash"), "bash is not installed");
    pasteintoeachmode(false);
}

TEST(Tmux, AMarkedPasteOfAnySizeNeverReachesTheShell) {
    NEED(have("tmux"), "tmux is not installed (scripts/deps installs it)");
    NEED(have("bash"), "bash is not installed");
    pasteintoeachmode(true);
}
