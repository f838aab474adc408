// The clock in a pane of tmux, a terminal that moves its lines when its
// size changes, as most do (libvterm, which the other screen tests read,
// keeps them where they were): after each change the pane holds one whole
// dial at its place and nothing else, within a second; without one, what
// stood above the dial stays.
#include "harness/golden.h"
#include "harness/tmux.h"
#include "harness/tools.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

// Where the box stands in a pane of cols x rows: its fixed place, or with
// --center the middle, its margins on the two sides one apart at most.
static void boxplace(bool centred, int cols, int rows, int *dx, int *dy) {
    *dx = *dy = 0;
    if (centred && cols >= boxcols && rows >= boxrows) {
        *dx = (cols - boxcols) / 2 - (boxleft - 1);
        *dy = (rows - boxrows) / 2 - (boxtop - 1);
    }
}

// Reads the pane for up to ms until it holds a sound dial at its place,
// every cell of its box as the golden screens have it, and every other
// cell as the text others put there (from the top-left cell, on a blank
// pane). Returns the differences of the last reading, empty once it does;
// *took is then how long that took.
static std::string dialalone(const tmuxserver &s, bool centred, const std::string &others, int ms,
                             long long *took) {
    long long from = nowms();
    std::string diff;
    for (;;) {
        terminal t;
        readpane(s, "clock", t);
        boxplace(centred, t.cols, t.rows, &t.dx, &t.dy);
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
        // the clock, two seconds before a minute's whole redraw. It ends
        // by itself after two minutes, and the server with it, should
        // the test be killed before it ends the server.
        std::string script = scratch("tmux-clock.sh");
        std::ofstream out(script);
        out << "seq 1 100\nprintf '\\033[H\\033[2J%s\\n' '" << line
            << "'\nexec timeout --foreground 120 env";
        for (const std::string &e : fakedenv({"FAKETIME=@2026-12-20 10:05:58"}))
            out << " '" << e << "'";
        out << " " << BCDCLOCK_EXE << (centred ? " --center" : "") << "\n";
        out.close();
        tmuxserver s;
        int status = 0;
        std::string said =
            tmux(s, "new-session -d -s clock -x 80 -y 25 'sh " + script + "'", &status);
        ASSERT_EQ(status, 0) << said;
        long long took = 0;
        std::string above = std::string("\x1b[1;1H") + line;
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
        std::remove(script.c_str());
    }
}
