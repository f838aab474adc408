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
// program where the package puts it, and its handover script in the
// package's own folder of helpers, which it names too. There is no
// preinst; what the other maintainer scripts do is the table below.
TEST(Package, ShipsTheWallClockUnitWithItsHandoverScript) {
    NEED_DEB();
    std::string unit = output("dpkg-deb --fsys-tarfile " DEB_PACKAGE
                              " | tar -xO ./usr/lib/systemd/system/bcdclock@.service");
    EXPECT_NE(unit.find("\nExecStart=/usr/bin/bcdclock --big --local\n"), std::string::npos)
        << unit;
    for (const char *step : {"ExecStartPre=-/usr/libexec/bcdclock/handover start %n %i\n",
                             "ExecStopPost=-/usr/libexec/bcdclock/handover stop %n %i\n"})
        EXPECT_NE(unit.find(step), std::string::npos) << step << " not in\n" << unit;
    EXPECT_NE(output("dpkg-deb -c " DEB_PACKAGE " | grep ' ./usr/libexec/bcdclock/handover$'")
                  .find("-rwxr-xr-x root/root"),
              std::string::npos);
    EXPECT_EQ(output("dpkg-deb -I " DEB_PACKAGE).find("preinst"), std::string::npos);
}

// The maintainer scripts as dpkg runs them on a booted system with one
// clock running, with systemctl and deb-systemd-invoke answered by
// stand-ins that note their arguments (list-units answers with the
// clock), and /run and /etc/systemd replaced for them (in a mount
// namespace of their own) by a booted system's with that clock enabled:
// installing starts and enables nothing; an upgrade restarts the running
// clock onto the new program, and stops none; removing stops it, and
// purging removes its link.
TEST(Package, MaintainerScriptsOnEachOccasion) {
    NEED_DEB();
    NEED(getuid() == 0 && have("unshare"), "the maintainer scripts' test needs root and unshare");
    namespace fs = std::filesystem;
    fs::path dir = scratch("maintainer");
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    std::string d = dir.string();
    std::ofstream(dir / "bin/systemctl")
        << "#!/bin/sh\necho \"systemctl $*\" >>" << d << "/calls\n"
        << "[ \"$1\" != list-units ] || echo 'bcdclock@tty1.service loaded active running "
           "Binary-coded-decimal wall clock on tty1'\n";
    std::ofstream(dir / "bin/deb-systemd-invoke")
        << "#!/bin/sh\necho \"deb-systemd-invoke $*\" >>" << d << "/calls\n";
    for (const char *tool : {"bin/systemctl", "bin/deb-systemd-invoke"})
        fs::permissions(dir / tool, fs::perms::owner_all);
    output("dpkg-deb -e " DEB_PACKAGE " " + d + "/control");
    const char *wants = "/etc/systemd/system/multi-user.target.wants";
    const std::string link = std::string(wants) + "/bcdclock@tty1.service\n";
    const std::string list = "systemctl list-units --plain --no-legend bcdclock@*.service\n";
    const struct {
        const char *script, *args, *calls;
        bool linked; // the clock's link is there after
    } occasions[] = {
        {"postinst", "configure", "", true},
        {"prerm", "upgrade 1.0+1", "", true},
        {"postinst", "configure 1.0", "daemon-reload\nlist\ntry-restart", true},
        {"prerm", "remove", "list\nstop", true},
        {"postrm", "remove", "daemon-reload", true},
        {"postrm", "purge", "daemon-reload", false},
    };
    for (const auto &o : occasions) {
        SCOPED_TRACE(std::string(o.script) + " " + o.args);
        fs::remove(dir / "calls");
        std::string in = "mount -t tmpfs none /run && mkdir -p /run/systemd/system && "
                         "mount -t tmpfs none /etc/systemd && mkdir -p " +
                         std::string(wants) +
                         " && ln -s /usr/lib/systemd/system/bcdclock@.service " + wants +
                         "/bcdclock@tty1.service && PATH=" + d + "/bin:$PATH " + d + "/control/" +
                         o.script + " " + o.args + " && find /etc/systemd -name 'bcdclock*'";
        EXPECT_EQ(output("unshare --mount sh -c \"" + in + "\""), o.linked ? link : "");
        std::string calls;
        for (const std::string &call : lines(std::string(o.calls)))
            calls += call == "daemon-reload" ? "systemctl daemon-reload\n"
                     : call == "list"        ? list
                                      : "deb-systemd-invoke " + call + " bcdclock@tty1.service\n";
        EXPECT_EQ(contents(d + "/calls"), calls);
    }
    fs::remove_all(dir);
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
    holdsystemlock();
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
    // The README speaks to Windows users: how to start it in a console
    // window, nothing of building it on Debian.
    std::string readme = output("unzip -p " WIN32_ZIP " README.txt");
    EXPECT_NE(readme.find("bcdclock.exe --center"), std::string::npos) << readme;
    for (const char *unix : {"apt", "make ", "sudo", ".md"})
        EXPECT_EQ(readme.find(unix), std::string::npos) << unix << " in README.txt";
}

// The wall clock's unit as systemd reads it: systemd-analyze verify says
// nothing of it (its man page found where the build has it), and its
// command lines, run in the test terminal as on a Linux console
// (TERM=linux) with the real setterm, keep the console from blanking and
// hide the cursor, then show the dial as large as the terminal holds it,
// in its middle, in local time. What it does
// on a booted system is the boot tests' part. The program and the
// handover script are the build's, in place of the installed ones; the
// script runs in a mount namespace of its own, with /run its own.
TEST(Package, WallClockUnitVerifiesAndShowsTheBigClockOnAConsole) {
    NEED(have("systemd-analyze") && have("setterm"),
         "needs systemd-analyze and setterm (scripts/deps installs systemd)");
    NEED(havefaketime(), "libfaketime is not installed (scripts/deps installs it)");
    NEED(getuid() == 0 && have("unshare"), "the unit's commands run as root, in unshare");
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
    const std::string script = "/bcdclock/handover ";
    for (at = unit.find(script); at != std::string::npos; at = unit.find(script, at + 1)) {
        from = unit.rfind('=', at) + 2;
        unit.replace(from, at + script.size() - 1 - from, SOURCE_DIR "/packaging/handover");
    }
    std::ofstream(dir / "bcdclock@.service") << unit;
    EXPECT_EQ(output("MANPATH=" + (dir / "man").string() + " systemd-analyze verify " +
                     (dir / "bcdclock@tty2.service").string()),
              "");

    // ExecStartPre and ExecStart as systemd runs them for tty2, each
    // without its prefix ("-": its failure is ignored).
    std::string pre, run;
    for (const std::string &line : lines(unit)) {
        for (auto [key, command] : {std::pair{"ExecStartPre=", &pre}, {"ExecStart=", &run}})
            if (line.starts_with(key))
                *command = line.substr(line.find_first_not_of("-@:+!", std::strlen(key)));
    }
    ASSERT_FALSE(pre.empty() || run.empty()) << unit;
    ASSERT_TRUE(pre.ends_with(" start %n %i")) << pre;
    pre.replace(pre.size() - 5, 5, "bcdclock@tty2.service tty2");
    terminal t;
    t.linuxconsole = true; // the unit's TERM=linux: the big lamps full blocks
    snapshot blank = snap(t);
    start(
        t,
        {"unshare", "--mount", "sh", "-c", "mount -t tmpfs none /run && " + pre + "; exec " + run},
        fakedenv({"FAKETIME=2026-12-20 10:05:09", "TZ=UTC"}));
    std::string said;
    char buf[4096];
    for (long long end = nowms() + 1500; nowms() < end;)
        said.append(buf, takeoutput(t, 100, buf));
    for (const char *sequence : {"\x1b[9;0]", "\x1b[?25l"})
        EXPECT_NE(said.find(sequence), std::string::npos) << "no " << sequence + 1;
    feed(t, said);
    t.k = bigfits(t.cols, t.rows);
    t.dx = (t.cols - bigcols(t.k)) / 2 - 17;
    t.dy = (t.rows - bigrows(t.k)) / 2 - 3;
    EXPECT_EQ(compareshown(t, "10:5:9", blank), "");
    fs::remove_all(dir);
}
