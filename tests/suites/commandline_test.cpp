// The command as a user types it: its two answers and its refusal, and
// make install and uninstall under a prefix of the user's choosing.
#include "harness/terminal.h"
#include "harness/tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>

TEST(CommandLine, AnswersHelpAndVersionAndRefusesAnythingElse) {
    const char *usage = "usage: bcdclock [--local | --utc | --help | --version]\n";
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
        {"-u -u", 2, "", "bcdclock: -u and -u: choose one time to show\n"},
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
    std::string help = output(BCDCLOCK_EXE " --help");
    for (const char *word : {"--help", "-h", "--version", "--local", "-l", "--utc", "-u", "Ctrl+C"})
        EXPECT_NE(help.find(word), std::string::npos) << word << " not in\n" << help;
    std::remove(errfile.c_str());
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

// Two installs side by side, each under its own PREFIX in its own DESTDIR;
// uninstalling one removes exactly its files, whatever was installed after.
TEST(Install, EachUninstallRemovesExactlyTheFilesOfItsOwnInstall) {
    NEED(have("make") && exists(SOURCE_DIR "/Makefile"), "needs make and the source tree");
    namespace fs = std::filesystem;
    const struct {
        fs::path destdir;
        std::string prefix;
    } installs[] = {{scratch("destdir-a"), "/opt/bcdclock"}, {scratch("destdir-b"), "/usr"}};
    auto settings = [](const auto &i) {
        return "DESTDIR=" + i.destdir.string() + " PREFIX=" + i.prefix + " ";
    };
    std::set<std::string> want[2];
    for (int n = 0; n < 2; ++n) {
        const auto &i = installs[n];
        fs::remove_all(i.destdir);
        int status = -1;
        std::string said = output(usermake("") + settings(i) + "install", &status);
        ASSERT_EQ(status, 0) << said;
        fs::path bin = i.destdir / fs::path(i.prefix).relative_path() / "bin/bcdclock";
        EXPECT_EQ(output(bin.string() + " --version"), "bcdclock " BCDCLOCK_VERSION "\n");
        for (const char *file :
             {"/bin/bcdclock", "/share/man/man1/bcdclock.1.gz", "/share/doc/bcdclock/copyright",
              "/share/doc/bcdclock/changelog.gz"})
            want[n].insert(i.prefix + file);
        EXPECT_EQ(filesbelow(i.destdir), want[n]);
    }
    int status = -1;
    std::string said = output(usermake("") + settings(installs[0]) + "uninstall", &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(filesbelow(installs[0].destdir), std::set<std::string>{}) << "left behind";
    EXPECT_EQ(filesbelow(installs[1].destdir), want[1]) << "the other install was touched";
    said = output(usermake("") + settings(installs[1]) + "uninstall", &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(filesbelow(installs[1].destdir), std::set<std::string>{}) << "left behind";
    for (const auto &i : installs)
        fs::remove_all(i.destdir);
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
