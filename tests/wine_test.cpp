// The 32-bit Windows build under Wine, in the same pseudo-terminal and
// terminal emulator as the terminal build. Wine's clock cannot be faked, so
// these tests check the static dial against the golden screens, that lamps
// and readout agree, and that the readout shows the real time.
#include "terminal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

static bool haveexe() {
    struct stat st {};
    return stat(BCDCLOCK_WIN32_EXE, &st) == 0;
}

static bool havewine() {
    return system("command -v wine >/dev/null 2>&1") == 0;
}

#define NEED_WINE()                                                                                \
    NEED(havewine() && haveexe(),                                                                  \
         "needs wine and " BCDCLOCK_WIN32_EXE " (scripts/deps --windows; make win32)")

static void startwine(terminal &t) {
    t.defaultgreyonblack = true;
    start(t, {"wine", BCDCLOCK_WIN32_EXE},
          {"WINEPREFIX=" WINE_PREFIX, "WINEDEBUG=-all",
           "WINEDLLOVERRIDES=mscoree,mshtml=", "LC_ALL=C.UTF-8", "DISPLAY="});
}

TEST(Wine, DialMatchesTheTerminalBuild) {
    NEED_WINE();
    terminal t;
    startwine(t);
    snapshot blank = snap(t);
    // Wine's first start in a prefix is slow: wait for the first frame, not
    // a fixed time.
    ASSERT_TRUE(nextframe(t, 90000)) << "no frame from the Windows build";
    pump(t, 200);
    EXPECT_EQ(comparegolden(t, goldenfor("23:59:59"), blank, true), "");
}

TEST(Wine, ReadoutAndLampsShowTheCurrentTimeAtLowCpu) {
    NEED_WINE();
    terminal t;
    startwine(t);
    ASSERT_TRUE(nextframe(t, 90000)) << "no frame from the Windows build";
    // Wine's loader becomes the program: the process is the clock's own.
    double cpufrom = runseconds(t.pid);
    int frames = 0;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(nextframe(t, 3000)) << "the clock stopped redrawing";
        ++frames;
        std::string shown = readout(t);
        EXPECT_LE(secondsoff(shown), 2) << "shows " << shown;
        EXPECT_EQ(lampreading(t), shown);
        // A one-digit field shows a blank after its digit, never a stale
        // digit or a stand-in for the zero byte.
        EXPECT_EQ(readoutcells(t), readoutlayout(shown));
    }
    EXPECT_EQ(frames, 4);
    EXPECT_LT(runseconds(t.pid) - cpufrom, 0.3) << "CPU seconds over four seconds";
}
