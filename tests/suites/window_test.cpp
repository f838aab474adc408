// The dial on a live terminal window, which keeps nothing of its own: too
// small for the dial, resized while the clock runs, written over by others
// while the clock is stopped.
#include "harness/golden.h"
#include "harness/shown.h"
#include "harness/tools.h"

#include <gtest/gtest.h>

#include <csignal>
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
