// The RPM packages as the RPM distributions judge them and as a user meets
// them: rpmlint, what each holds and requires, and each installed into an
// empty root of its own, run from there (the aarch64 one under qemu-user)
// and removed again.
#include "harness/golden.h"
#include "harness/tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

// One package, and how its program is run on this machine.
struct rpmpackage {
    const char *arch, *file;
    const char *machine;          // the program's processor, as readelf names it
    std::vector<std::string> run; // what runs the program before its path
};

// What runs a program of this RPM architecture here: nothing for this
// machine's own, else qemu-user on the architecture's sysroot.
static std::vector<std::string> runner(const std::string &rpmarch) {
    for (const linuxarch &a : linuxarches())
        if (a.rpm == rpmarch && a.debian != NATIVE_DEBARCH)
            return {a.qemu, "-L", "/usr/" + a.triplet};
    return {};
}

static const rpmpackage rpms[] = {
    {"x86_64", RPM_X86_64, "Advanced Micro Devices X86-64", runner("x86_64")},
    {"aarch64", RPM_AARCH64, "AArch64", runner("aarch64")},
};

#define NEED_RPM(p)                                                                                \
    NEED(exists(p.file) && have("rpm"),                                                            \
         std::string("no ") + p.file + " (make package; scripts/deps installs rpm)")

// The oldest C library the programs need, as the README says.
static const char *const oldestglibc = "2.34";

// The newest version of the C library that requirements name, such as
// "2.34" of "libc.so.6(GLIBC_2.34)(64bit)".
static std::string newestglibc(const std::vector<std::string> &requirements) {
    const std::string mark = "libc.so.6(GLIBC_";
    std::string newest;
    std::vector<int> best;
    for (const std::string &r : requirements) {
        if (!r.starts_with(mark))
            continue;
        std::string version = r.substr(mark.size(), r.find(')') - mark.size());
        int major = 0, minor = 0, patch = 0;
        std::sscanf(version.c_str(), "%d.%d.%d", &major, &minor, &patch);
        std::vector<int> parts = {major, minor, patch};
        if (parts > best) {
            best = parts;
            newest = version;
        }
    }
    return newest;
}

TEST(Rpm, RpmlintReportsNothingButTheMissingSignature) {
    NEED(have("rpmlint"), "rpmlint is not installed (scripts/deps installs it)");
    for (const rpmpackage &p : rpms) {
        SCOPED_TRACE(p.arch);
        NEED_RPM(p);
        std::string report =
            output(std::string("rpmlint -c " SOURCE_DIR "/packaging/rpmlint.toml ") + p.file);
        std::vector<std::string> found;
        for (const std::string &line : lines(report))
            if (line.starts_with("bcdclock."))
                found.push_back(line);
        EXPECT_EQ(found,
                  std::vector<std::string>{"bcdclock." + std::string(p.arch) + ": E: no-signature"})
            << report;
    }
}

// The package owns its files and its doc folder, not the system's folders;
// its requirements are those of its program, computed by rpmbuild; the
// program is built for the package's processor, with the same hardening as
// the Debian packages.
TEST(Rpm, EachHoldsItsOwnFilesAndTheProgramForItsProcessor) {
    for (const rpmpackage &p : rpms) {
        SCOPED_TRACE(p.arch);
        NEED_RPM(p);
        std::string q = std::string("rpm -qp ") + p.file + " ";
        EXPECT_EQ(output(q + "--qf '%{ARCH}|%{LICENSE}|%{SUMMARY}\\n'"),
                  std::string(p.arch) + "|MIT|Binary-coded-decimal clock for a text console\n");
        EXPECT_TRUE(output(q + "--qf '%{URL}'").starts_with("https://"));
        EXPECT_TRUE(output(q + "--qf '%{DESCRIPTION}'").starts_with("bcdclock shows the time"));
        std::vector<std::string> files = lines(output(q + "-l"));
        EXPECT_EQ(
            std::set<std::string>(files.begin(), files.end()),
            (std::set<std::string>{
                "/usr/bin/bcdclock", "/usr/share/doc/bcdclock",
                "/usr/share/doc/bcdclock/changelog.gz", "/usr/share/doc/bcdclock/copyright",
                "/usr/share/man/man1/bcdclock.1.gz", "/usr/lib/systemd/system/bcdclock@.service",
                "/usr/libexec/bcdclock", "/usr/libexec/bcdclock/handover"}));
        EXPECT_EQ(output(q + "-L"), "/usr/share/doc/bcdclock/copyright\n");
        // Installing enables nothing: there is no scriptlet to do it, only
        // those that stop the clocks on erasing and have systemd read its
        // units again after.
        std::string scripts = output(q + "--scripts");
        for (const char *scriptlet : {"preinstall", "postinstall"})
            EXPECT_EQ(scripts.find(std::string("\n") + scriptlet), std::string::npos) << scripts;
        EXPECT_TRUE(scripts.starts_with("preuninstall scriptlet (using /bin/sh):\n")) << scripts;
        EXPECT_NE(scripts.find("\npostuninstall scriptlet (using /bin/sh):\n"), std::string::npos)
            << scripts;
        EXPECT_NE(output(q + "--changelog").find("- 1.0-1\n"), std::string::npos);

        std::vector<std::string> requirements = lines(output(q + "-R"));
        std::set<std::string> needs(requirements.begin(), requirements.end());
        EXPECT_TRUE(needs.contains("libc.so.6()(64bit)"));
        EXPECT_TRUE(needs.contains("libstdc++.so.6()(64bit)"));
        EXPECT_EQ(newestglibc(requirements), oldestglibc);

        std::string exe = scratch(std::string("bcdclock.") + p.arch);
        output(std::string("rpm2cpio ") + p.file +
               " | cpio -i --quiet --to-stdout ./usr/bin/bcdclock > " + exe);
        std::string elf = output("readelf -hldW --dyn-syms " + exe);
        EXPECT_NE(elf.find(std::string("Machine:                           ") + p.machine),
                  std::string::npos);
        for (const char *mark : {"DYN (Position-Independent Executable file)", "GNU_RELRO",
                                 "BIND_NOW", "__stack_chk_fail", "_chk@"})
            EXPECT_NE(elf.find(mark), std::string::npos) << mark << " not in\n" << elf;
        EXPECT_EQ(output("readelf -S " + exe + " | grep -c ' .symtab'"), "0\n") << "not stripped";
        std::remove(exe.c_str());
    }
}

// Installed with rpm into an empty root with its own database, the
// program answers and draws the dial in the test terminal, and removing
// the package leaves nothing of it behind. The root has no C library of
// its own in its database, so the requirements are not checked here; the
// program runs on this machine's (the aarch64 one on its sysroot).
TEST(Rpm, InstallsIntoAnEmptyRootRunsAndIsRemovedWhole) {
    NEED(getuid() == 0, "rpm --root needs root");
    namespace fs = std::filesystem;
    for (const rpmpackage &p : rpms) {
        SCOPED_TRACE(p.arch);
        NEED_RPM(p);
        NEED(p.run.empty() || have(p.run[0]), p.run[0] + " is not installed (scripts/deps)");
        fs::path root = scratch(std::string("rpmroot-") + p.arch);
        fs::remove_all(root);
        fs::create_directories(root);
        std::string rpm = "rpm --root " + root.string() + " --dbpath /var/lib/rpm ";
        int status = -1;
        // rpm installs a package of another processor only when told to.
        std::string install = rpm + "-i --nodeps " + (p.run.empty() ? "" : "--ignorearch ");
        std::string said = output(rpm + "--initdb && " + install + p.file, &status);
        ASSERT_EQ(status, 0) << said;
        EXPECT_EQ(lines(output(rpm + "-qa")),
                  std::vector<std::string>{std::string("bcdclock-1.0-1.") + p.arch});

        std::vector<std::string> argv = p.run;
        argv.push_back((root / "usr/bin/bcdclock").string());
        std::string command;
        for (const std::string &a : argv)
            command += a + " ";
        EXPECT_EQ(output(command + "--version"), "bcdclock 1.0\n");
        {
            terminal t;
            snapshot blank = snap(t);
            start(t, argv);
            EXPECT_TRUE(nextframe(t, 5000)) << "the installed clock drew no frame";
            EXPECT_EQ(comparegolden(t, goldenfor("23:59:59"), blank, true), "");
            EXPECT_EQ(framefault(t), "");
        }

        // The empty root has no shell for the scriptlets (ErasingStops...
        // runs them).
        said = output(rpm + "-e --noscripts bcdclock", &status);
        EXPECT_EQ(status, 0) << said;
        std::string database = (root / "var/lib/rpm").string();
        for (const auto &entry : fs::recursive_directory_iterator(root))
            EXPECT_TRUE(entry.is_directory() || entry.path().string().starts_with(database))
                << entry.path() << " is left behind";
        EXPECT_FALSE(fs::exists(root / "usr/share/doc/bcdclock"));
        fs::remove_all(root);
    }
}

// The scriptlets as rpm runs them on a booted system, with systemctl
// answered by a stand-in that notes its arguments, and /run and
// /etc/systemd replaced for them (in a mount namespace of their own) by a
// booted system's with one clock enabled: erasing the package stops its
// clocks and removes the link; an upgrade ($1 is 1) keeps the link and
// restarts the clocks that run onto the new program.
TEST(Rpm, ErasingStopsAndDisablesTheClocksAndAnUpgradeRestartsThem) {
    NEED(getuid() == 0 && have("unshare"), "the scriptlets' test needs root and unshare");
    NEED_RPM(rpms[0]);
    namespace fs = std::filesystem;
    fs::path dir = scratch("scriptlets");
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    std::ofstream(dir / "bin/systemctl")
        << "#!/bin/sh\necho \"systemctl $*\" >>" << dir.string() << "/calls\n";
    fs::permissions(dir / "bin/systemctl", fs::perms::owner_all);
    for (const char *scriptlet : {"PREUN", "POSTUN"})
        std::ofstream(dir / scriptlet)
            << output(std::string("rpm -qp --qf '%{") + scriptlet + "}' " + rpms[0].file);
    const char *wants = "/etc/systemd/system/multi-user.target.wants";
    for (const char *arg : {"0", "1"}) {
        SCOPED_TRACE(std::string("$1 = ") + arg);
        fs::remove(dir / "calls");
        std::string d = dir.string();
        std::string in =
            "mount -t tmpfs none /run && mkdir -p /run/systemd/system && "
            "mount -t tmpfs none /etc/systemd && mkdir -p " +
            std::string(wants) + " && ln -s /usr/lib/systemd/system/bcdclock@.service " + wants +
            "/bcdclock@tty1.service && PATH=" + d + "/bin:$PATH && sh " + d + "/PREUN " + arg +
            " && sh " + d + "/POSTUN " + arg + " && find /etc/systemd -name 'bcdclock*'";
        std::string left = output("unshare --mount sh -c \"" + in + "\"");
        bool erased = arg[0] == '0';
        EXPECT_EQ(left, erased ? "" : std::string(wants) + "/bcdclock@tty1.service\n");
        EXPECT_EQ(contents(d + "/calls"),
                  std::string(erased ? "systemctl stop bcdclock@*.service\n" : "") +
                      "systemctl daemon-reload\n" +
                      (erased ? "" : "systemctl try-restart bcdclock@*.service\n"));
    }
    fs::remove_all(dir);
}
