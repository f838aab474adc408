// The programs built for the other Debian architectures (the Raspberry Pi's
// arm64 and armhf, 32-bit PCs' i386), run under qemu-user in the test
// terminal. libfaketime is loaded into qemu itself and kept from the guest:
// the guest's clock calls become qemu's calls to this machine's C library,
// which libfaketime fakes whatever the width of the guest's time_t. So
// instants past 2038-01-19 03:14:07 UTC, where a 32-bit time_t ends, show
// whether the program reads the clock in 64 bits.
#include "harness/golden.h"
#include "harness/shown.h"
#include "harness/tools.h"

#include <gtest/gtest.h>

static void PrintTo(const linuxarch &a, std::ostream *os) {
    *os << a.debian;
}

class Emulated : public testing::TestWithParam<linuxarch> {};

// The program of this architecture, as its package build made it.
static std::string foreignexe(const linuxarch &a) {
    return std::string(PACKAGE_BUILDS) + "/build-deb-" + a.debian + "/bcdclock";
}

// Starts the program of this architecture at a faked instant.
static void startforeign(terminal &t, const linuxarch &a, const std::string &faketime) {
    start(t, {a.qemu, "-L", "/usr/" + a.triplet, "-U", "LD_PRELOAD", foreignexe(a)},
          fakedenv({"FAKETIME=" + faketime}));
}

// The architectures of the packages other than this machine's own.
static std::vector<linuxarch> foreignarches() {
    std::vector<linuxarch> arches;
    for (const linuxarch &a : linuxarches())
        if (a.debian != NATIVE_DEBARCH)
            arches.push_back(a);
    return arches;
}

#define NEED_FOREIGN(a)                                                                            \
    NEED(havefaketime() && have(a.qemu) && exists(foreignexe(a)),                                  \
         "needs libfaketime, " + a.qemu + " and the " + a.debian +                                 \
             " program (scripts/deps; make debs)")

TEST_P(Emulated, MatchesGoldenScreensPast2038) {
    const linuxarch f = GetParam();
    NEED_FOREIGN(f);
    const struct {
        const char *faketime, *instant, *next;
    } cases[] = {
        {"@2038-01-20 10:05:09", "12:5:9", "12:5:10"},
        {"@2106-02-01 00:03:05", "2:3:5", "2:3:6"},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.faketime);
        terminal t;
        snapshot blank = snap(t);
        startforeign(t, f, c.faketime);
        ASSERT_TRUE(nextframe(t, 10000));
        std::string shown = readout(t);
        ASSERT_TRUE(shown == c.instant || shown == c.next) << "readout shows " << shown;
        EXPECT_EQ(comparegolden(t, goldenfor(shown), blank), "") << "at " << shown;
    }
}

// Every second across the end of a 32-bit time_t, in order, lamps and
// readout agreeing.
TEST_P(Emulated, RunsOnAcrossTheEndOf32BitTime) {
    const linuxarch f = GetParam();
    NEED_FOREIGN(f);
    terminal t;
    snapshot blank = snap(t);
    startforeign(t, f, "@2038-01-19 03:14:05");
    std::vector<std::string> shown;
    std::string fault;
    watchframes(t, 10000, [&] {
        shown.push_back(readout(t));
        if (fault.empty())
            fault = framefault(t) + comparegolden(t, goldenfor("23:59:59"), blank, true);
        return shown.back() != "5:14:10";
    });
    EXPECT_EQ(fault, "");
    ASSERT_GE(shown.size(), 4u) << testing::PrintToString(shown);
    EXPECT_EQ(shown.back(), "5:14:10") << testing::PrintToString(shown);
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_EQ(secondsofday(shown[i]), secondsofday(shown[i - 1]) + 1)
            << shown[i - 1] << " is followed by " << shown[i];
}

INSTANTIATE_TEST_SUITE_P(Linux, Emulated, testing::ValuesIn(foreignarches()),
                         [](const testing::TestParamInfo<linuxarch> &info) {
                             return info.param.debian;
                         });
