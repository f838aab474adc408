// The archives of the static program for any Linux, as make package
// leaves them in dist/: each one folder holding the stripped program,
// which needs no loader and no library, its man page, README.md and
// LICENSE. Each program runs here under qemu-user, with no library path
// given (the arm ones; this machine's own too, so that libfaketime, loaded
// into qemu, sets its clock): the dial past 2038-01-19, where a 32-bit
// time_t ends, the big dial, a zone's local time read from the system's
// zone files, and the screensaver ended by a key, the screen given back.
// This machine's own program runs natively as well.
#include "harness/golden.h"
#include "harness/shown.h"
#include "harness/tools.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <ctime>
#include <filesystem>
#include <sstream>

static void PrintTo(const linuxarch &a, std::ostream *os) {
    *os << a.debian;
}

class Static : public testing::TestWithParam<linuxarch> {};

// The architecture's name in the archive's (the processor's; armhf for
// the hard-float ARM of Debian's armhf).
static std::string archivearch(const linuxarch &a) {
    return a.processor == "arm" ? "armhf" : a.processor;
}

static std::string archivename(const linuxarch &a) {
    return "bcdclock-" BCDCLOCK_VERSION "-linux-" + archivearch(a);
}

static std::string archive(const linuxarch &a) {
    return std::string(PACKAGE_BUILDS) + "/dist/" + archivename(a) + ".tar.gz";
}

// The program, unpacked from the archive into a folder of this test
// process's own.
static std::string unpacked(const linuxarch &a) {
    std::string dir = scratch("static-" + a.debian);
    std::string exe = dir + "/" + archivename(a) + "/bcdclock";
    if (!exists(exe)) {
        std::filesystem::create_directories(dir);
        int status = -1;
        std::string log = output("tar -xzf " + archive(a) + " -C " + dir, &status);
        EXPECT_EQ(status, 0) << log;
    }
    return exe;
}

// Starts the archive's program under qemu-user at a faked instant, with
// settings and options.
static void startstatic(terminal &t, const linuxarch &a, const std::string &faketime,
                        const std::vector<std::string> &options = {},
                        const std::vector<std::string> &env = {}) {
    std::vector<std::string> argv = {a.qemu, "-U", "LD_PRELOAD", unpacked(a)};
    argv.insert(argv.end(), options.begin(), options.end());
    std::vector<std::string> settings = {"FAKETIME_FMT=%s", "FAKETIME=@" + faketime};
    settings.insert(settings.end(), env.begin(), env.end());
    start(t, argv, fakedenv(settings));
}

#define NEED_ARCHIVE(a) NEED(exists(archive(a)), "needs " + archive(a) + " (make package)")
#define NEED_RUN(a)                                                                                \
    NEED_ARCHIVE(a);                                                                               \
    NEED(havefaketime() && have(a.qemu), "needs libfaketime and " + a.qemu + " (scripts/deps)")

TEST_P(Static, ArchiveHoldsTheStrippedStaticProgramAndItsTexts) {
    const linuxarch a = GetParam();
    NEED_ARCHIVE(a);
    NEED(have("readelf"), "needs readelf (binutils)");
    // Owned by root, in one folder, readable by all, the program alone
    // executable.
    const std::string name = archivename(a);
    std::vector<std::string> listing;
    for (const std::string &line : lines(output("tar -tvzf " + archive(a)))) {
        std::istringstream fields(line);
        std::string mode, owner, size, day, time, path;
        fields >> mode >> owner >> size >> day >> time >> path;
        listing.push_back(mode + " " + owner + " " + path);
    }
    EXPECT_EQ(listing, (std::vector<std::string>{
                           "drwxr-xr-x 0/0 " + name + "/",
                           "-rw-r--r-- 0/0 " + name + "/LICENSE",
                           "-rw-r--r-- 0/0 " + name + "/README.md",
                           "-rwxr-xr-x 0/0 " + name + "/bcdclock",
                           "-rw-r--r-- 0/0 " + name + "/bcdclock.1",
                       }));
    const std::string exe = unpacked(a);
    const std::string dir = exe.substr(0, exe.rfind('/'));
    EXPECT_EQ(contents(dir + "/README.md"), contents(SOURCE_DIR "/README.md"));
    EXPECT_EQ(contents(dir + "/LICENSE"), contents(SOURCE_DIR "/LICENSE"));
    std::string man = contents(dir + "/bcdclock.1");
    EXPECT_TRUE(man.starts_with(".TH BCDCLOCK 1 ")) << man.substr(0, 80);
    EXPECT_NE(man.find("\"bcdclock " BCDCLOCK_VERSION "\""), std::string::npos);

    // No program interpreter (the loader a dynamic program names), no
    // shared library, no symbols; for the architecture named.
    const std::string machine = a.processor == "x86_64"    ? "Advanced Micro Devices X86-64"
                                : a.processor == "aarch64" ? "AArch64"
                                                           : "ARM";
    std::string header = output("readelf -h " + exe);
    EXPECT_NE(header.find("Machine:                           " + machine + "\n"),
              std::string::npos)
        << header;
    EXPECT_NE(header.find("Type:                              EXEC"), std::string::npos) << header;
    std::string segments = output("readelf -lW " + exe);
    EXPECT_EQ(segments.find("INTERP"), std::string::npos) << segments;
    EXPECT_EQ(segments.find("DYNAMIC"), std::string::npos) << segments;
    EXPECT_EQ(output("readelf -SW " + exe).find(".symtab"), std::string::npos) << "not stripped";
}

// The plain dial past the end of a 32-bit time_t and in 2106, and the big
// one, as the golden screens have them.
TEST_P(Static, ShowsTheDialAndTheBigDialPast2038) {
    const linuxarch a = GetParam();
    NEED_RUN(a);
    const struct {
        std::vector<std::string> options;
        const char *faketime, *instant, *next; // the instant in seconds since the epoch
        int k, dy;
    } cases[] = {
        {{}, "2147594709", "12:5:9", "12:5:10", 1, 0},         // 2038-01-20 10:05:09 UTC
        {{}, "4294425785", "2:3:5", "2:3:6", 1, 0},            // 2106-02-01 00:03:05 UTC
        {{"--big"}, "2147594709", "12:5:9", "12:5:10", 2, -2}, // 80x25: size 2
    };
    for (auto c : cases) {
        SCOPED_TRACE(std::string(c.faketime) + (c.options.empty() ? "" : " " + c.options[0]));
        terminal t;
        snapshot blank = snap(t);
        startstatic(t, a, c.faketime, c.options);
        t.k = c.k;
        t.dy = c.dy;
        ASSERT_TRUE(nextframe(t, 10000));
        std::string shown = readout(t);
        ASSERT_TRUE(shown == c.instant || shown == c.next) << "readout shows " << shown;
        EXPECT_EQ(comparegolden(t, goldenfor(shown), blank), "") << "at " << shown;
    }
}

// --local in Kolkata (UTC+5:30), whose rules the program reads from the
// system's zone files at run time, as a dynamic program does.
TEST_P(Static, ShowsALocalZoneFromTheSystemsZoneFiles) {
    const linuxarch a = GetParam();
    NEED_RUN(a);
    terminal t;
    snapshot blank = snap(t);
    startstatic(t, a, "1797761109", {"--local"}, {"TZ=Asia/Kolkata"}); // 2026-12-20 10:05:09 UTC
    ASSERT_TRUE(nextframe(t, 10000));
    std::string shown = readout(t);
    ASSERT_TRUE(shown == "15:35:9" || shown == "15:35:10") << "readout shows " << shown;
    EXPECT_EQ(compareshown(t, shown, blank), "");
}

// The architectures that have an archive.
static std::vector<linuxarch> staticarches() {
    std::vector<linuxarch> arches;
    for (const linuxarch &a : linuxarches())
        if (a.debian == "amd64" || a.debian == "arm64" || a.debian == "armhf")
            arches.push_back(a);
    return arches;
}

// This machine's architecture among those that have an archive; its
// Debian name empty where it has none.
static linuxarch nativestatic() {
    for (const linuxarch &a : staticarches())
        if (a.debian == NATIVE_DEBARCH)
            return a;
    return {};
}

// This machine's own program, run as a user runs it: no emulator, the
// real clock.
TEST(Static, ThisMachinesProgramRunsNativelyInALocalZone) {
    const linuxarch a = nativestatic();
    NEED(!a.debian.empty(), "no archive is made for " NATIVE_DEBARCH);
    NEED_ARCHIVE(a);
    terminal t;
    snapshot blank = snap(t);
    start(t, {unpacked(a), "-l"}, {"TZ=Asia/Kolkata"});
    ASSERT_TRUE(nextframe(t, 5000));
    std::string shown = readout(t);
    int kolkata = static_cast<int>((std::time(nullptr) + 19800) % 86400);
    int off = (secondsofday(shown) - kolkata + 86400) % 86400;
    EXPECT_TRUE(off <= 1 || off == 86399) << "readout shows " << shown;
    EXPECT_EQ(compareshown(t, shown, blank), "");
}

// The README's lines that install an archive by hand, run as they stand
// but for sudo, with /usr/local inside a folder of the test's own and
// this machine's archive named: the program runs from there, and man
// finds its page.
TEST(Static, TheReadmesLinesInstallAnArchive) {
    const linuxarch a = nativestatic();
    NEED(!a.debian.empty(), "no archive is made for " NATIVE_DEBARCH);
    NEED_ARCHIVE(a);
    NEED(have("man"), "needs man (man-db: scripts/deps)");
    std::string block = readmeblock(contents(SOURCE_DIR "/README.md"), "To install it by hand");
    ASSERT_NE(block.find("install"), std::string::npos) << "no lines in the README";
    const std::string dir = scratchfolder("readme-install");
    for (auto [from, to] : {std::pair<std::string, std::string>{"sudo ", ""},
                            {"/usr/local", dir + "/usr/local"},
                            {"bcdclock-" BCDCLOCK_VERSION "-linux-x86_64", archivename(a)}})
        for (size_t at = 0; (at = block.find(from, at)) != std::string::npos; at += to.size())
            block.replace(at, from.size(), to);
    int status = -1;
    std::string log = output("set -e; cd " + dir + "; cp " + archive(a) + " .\n" + block, &status);
    ASSERT_EQ(status, 0) << block << log;
    EXPECT_EQ(output(dir + "/usr/local/bin/bcdclock --version"), "bcdclock " BCDCLOCK_VERSION "\n");
    EXPECT_EQ(output("MANPATH=" + dir + "/usr/local/share/man man -w bcdclock"),
              dir + "/usr/local/share/man/man1/bcdclock.1\n");
    std::filesystem::remove_all(dir);
}

// The screensaver on a terminal that keeps the screen behind its
// alternate one: a key ends it with status 0, and the screen is as before.
TEST_P(Static, AKeyEndsTheScreensaverAndGivesTheScreenBack) {
    const linuxarch a = GetParam();
    NEED_RUN(a);
    terminal t;
    vterm_screen_enable_altscreen(t.screen, 1);
    feed(t, "\x1b[1;1H$ before the clock\x1b[10;20Hunder the dial\x1b[24;1H$ ");
    snapshot before = snap(t);
    startstatic(t, a, "1797761109", {"--screensaver"});
    ASSERT_TRUE(nextframe(t, 10000));
    EXPECT_NE(snap(t), before) << "no screen of its own";
    typekeys(t, "q");
    for (long long end = nowms() + 5000; !t.ended && nowms() < end;)
        pump(t, 50);
    ASSERT_TRUE(t.ended) << "a key did not end it";
    EXPECT_EQ(howended(t), waitstatus(0));
    EXPECT_EQ(snap(t), before) << "the screen after the clock";
}

INSTANTIATE_TEST_SUITE_P(Linux, Static, testing::ValuesIn(staticarches()),
                         [](const testing::TestParamInfo<linuxarch> &info) {
                             return info.param.debian;
                         });
