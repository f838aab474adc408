// The command as a user types it: its two answers and its refusal, and
// make install and uninstall under a prefix of the user's choosing.
#include "harness/terminal.h"
#include "harness/tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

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

TEST(Install, MakeInstallPutsProgramAndManPageUnderThePrefixAndUninstallRemovesThem) {
    NEED(have("make") && exists(SOURCE_DIR "/Makefile"), "needs make and the source tree");
    namespace fs = std::filesystem;
    fs::path destdir = scratch("destdir");
    fs::remove_all(destdir);
    // The Makefile is run as a user runs it, not as a part of this make
    // and its choice of compiler.
    std::string make =
        "env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS -u COMPILER -u SANITIZE make -C " SOURCE_DIR
        " DESTDIR=" +
        destdir.string() + " PREFIX=/opt/bcdclock ";
    int status = -1;
    std::string said = output(make + "install", &status);
    ASSERT_EQ(status, 0) << said;
    fs::path root = destdir / "opt/bcdclock";
    EXPECT_EQ(output((root / "bin/bcdclock").string() + " --version"),
              "bcdclock " BCDCLOCK_VERSION "\n");
    EXPECT_TRUE(fs::is_regular_file(root / "share/man/man1/bcdclock.1.gz"));

    said = output(make + "uninstall", &status);
    EXPECT_EQ(status, 0) << said;
    for (const auto &entry : fs::recursive_directory_iterator(destdir))
        EXPECT_FALSE(entry.is_regular_file() || entry.is_symlink())
            << entry.path() << " is left behind";
    fs::remove_all(destdir);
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
