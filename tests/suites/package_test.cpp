// The packages as a user meets them: the Debian package judged by lintian,
// installed with dpkg, run from the PATH and removed again; the Windows zip
// opened.
#include "harness/golden.h"
#include "harness/shown.h"
#include "harness/tools.h"

#include <gtest/gtest.h>

#include <cstdio>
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
