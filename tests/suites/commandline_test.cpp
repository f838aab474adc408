// The command as a user types it: its two answers and its refusal, and
// make install and uninstall under a prefix of the user's choosing.
#include "harness/golden.h"
#include "harness/terminal.h"
#include "harness/tmux.h"
#include "harness/tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <unistd.h>

TEST(CommandLine, AnswersHelpAndVersionAndRefusesAnythingElse) {
    const char *usage =
        "usage: bcdclock [--big] [--center | --wander] [--local | --utc] [--screensaver]\n"
        "       bcdclock --help | --version\n";
    const struct {
        const char *args;
        int status;
        const char *out, *err; // what the streams start with
    } cases[] = {
        {"--help", 0, usage, ""},
        {"-h", 0, usage, ""},
        {"--version", 0, "bcdclock " BCDCLOCK_VERSION "\n", ""},
        {"foo", 2, "", "bcdclock: unknown argument 'foo'; 'bcdclock --help' lists the options\n"},
        {"''", 2, "", "bcdclock: unknown argument '';"},
        {"--utc foo", 2, "", "bcdclock: unknown argument 'foo';"},
        {"--version --help", 2, "", "bcdclock: --version takes no other argument\n"},
        {"-h --version", 2, "", "bcdclock: -h takes no other argument\n"},
        {"--local --help", 2, "", "bcdclock: --help takes no other argument\n"},
        {"--version -u", 2, "", "bcdclock: --version takes no other argument\n"},
        {"--local --utc", 2, "", "bcdclock: --local and --utc: choose one time to show\n"},
        // the same option twice is taken once; another time is still refused
        {"--help -h", 0, usage, ""},
        {"-hh", 0, usage, ""},
        {"-u -u --local", 2, "", "bcdclock: -u and --local: choose one time to show\n"},
        // --center goes with either time, in any order, and no answer
        {"--center --help", 2, "", "bcdclock: --help takes no other argument\n"},
        {"-c --version", 2, "", "bcdclock: --version takes no other argument\n"},
        {"-l -c --utc", 2, "", "bcdclock: -l and --utc: choose one time to show\n"},
        {"--center foo", 2, "", "bcdclock: unknown argument 'foo';"},
        // one place for the dial: in the middle or wandering
        {"--wander --center", 2, "",
         "bcdclock: --wander and --center: choose one place for the dial\n"},
        {"-c -l -w", 2, "", "bcdclock: -c and -w: choose one place for the dial\n"},
        {"-wc", 2, "", "bcdclock: -w and -c: choose one place for the dial\n"},
        {"-w --help", 2, "", "bcdclock: --help takes no other argument\n"},
        // the big dial goes with either place, either time and the
        // screensaver, and with no answer
        {"--big --help", 2, "", "bcdclock: --help takes no other argument\n"},
        {"-b --version", 2, "", "bcdclock: --version takes no other argument\n"},
        {"-bh", 2, "", "bcdclock: -h takes no other argument\n"},
        {"--big -l --utc", 2, "", "bcdclock: -l and --utc: choose one time to show\n"},
        {"-bc -w", 2, "", "bcdclock: -c and -w: choose one place for the dial\n"},
        {"-w -b --center", 2, "", "bcdclock: -w and --center: choose one place for the dial\n"},
        {"-bs", 2, "", "bcdclock: -s needs a terminal on standard input and output\n"},
        {"--big foo", 2, "", "bcdclock: unknown argument 'foo';"},
        {"-big", 2, "", "bcdclock: unknown argument '-big';"},
        {"--big=2", 2, "", "bcdclock: unknown argument '--big=2';"},
        // short options grouped in one argument are taken one by one
        {"-cl --help", 2, "", "bcdclock: --help takes no other argument\n"},
        {"-hc", 2, "", "bcdclock: -h takes no other argument\n"},
        {"-lu", 2, "", "bcdclock: -l and -u: choose one time to show\n"},
        {"-cu --local", 2, "", "bcdclock: -u and --local: choose one time to show\n"},
        {"-cx", 2, "", "bcdclock: unknown argument '-cx';"},
        {"-center", 2, "", "bcdclock: unknown argument '-center';"},
        {"-", 2, "", "bcdclock: unknown argument '-';"},
        // -- ends the options; the clock takes no other argument
        {"-- foo", 2, "", "bcdclock: 'foo' follows --, and the clock takes no operands\n"},
        {"-c -- -l", 2, "", "bcdclock: '-l' follows --, and the clock takes no operands\n"},
        {"-- --", 2, "", "bcdclock: '--' follows --, and the clock takes no operands\n"},
        // the screensaver reads keys and shows its screen: standard input
        // and output must be a terminal
        {"--screensaver", 2, "",
         "bcdclock: --screensaver needs a terminal on standard input and output\n"},
        {"-sc", 2, "", "bcdclock: -s needs a terminal on standard input and output\n"},
        {"-l -s --center", 2, "", "bcdclock: -s needs a terminal on standard input and output\n"},
        {"-s --help", 2, "", "bcdclock: --help takes no other argument\n"},
        {"--screensaver --utc -l", 2, "", "bcdclock: --utc and -l: choose one time to show\n"},
        // an answer that cannot be written says why
        {"--help >/dev/full", 1, "", "bcdclock: standard output: No space left on device\n"},
        {"--version >&-", 1, "", "bcdclock: standard output: Bad file descriptor\n"},
    };
    std::string errfile = scratch("stderr");
    for (auto c : cases) {
        SCOPED_TRACE(c.args);
        int status = -1;
        long long from = nowms();
        std::string out = output("{ timeout 10 " BCDCLOCK_EXE " " + std::string(c.args) + " 2>" +
                                     errfile + " </dev/null; }",
                                 &status);
        long long took = nowms() - from;
        std::string err = contents(errfile);
        EXPECT_EQ(status, c.status);
        EXPECT_TRUE(out.starts_with(c.out)) << out;
        EXPECT_TRUE(err.starts_with(c.err)) << err;
        EXPECT_EQ(c.out[0] == 0, out.empty()) << out;
        EXPECT_EQ(c.err[0] == 0, err.empty()) << err;
        EXPECT_EQ((out + err).find('\x1b'), std::string::npos) << "drew on the terminal";
        EXPECT_LT(took, 2000) << "did not answer at once";
    }
    // From a pipe, as from /dev/null, the screensaver could read no key.
    int status = -1;
    std::string said = output("echo | " BCDCLOCK_EXE " --screensaver", &status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(said, "bcdclock: --screensaver needs a terminal on standard input and output\n");
    std::string help = output(BCDCLOCK_EXE " --help");
    EXPECT_NE(
        help.find("-l, --local        the local time, in the zone TZ names, else the system's\n"),
        std::string::npos)
        << help;
    for (const char *word :
         {"--help", "-h", "--version", "--big", "-b", "--center", "-c", "--wander", "-w", "--local",
          "-l", "--utc", "-u", "--screensaver", "-s", "Ctrl+C", "any key"})
        EXPECT_NE(help.find(word), std::string::npos) << word << " not in\n" << help;
    std::remove(errfile.c_str());
}

// Grouped short options start the clock as the options one by one do:
// -lc shows the local time in the middle of the window, -cu UTC there;
// an option given twice as once, and -- at the end changes nothing.
// The clock stands at UTC 10:05:09, given in seconds since the epoch,
// since libfaketime reads a date as text in the zone of TZ.
TEST(CommandLine, GroupedShortOptionsStartTheClockAsTheyDoApart) {
    NEED(havefaketime(), "libfaketime is not installed (scripts/deps installs it)");
    const struct {
        std::vector<std::string> args;
        const char *shown;
    } cases[] = {{{"-lc"}, "15:35:9"},
                 {{"-cu"}, "10:5:9"},
                 {{"-cc", "-ll"}, "15:35:9"},
                 {{"--local", "-cl", "--"}, "15:35:9"},
                 {{"-c", "--utc", "-u", "--center"}, "10:5:9"}};
    for (auto c : cases) {
        SCOPED_TRACE(c.args[0]);
        terminal t;
        snapshot blank = snap(t);
        std::vector<std::string> argv = {BCDCLOCK_EXE};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        start(t, argv, fakedenv({"FAKETIME_FMT=%s", "FAKETIME=@1797761109", "TZ=Asia/Kolkata"}));
        t.dx = 10;
        t.dy = 3;
        ASSERT_TRUE(nextframe(t, 5000));
        EXPECT_EQ(compareshown(t, c.shown, blank), "");
    }
}

// make as a user runs it, not as a part of this make and its choice of
// compiler, with these settings.
static std::string usermake(const std::string &settings) {
    return "env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS -u COMPILER -u SANITIZE " + settings +
           " make -C " SOURCE_DIR " ";
}

// The regular files and links below a folder, as paths inside it.
static std::set<std::string> filesbelow(const std::filesystem::path &top) {
    std::set<std::string> found;
    if (std::filesystem::exists(top))
        for (const auto &entry : std::filesystem::recursive_directory_iterator(top))
            if (entry.is_regular_file() || entry.is_symlink())
                found.insert(entry.path().string().substr(top.string().size()));
    return found;
}

// Every file, link and folder below a folder, as paths inside it.
static std::set<std::string> entriesbelow(const std::filesystem::path &top) {
    std::set<std::string> found;
    if (std::filesystem::exists(top))
        for (const auto &entry : std::filesystem::recursive_directory_iterator(top))
            found.insert(entry.path().string().substr(top.string().size()));
    return found;
}

// The settings of one place to install to, quoted for the shell.
static std::string place(const std::filesystem::path &destdir, const std::string &prefix) {
    return "DESTDIR='" + destdir.string() + "' PREFIX='" + prefix + "' ";
}

// What make install puts under a prefix.
static std::set<std::string> installedunder(const std::string &prefix) {
    std::set<std::string> files;
    for (const char *file : {"/bin/bcdclock", "/share/man/man1/bcdclock.1.gz",
                             "/share/doc/bcdclock/copyright", "/share/doc/bcdclock/changelog.gz",
                             "/lib/systemd/system/bcdclock@.service", "/libexec/bcdclock/handover"})
        files.insert(prefix + file);
    return files;
}

// Installs to places side by side in their DESTDIRs, then uninstalls each
// with the settings it is given, one after the other: each time exactly
// that install's files go, and every other install is untouched. The
// places have spaces in them, trailing slashes that name the same place,
// and two prefixes whose CRC sums (cksum) are the same. The folders the
// installs made go with the last file in them: what is left is only what
// was there before (a DESTDIR with a folder in it) and a file of the
// user's own, in a folder an install made, with the folders above it.
TEST(Install, EachUninstallRemovesExactlyTheFilesOfItsOwnInstall) {
    NEED(have("make") && exists(SOURCE_DIR "/Makefile"), "needs make and the source tree");
    namespace fs = std::filesystem;
    const fs::path destdirs[] = {scratch("destdir a"), scratch("destdir-b"), scratch("my stage")};
    const struct {
        int destdir;
        const char *prefix, *uninstallprefix, *installed; // the last as it is on disk
    } installs[] = {
        {0, "/opt/bcdclock", "/opt/bcdclock", "/opt/bcdclock"},
        {1, "/usr/", "/usr", "/usr"},                                // one place, written two ways
        {2, "/opt/cbbalnh", "/opt/cbbalnh", "/opt/cbbalnh"},         // these two have the
        {2, "/opt/zujrmfv", "/opt/zujrmfv", "/opt/zujrmfv"},         // same CRC (cksum)
        {2, "/opt/my prefix", "/opt//my prefix/", "/opt/my prefix"}, // spaces
    };
    for (const fs::path &d : destdirs)
        fs::remove_all(d);
    fs::create_directories(destdirs[1] / "usr");
    fs::create_directories(destdirs[2] / "opt");
    const std::set<std::string> left[] = {
        {}, // the DESTDIR itself goes: an install made it
        {"/usr"},
        {"/opt", "/opt/my prefix", "/opt/my prefix/share", "/opt/my prefix/share/notes"},
    };
    std::set<std::string> want[3];
    auto expectinstalled = [&] {
        for (int d = 0; d < 3; ++d)
            EXPECT_EQ(filesbelow(destdirs[d]), want[d]) << "in " << destdirs[d];
    };
    for (const auto &i : installs) {
        SCOPED_TRACE(std::string("install PREFIX=") + i.prefix);
        const fs::path &destdir = destdirs[i.destdir];
        int status = -1;
        std::string said = output(usermake("") + place(destdir, i.prefix) + "install", &status);
        ASSERT_EQ(status, 0) << said;
        // The wall clock's unit where systemd does not read it is named,
        // with how to use it, in one line that pastes whole.
        std::string link = "sudo systemctl link '" + std::string(i.installed) +
                           "/lib/systemd/system/bcdclock@.service'";
        size_t told = 0;
        for (const std::string &line : lines(said))
            told += line.find("systemd does not read") != std::string::npos && line.ends_with(link);
        EXPECT_EQ(told, std::string(i.installed) == "/usr" ? 0u : 1u) << said;
        std::string bin = destdir.string() + i.installed + "/bin/bcdclock";
        EXPECT_EQ(output("'" + bin + "' --version"), "bcdclock " BCDCLOCK_VERSION "\n");
        // The man page names the unit where this install put it.
        std::string page = output("gzip -dc '" + destdir.string() + i.installed +
                                  "/share/man/man1/bcdclock.1.gz'");
        EXPECT_NE(page.find(std::string(i.installed) + "/lib/systemd/system/bcdclock@.service"),
                  std::string::npos)
            << "not in the man page's FILES";
        want[i.destdir].merge(installedunder(i.installed));
        expectinstalled();
    }
    std::ofstream(destdirs[2] / "opt/my prefix/share/notes") << "the user's own\n";
    want[2].insert("/opt/my prefix/share/notes");
    for (const auto &i : installs) {
        SCOPED_TRACE(std::string("uninstall PREFIX=") + i.uninstallprefix);
        int status = -1;
        std::string said = output(
            usermake("") + place(destdirs[i.destdir], i.uninstallprefix) + "uninstall", &status);
        EXPECT_EQ(status, 0) << said;
        for (const std::string &file : installedunder(i.installed))
            want[i.destdir].erase(file);
        expectinstalled();
    }
    EXPECT_FALSE(fs::exists(destdirs[0]));
    for (int d = 1; d < 3; ++d)
        EXPECT_EQ(entriesbelow(destdirs[d]), left[d]) << "in " << destdirs[d];
    for (const fs::path &d : destdirs)
        fs::remove_all(d);
}

// The wall clock's unit installed under a prefix with a blank and a % in
// it names its programs as systemd reads a command: systemd-analyze verify
// passes it, with its man page where the install put it, and passes it
// again with the handover's failures no longer ignored ("-" has verify
// pass over a command), so that each of its three commands names a
// program that is there; and with the drop-in the man page shows.
TEST(Install, TheUnitUnderAPrefixWithBlanksVerifies) {
    NEED(have("make") && exists(SOURCE_DIR "/Makefile"), "needs make and the source tree");
    NEED(have("systemd-analyze"), "needs systemd-analyze (scripts/deps installs systemd)");
    namespace fs = std::filesystem;
    fs::path prefix = scratch("my 100% tools");
    fs::remove_all(prefix);
    int status = -1;
    std::string said = output(usermake("") + "PREFIX='" + prefix.string() + "' install", &status);
    ASSERT_EQ(status, 0) << said;
    fs::path units = prefix / "lib/systemd/system";
    std::string unit = contents((units / "bcdclock@.service").string()), heeded = unit;
    for (size_t at = heeded.find("=-"); at != std::string::npos; at = heeded.find("=-", at))
        heeded.erase(at + 1, 1);
    std::ofstream(units / "heeded@.service") << heeded;
    // The man page's drop-in, as its source writes it: ".B ExecStart=...".
    std::string page =
                    output("gzip -dc '" + (prefix / "share/man/man1/bcdclock.1.gz").string() + "'"),
                dropin;
    for (const std::string &line : lines(page))
        if (line.starts_with(".B ExecStart=") && line.size() > 13)
            dropin = line.substr(3);
    for (size_t at = dropin.find("\\-"); at != std::string::npos; at = dropin.find("\\-", at))
        dropin.erase(at, 1);
    ASSERT_NE(dropin.find("--center"), std::string::npos) << page;
    fs::create_directories(units / "dropin@.service.d");
    fs::copy(units / "bcdclock@.service", units / "dropin@.service");
    std::ofstream(units / "dropin@.service.d/override.conf") << "[Service]\nExecStart=\n"
                                                             << dropin << "\n";
    for (const char *name : {"bcdclock@tty1.service", "heeded@tty1.service", "dropin@tty1.service"})
        EXPECT_EQ(output("MANPATH='" + (prefix / "share/man").string() +
                         "' systemd-analyze verify '" + (units / name).string() + "'"),
                  "")
            << name << ":\n"
            << unit;
    fs::remove(units / "heeded@.service");
    fs::remove(units / "dropin@.service");
    fs::remove_all(units / "dropin@.service.d");
    said = output(usermake("") + "PREFIX='" + prefix.string() + "' uninstall", &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_FALSE(fs::exists(prefix)) << said;
    fs::remove_all(prefix);
}

// The unit installed under a prefix systemd does not read, linked into
// systemd as make install says, and enabled for a console after that: make
// uninstall removes nothing and says how to undo the links first, which
// would otherwise be left dangling; once they are undone, it leaves
// nothing the install made. Run with the real systemctl, which links and
// disables without a running systemd.
TEST(Install, UninstallOfALinkedUnitSaysToUndoTheLinksFirst) {
    NEED(have("make") && exists(SOURCE_DIR "/Makefile"), "needs make and the source tree");
    NEED(geteuid() == 0 && have("systemctl"),
         "needs root and systemctl (scripts/deps installs systemd)");
    namespace fs = std::filesystem;
    NEED(!fs::exists(fs::symlink_status("/etc/systemd/system/bcdclock@.service")),
         "the wall clock's unit is linked into /etc/systemd/system already");
    fs::path prefix = scratch("linked prefix");
    const struct {
        const char *what, *then;
    } cases[] = {
        {"linked", "true"},
        {"linked and enabled on tty1", "systemctl enable bcdclock@tty1.service"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(prefix);
        int status = -1;
        std::string said =
            output(usermake("") + "PREFIX='" + prefix.string() + "' install", &status);
        ASSERT_EQ(status, 0) << said;
        std::string link = said.substr(said.find("sudo systemctl link") + 5);
        link = link.substr(0, link.find('\n'));
        EXPECT_EQ(output("(" + link + " && " + c.then + ") 2>&1", &status).find("Created symlink"),
                  0u);
        std::set<std::string> installed = filesbelow(prefix);
        said = output(usermake("") + "PREFIX='" + prefix.string() + "' uninstall 2>&1", &status);
        EXPECT_NE(status, 0) << said;
        // The line that says how, whole, and its second command run (the
        // first needs a running systemd).
        std::string undo = "sudo systemctl stop 'bcdclock@*' && sudo systemctl disable "
                           "bcdclock@.service";
        size_t told = 0;
        for (const std::string &line : lines(said))
            told += line.starts_with("make uninstall: systemd links /etc/systemd/system/") &&
                    line.ends_with(undo);
        EXPECT_EQ(told, 1u) << said;
        EXPECT_EQ(filesbelow(prefix), installed);
        output(undo.substr(undo.rfind("sudo ") + 5) + " 2>&1");
        said = output(usermake("") + "PREFIX='" + prefix.string() + "' uninstall", &status);
        EXPECT_EQ(status, 0) << said;
        EXPECT_FALSE(fs::exists(prefix)) << said;
    }
    EXPECT_EQ(output("find /etc/systemd/system -name 'bcdclock@*'"), "");
    fs::remove_all(prefix);
}

// An install that fails half-way (a plain file stands where the man
// pages' folder must go) fails, and the uninstall with the same settings
// removes what it had put in place. A place make cannot pass on is
// refused in one line before anything is installed.
TEST(Install, AFailedInstallIsUndoneAndAPlaceItCannotTakeIsRefused) {
    NEED(have("make") && exists(SOURCE_DIR "/Makefile"), "needs make and the source tree");
    namespace fs = std::filesystem;
    fs::path destdir = scratch("destdir-half");
    fs::remove_all(destdir);
    fs::create_directories(destdir / "usr/local");
    std::ofstream(destdir / "usr/local/share") << "in the way\n";
    int status = -1;
    std::string said = output(usermake("") + place(destdir, "/usr/local") + "install", &status);
    EXPECT_NE(status, 0) << said;
    EXPECT_TRUE(fs::exists(destdir / "usr/local/bin/bcdclock")) << said;
    said = output(usermake("") + place(destdir, "/usr/local") + "uninstall", &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(filesbelow(destdir), std::set<std::string>{"/usr/local/share"});
    fs::remove_all(destdir);

    // As the shell passes them on: a quote, a semicolon, a backslash.
    for (const char *prefix : {"\"/opt/it's\"", "'/opt/a;b'", "'/opt/back\\slash'"}) {
        SCOPED_TRACE(prefix);
        said = output(usermake("") + "DESTDIR='" + destdir.string() + "' PREFIX=" + prefix +
                          " install",
                      &status);
        EXPECT_NE(status, 0);
        std::vector<std::string> told;
        for (const std::string &line : lines(said))
            if (!line.starts_with("make: "))
                told.push_back(line);
        ASSERT_EQ(told.size(), 1u) << said;
        EXPECT_NE(told[0].find("PREFIX=/opt/"), std::string::npos) << said;
        EXPECT_NE(told[0].find("is refused"), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(destdir));
    }
}

// make clean leaves no build folder of those make makes, the install
// builds' among them: tried on a copy of the Makefile, with the folders
// the builds make. After a sudo make install that built (its build
// folder root's, full of files), make clean as the user removes the rest
// and names that folder once, in one line with what removes it, in place
// of a "Permission denied" for each file (tried as nobody).
TEST(Install, MakeCleanRemovesEveryBuildFolder) {
    NEED(have("make"), "needs make");
    namespace fs = std::filesystem;
    fs::path tree = scratch("clean");
    fs::remove_all(tree);
    fs::create_directories(tree / "packaging");
    fs::copy(SOURCE_DIR "/Makefile", tree);
    fs::copy(SOURCE_DIR "/packaging/architectures", tree / "packaging");
    const char *folders[] = {"build",
                             "build-install",
                             "build-asan",
                             "build-asan-install",
                             "build-clang",
                             "build-asan-clang",
                             "build-win32",
                             "build-deb-arm64",
                             "build-clang-install",
                             "dist"};
    for (const char *f : folders)
        fs::create_directories(tree / f / "CMakeFiles");
    int status = -1;
    std::string said =
        output("env -u MAKEFLAGS -u MAKELEVEL make -C '" + tree.string() + "' clean", &status);
    EXPECT_EQ(status, 0) << said;
    for (const char *f : folders)
        EXPECT_FALSE(fs::exists(tree / f)) << f;
    EXPECT_TRUE(fs::exists(tree / "Makefile"));

    NEED(getuid() == 0 && have("setpriv"), "root's build folder is made as root (setpriv)");
    for (const char *f : folders)
        fs::create_directories(tree / f / "CMakeFiles");
    for (int i = 0; i < 100; ++i)
        std::ofstream(tree / "build-install/CMakeFiles" / ("file" + std::to_string(i)));
    ASSERT_EQ(
        system(("chown -R nobody: '" + tree.string() + "' && chown -R root: '" + tree.string() +
                "/build-install' && chmod -R go-w '" + tree.string() + "/build-install'")
                   .c_str()),
        0);
    said = output("cd '" + tree.string() +
                      "' && setpriv --reuid=nobody --regid=nogroup --clear-groups env -u MAKEFLAGS "
                      "-u MAKELEVEL make clean",
                  &status);
    EXPECT_NE(status, 0) << said;
    std::vector<std::string> told;
    for (const std::string &line : lines(said))
        if (!line.starts_with("make: *** "))
            told.push_back(line);
    ASSERT_EQ(told.size(), 1u) << said;
    EXPECT_NE(told[0].find("sudo make clean"), std::string::npos) << said;
    size_t named = 0;
    for (size_t at = said.find("build-install"); at != std::string::npos;
         at = said.find("build-install", at + 1))
        ++named;
    EXPECT_EQ(named, 1u) << said;
    for (const char *f : folders)
        EXPECT_EQ(fs::exists(tree / f), std::string(f) == "build-install") << f;
    fs::remove_all(tree);
}

// make run typed at an interactive bash in tmux, and ended by Ctrl+C:
// make adds nothing to the clock's ending, neither glued to the readout
// nor on a line of its own, and the shell's prompt comes back on a line
// of its own with the status of a Ctrl+C. The clock is built in a build
// folder of the test's own.
TEST(Install, MakeRunEndedByCtrlCSaysNothingOfIt) {
    NEED(have("make") && exists(SOURCE_DIR "/Makefile"), "needs make and the source tree");
    NEED(have("tmux") && have("bash"), "needs tmux and bash (scripts/deps installs tmux)");
    std::string build = "build-makerun-" + std::to_string(getpid());
    tmuxserver s;
    int status = 0;
    std::string said = tmux(s,
                            "new-session -d -s clock -x 80 -y 25 \"PS1='$ ' TERM=xterm-256color "
                            "exec bash --norc --noprofile -i\"",
                            &status);
    ASSERT_EQ(status, 0) << said;
    // The pane's text once there holds it, or at the end of ms.
    auto pane = [&](int ms, const std::function<bool(const std::string &)> &there) {
        std::string text;
        for (long long end = nowms() + ms;; usleep(50000)) {
            text = tmux(s, "capture-pane -p -t clock");
            if (there(text) || nowms() > end)
                return text;
        }
    };
    pane(5000, [](const std::string &t) { return t.starts_with("$"); });
    tmux(s, "send-keys -t clock -l \"" + usermake("") + "run BUILD=" + build + "\"");
    tmux(s, "send-keys -t clock Enter");
    std::string text =
        pane(120000, [](const std::string &t) { return t.find("hh  :") != std::string::npos; });
    ASSERT_NE(text.find("hh  :"), std::string::npos) << "no dial:\n" << text;
    usleep(1500000);
    tmux(s, "send-keys -t clock C-c");
    // The prompt below the dial, at the start of a row (which tmux gives
    // without its blanks at the end).
    auto prompted = [](const std::string &t) {
        std::vector<std::string> rows = lines(t);
        size_t dial = 0;
        while (dial < rows.size() && rows[dial].find("hh  :") == std::string::npos)
            ++dial;
        for (size_t i = dial + 1; i < rows.size(); ++i)
            if (rows[i] == "$" || rows[i].starts_with("$ "))
                return true;
        return false;
    };
    text = pane(5000, prompted);
    EXPECT_TRUE(prompted(text)) << "no prompt on a row of its own after the dial:\n" << text;
    for (const char *word : {"make", "Interrupt"})
        EXPECT_EQ(text.find(word), std::string::npos) << word << " in\n" << text;
    tmux(s, "send-keys -t clock -l 'echo status $?'");
    tmux(s, "send-keys -t clock Enter");
    text = pane(3000, [](const std::string &t) { return t.find("status 130") != t.npos; });
    EXPECT_NE(text.find("status 130"), std::string::npos) << text;
    std::filesystem::remove_all(SOURCE_DIR "/" + build);
}

// make install builds with what is there: with CMake missing it installs
// no packages and nothing else, and names the tool.
TEST(Install, MakeInstallWithABuildToolMissingNamesItAndInstallsNothing) {
    NEED(have("make") && have("g++"), "needs make and g++");
    namespace fs = std::filesystem;
    fs::path bin = scratch("bin"), destdir = scratch("destdir-c");
    fs::remove_all(bin);
    fs::remove_all(destdir);
    fs::create_directories(bin);
    for (const char *tool : {"make", "g++", "sh"}) {
        std::string found = output(std::string("command -v ") + tool);
        fs::create_symlink(found.substr(0, found.size() - 1), bin / tool);
    }
    int status = -1;
    std::string said = output(
        usermake("PATH=" + bin.string()) + "DESTDIR=" + destdir.string() + " install", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(said.find("scripts/deps: please install CMake\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("apt"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(destdir));
    fs::remove_all(bin);
}

// Where there is no apt, scripts/deps installs nothing: it names the build
// tools that are missing and fails only then, so that make run goes on
// where they are there.
TEST(Install, DepsWithoutAptNamesTheMissingBuildTools) {
    namespace fs = std::filesystem;
    fs::path bin = scratch("bin");
    fs::remove_all(bin);
    fs::create_directories(bin);
    for (const char *tool : {"cmake", "g++", "make"}) {
        std::string found = output(std::string("command -v ") + tool);
        if (!found.empty())
            fs::create_symlink(found.substr(0, found.size() - 1), bin / tool);
    }
    std::string deps = "PATH=" + bin.string() + " /bin/sh " SOURCE_DIR "/scripts/deps --build";
    int status = -1;
    std::string said = output(deps, &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said, "");

    fs::remove(bin / "cmake");
    fs::remove(bin / "make");
    said = output(deps, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, "scripts/deps: no apt here; please install CMake, make\n");
    fs::remove_all(bin);
}

// make package and make bench install only what they need, in one line
// that says what: tried with stand-ins for the package tools on the PATH,
// every package missing. Neither installs Wine, the emulators or the boot
// tests' tools; the packages' build has its cross compilers, the bench its
// measuring tools.
TEST(Install, DepsForPackageAndBenchInstallOnlyWhatTheyNeed) {
    namespace fs = std::filesystem;
    fs::path bin = scratch("substubs");
    std::string b = bin.string();
    const std::pair<const char *, std::string> stubs[] = {
        {"id", "echo 0"},
        {"dpkg", "case \"$1\" in --print-architecture) echo amd64 ;; *) echo i386; echo arm64; "
                 "echo armhf ;; esac"},
        {"dpkg-query", "exit 1"},
        {"apt-get", "echo \"apt-get $*\" >>" + b + "/calls"},
    };
    const struct {
        const char *option;
        std::vector<const char *> in, out;
    } cases[] = {
        {"--package",
         {" dpkg-dev", " file", " rpm", " g++-aarch64-linux-gnu", " libc6:armhf",
          " g++-mingw-w64-i686-win32"},
         {"wine", "qemu", "debootstrap", "strace", "libvterm"}},
        {"--bench",
         {" cmake", " libgtest-dev", " libvterm-dev", " libfaketime", " strace"},
         {"wine", "qemu", "debootstrap", "mingw", "aarch64", "rpm", "valgrind"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option);
        fs::remove_all(bin);
        fs::create_directories(bin);
        for (const auto &[name, body] : stubs) {
            std::ofstream(bin / name) << "#!/bin/sh\n" << body << "\n";
            fs::permissions(bin / name, fs::perms::owner_all);
        }
        int status = -1;
        std::string said =
            output("PATH=" + b + ":$PATH /bin/sh " SOURCE_DIR "/scripts/deps " + c.option, &status);
        EXPECT_EQ(status, 0) << said;
        ASSERT_EQ(lines(said).size(), 1u) << said;
        std::vector<std::string> calls = lines(contents(b + "/calls"));
        ASSERT_EQ(calls.size(), 2u) << said;
        std::string install = calls[1] + " ";
        for (const char *p : c.in)
            EXPECT_NE(install.find(std::string(p) + " "), std::string::npos)
                << p << ": " << install;
        for (const char *p : c.out)
            EXPECT_EQ(install.find(p), std::string::npos) << p << ": " << install;
        EXPECT_NE(said.find(calls[1].substr(calls[1].find(" cmake"))), std::string::npos) << said;
    }
    fs::remove_all(bin);
}

// make package ends by naming every file in dist/, one a line, in the
// order ls gives them; or says that there is none. Tried in a tree of the
// Makefile alone, with nothing to build and a scripts/deps that installs
// nothing, so that only the listing runs.
TEST(Install, MakePackageEndsByNamingEveryFileInDist) {
    NEED(have("make") && exists(SOURCE_DIR "/Makefile"), "needs make and the source tree");
    namespace fs = std::filesystem;
    fs::path tree = scratch("package tree");
    const struct {
        bool dist;
        std::vector<const char *> files;
        std::vector<std::string> last;
    } cases[] = {
        {true,
         {"bcdclock_1.0_amd64.deb", "bcdclock-1.0-win32.zip", "bcdclock-1.0-1.x86_64.rpm"},
         {"make package: dist/ holds 3 files:", "  dist/bcdclock-1.0-1.x86_64.rpm",
          "  dist/bcdclock-1.0-win32.zip", "  dist/bcdclock_1.0_amd64.deb"}},
        {true,
         {"bcdclock_1.0_arm64.deb"},
         {"make package: dist/ holds 1 file:", "  dist/bcdclock_1.0_arm64.deb"}},
        {true, {}, {"make package: dist/ is empty: no package was made"}},
        {false, {}, {"make package: dist/ is empty: no package was made"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.last[0] + (c.dist ? "" : " (no dist/)"));
        fs::remove_all(tree);
        fs::create_directories(tree / "scripts");
        fs::create_directories(tree / "packaging");
        fs::create_symlink(SOURCE_DIR "/Makefile", tree / "Makefile");
        std::ofstream(tree / "scripts/deps") << "#!/bin/sh\n";
        fs::permissions(tree / "scripts/deps", fs::perms::owner_all);
        std::ofstream(tree / "packaging/architectures");
        if (c.dist)
            fs::create_directories(tree / "dist");
        for (const char *name : c.files)
            std::ofstream(tree / "dist" / name);
        int status = -1;
        std::string said = output("cd '" + tree.string() +
                                      "' && env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make package "
                                      "DEBS= HAVECROSS=",
                                  &status);
        EXPECT_EQ(status, 0) << said;
        std::vector<std::string> told = lines(said);
        ASSERT_GE(told.size(), c.last.size()) << said;
        EXPECT_EQ(std::vector<std::string>(told.end() - c.last.size(), told.end()), c.last) << said;
    }
    fs::remove_all(tree);
}

// While another package manager holds dpkg's lock, scripts/deps says so
// in one line and waits for it, then installs: tried with stand-ins for
// the package tools on the PATH, apt-get refusing the lock twice, as
// apt-get does, and dpkg-query naming one package missing.
TEST(Install, DepsWaitsWhileAnotherPackageManagerHoldsTheLock) {
    namespace fs = std::filesystem;
    fs::path bin = scratch("stubs");
    fs::remove_all(bin);
    fs::create_directories(bin);
    std::string b = bin.string();
    const std::pair<const char *, std::string> stubs[] = {
        {"id", "echo 0"},
        {"dpkg", "case \"$1\" in --print-architecture) echo amd64 ;; *) echo i386; echo arm64; "
                 "echo armhf ;; esac"},
        {"dpkg-query", "[ \"$3\" = cmake ] && exit 1; echo 'install ok installed'"},
        {"apt-get",
         "echo \"apt-get $*\" >>" + b + "/calls; n=$(wc -l <" + b +
             "/calls); [ $n -gt 2 ] && exit 0; echo 'E: Could not get lock "
             "/var/lib/dpkg/lock-frontend. It is held by process 99 (apt)' >&2; exit 100"},
    };
    for (const auto &[name, body] : stubs) {
        std::ofstream(bin / name) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(bin / name, fs::perms::owner_all);
    }
    int status = -1;
    long long start = nowms();
    std::string said =
        output("PATH=" + b + ":$PATH /bin/sh " SOURCE_DIR "/scripts/deps 2>&1", &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_GE(nowms() - start, 3000) << said;
    size_t waiting = 0;
    for (const std::string &line : lines(said))
        waiting += line.find("another package manager holds the dpkg lock") != std::string::npos;
    EXPECT_EQ(waiting, 1u) << said;
    EXPECT_EQ(said.find("Could not get lock"), std::string::npos) << said;
    std::vector<std::string> calls = lines(contents(b + "/calls"));
    ASSERT_EQ(calls.size(), 4u) << said;
    EXPECT_EQ(calls[2], "apt-get update -q");
    EXPECT_EQ(calls[3], "apt-get install -y -q --no-install-recommends cmake");
    fs::remove_all(bin);
}
