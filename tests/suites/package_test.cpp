// The packages as a user meets them: the Debian package judged by lintian,
// installed with dpkg, run from the PATH and removed again; the Windows zip
// opened.
#include "harness/golden.h"
#include "harness/shown.h"
#include "harness/tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#define NEED_DEB()                                                                                 \
    NEED(exists(DEB_PACKAGE), "no " DEB_PACKAGE " (make package; scripts/deps installs dpkg-dev)")

TEST(Package, LintianReportsNoErrorsOrWarnings) {
    NEED_DEB();
    NEED(have("lintian"), "lintian is not installed (scripts/deps installs it)");
    std::string report = output("lintian " DEB_PACKAGE);
    for (const std::string &line : lines(report))
        EXPECT_FALSE(line.starts_with("E: ") || line.starts_with("W: ")) << line;
    // man's own check of the page, as groff formats it.
    std::string page = scratch("bcdclock.1.gz");
    output("dpkg-deb --fsys-tarfile " DEB_PACKAGE
           " | tar -xO ./usr/share/man/man1/bcdclock.1.gz > " +
           page);
    EXPECT_EQ(output("MANWIDTH=80 man --warnings -l " + page + " 2>&1 >/dev/null"), "");
    std::remove(page.c_str());
}

// The wall clock's unit is in the package where systemd looks, naming the
// program where the package puts it. Installing it enables nothing: the
// package has no preinst or postinst, only the prerm that stops its clocks
// when it is removed (not upgraded) and the postrm that removes, when it
// is purged, what systemctl made for them.
TEST(Package, ShipsTheWallClockUnitAndEnablesNothing) {
    NEED_DEB();
    std::string unit = output("dpkg-deb --fsys-tarfile " DEB_PACKAGE
                              " | tar -xO ./usr/lib/systemd/system/bcdclock@.service");
    EXPECT_NE(unit.find("\nExecStart=/usr/bin/bcdclock --center --local\n"), std::string::npos)
        << unit;
    std::string control = output("dpkg-deb -I " DEB_PACKAGE);
    for (const char *script : {"preinst", "postinst"})
        EXPECT_EQ(control.find(script), std::string::npos) << script << " in\n" << control;
    std::string prerm = output("dpkg-deb --ctrl-tarfile " DEB_PACKAGE " | tar -xO ./prerm");
    std::string postrm = output("dpkg-deb --ctrl-tarfile " DEB_PACKAGE " | tar -xO ./postrm");
    EXPECT_NE(prerm.find("[ \"$1\" = remove ]"), std::string::npos) << prerm;
    EXPECT_NE(prerm.find("deb-systemd-invoke stop"), std::string::npos) << prerm;
    EXPECT_NE(postrm.find("[ \"$1\" = purge ]"), std::string::npos) << postrm;
}

// --local reads the zone files for the zones that TZ names.
TEST(Package, RecommendsTheZoneFiles) {
    NEED_DEB();
    EXPECT_EQ(output("dpkg-deb -f " DEB_PACKAGE " Recommends"), "tzdata\n");
}

// What a user does with the installed package: run it from the PATH and
// read its manual. Returns at the first fatal failure; the package is
// removed after it all the same.
static void useinstalled() {
    EXPECT_EQ(output("command -v bcdclock"), "/usr/bin/bcdclock\n");
    terminal t;
    snapshot blank = snap(t);
    start(t, {"bcdclock"});
    ASSERT_TRUE(nextframe(t, 5000)) << "the installed clock drew no frame";
    EXPECT_EQ(comparegolden(t, goldenfor("23:59:59"), blank, true), "");
    EXPECT_EQ(lampreading(t), readout(t));
    EXPECT_EQ(output("man -w bcdclock"), "/usr/share/man/man1/bcdclock.1.gz\n");
    EXPECT_EQ(output("find /etc/systemd -name 'bcdclock*' 2>/dev/null"), "")
        << "installing enabled the wall clock";
}

TEST(Package, InstallsRunsFromThePathAndRemovesEveryFile) {
    NEED_DEB();
    NEED(getuid() == 0 && have("dpkg"), "installing the package needs root and dpkg");
    NEED(output("dpkg-query -W -f='${Status}' bcdclock").find("installed") == std::string::npos,
         "bcdclock is already installed on this system; the test would replace it");
    int status = 0;
    std::string said = output("dpkg -i " DEB_PACKAGE, &status);
    std::vector<std::string> installed = lines(output("dpkg -L bcdclock"));
    if (status == 0)
        useinstalled();
    else
        ADD_FAILURE() << said;

    // Removed whatever failed above, so that the next run finds the system
    // as this one did.
    said = output("dpkg --purge bcdclock", &status);
    ASSERT_EQ(status, 0) << said;
    // What is still there must belong to other packages (/usr/bin, say).
    for (const std::string &path : installed) {
        if (!exists(path))
            continue;
        EXPECT_EQ(system(("dpkg -S " + path + " >/dev/null 2>&1").c_str()), 0)
            << path << " is left behind";
    }
    EXPECT_FALSE(exists("/usr/share/doc/bcdclock"));
}

TEST(Package, ZipHoldsTheTestedProgramAndItsTextsWithWindowsLineEnds) {
    NEED(exists(WIN32_ZIP) && exists(BCDCLOCK_WIN32_EXE),
         "no " WIN32_ZIP " (scripts/deps; make package)");
    NEED(have("unzip"), "unzip is not installed (scripts/deps installs it)");
    std::vector<std::string> names = lines(output("unzip -Z1 " WIN32_ZIP));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"bcdclock.exe", "README.txt", "LICENSE.txt"}));
    EXPECT_EQ(names.size(), 3u);
    EXPECT_TRUE(output("unzip -p " WIN32_ZIP " bcdclock.exe") == contents(BCDCLOCK_WIN32_EXE))
        << "the program in the zip is not " BCDCLOCK_WIN32_EXE;
    for (const char *text : {"README.txt", "LICENSE.txt"}) {
        std::string body = output(std::string("unzip -p " WIN32_ZIP " ") + text);
        EXPECT_GT(body.size(), 500u) << text;
        size_t bare = 0;
        for (size_t i = 0; i < body.size(); ++i)
            bare += body[i] == '\n' && (i == 0 || body[i - 1] != '\r');
        EXPECT_EQ(bare, 0u) << text << " has lines that end without CR";
    }
    EXPECT_NE(output("unzip -p " WIN32_ZIP " LICENSE.txt").find("MIT License"), std::string::npos);
}

// The wall clock's unit as systemd reads it: systemd-analyze verify says
// nothing of it (its man page found where the build has it), and its
// command lines, run in the test terminal as on a Linux console, keep the
// console from blanking and hide the cursor, then show the centred dial in
// local time. What it does on a booted system is the boot tests' part. The program is the build's,
// in place of the installed one.
TEST(Package, WallClockUnitVerifiesAndShowsTheCentredClockOnAConsole) {
    NEED(have("systemd-analyze") && have("setterm"),
         "needs systemd-analyze and setterm (scripts/deps installs systemd)");
    NEED(havefaketime(), "libfaketime is not installed (scripts/deps installs it)");
    namespace fs = std::filesystem;
    fs::path dir = scratch("unit");
    fs::remove_all(dir);
    fs::create_directories(dir / "man/man1");
    fs::copy(BUILD_DIR "/bcdclock.1.gz", dir / "man/man1");
    std::string unit = contents(BUILD_DIR "/bcdclock@.service");
    size_t at = unit.find("\nExecStart=");
    ASSERT_NE(at, std::string::npos) << unit;
    size_t from = at + 11, to = unit.find(' ', from);
    unit.replace(from, to - from, BCDCLOCK_EXE);
    std::ofstream(dir / "bcdclock@.service") << unit;
    EXPECT_EQ(output("MANPATH=" + (dir / "man").string() + " systemd-analyze verify " +
                     (dir / "bcdclock@tty2.service").string()),
              "");

    // The ExecStartPre that sets the console up (the other one keeps the
    // blanking time in /run), then ExecStart, each without its prefix
    // ("-": its failure is ignored).
    std::string pre, run;
    for (const std::string &line : lines(unit)) {
        for (auto [key, command] : {std::pair{"ExecStartPre=", &pre}, {"ExecStart=", &run}})
            if (line.starts_with(key) && line.find("/run/") == std::string::npos)
                *command = line.substr(line.find_first_not_of("-@:+!", std::strlen(key)));
    }
    ASSERT_FALSE(pre.empty() || run.empty()) << unit;
    terminal t;
    snapshot blank = snap(t);
    start(t, {"sh", "-c", pre + "; exec " + run},
          fakedenv({"FAKETIME=2026-12-20 10:05:09", "TERM=linux", "TZ=UTC"}));
    std::string said;
    char buf[4096];
    for (long long end = nowms() + 1500; nowms() < end;)
        said.append(buf, takeoutput(t, 100, buf));
    for (const char *sequence : {"\x1b[9;0]", "\x1b[?25l"})
        EXPECT_NE(said.find(sequence), std::string::npos) << "no " << sequence + 1;
    feed(t, said);
    t.dx = 10;
    t.dy = 3;
    EXPECT_EQ(compareshown(t, "10:5:9", blank), "");
    fs::remove_all(dir);
}
