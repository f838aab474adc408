#include "tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

bool exists(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

bool have(const std::string &tool) {
    return system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The command writes to a pipe: GNU make's word that its output is a
// terminal (from a make test typed in one) is taken away, so that what
// it starts (CMake among them) writes no colours.
std::string output(const std::string &command, int *status) {
    FILE *p = popen(("unset MAKE_TERMOUT MAKE_TERMERR; " + command + " 2>&1").c_str(), "r");
    std::string out;
    if (!p) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    for (char buf[4096]; size_t n = fread(buf, 1, sizeof buf, p);)
        out.append(buf, n);
    int st = pclose(p);
    if (status)
        *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

// Call at most once per process: flock ties a lock to each open of the file, so a second call
// would wait for the first.
void holdsystemlock() {
    // Not closed: the lock goes with the process. Not passed on either, so
    // that nothing the test leaves running keeps it.
    int fd = open(SYSTEM_LOCK, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // Another user's run may have created the file, which mode 0644 lets others only read; flock
    // needs no write access.
    if (fd < 0)
        fd = open(SYSTEM_LOCK, O_RDONLY | O_CLOEXEC);
    // Tried without blocking first, so that the message appears before a wait that may be long.
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        std::fprintf(stderr, "waiting for another test run, which holds %s\n", SYSTEM_LOCK);
        flock(fd, LOCK_EX);
    }
}

// Needs a running test: outside one, current_test_info() returns null.
void noteskipped(const std::string &why) {
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    if (FILE *f = std::fopen(SKIPPED_LOG, "a")) {
        std::fprintf(f, "%s.%s (%s)\n", test->test_suite_name(), test->name(), why.c_str());
        std::fclose(f);
    }
}

std::string contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names of this process's scratch paths begin with this.
static std::string scratchprefix() {
    return "bcdclock-" + std::to_string(getpid()) + "-";
}

// Removes every scratch path of this process as it ends, so that what a
// test made in the temporary directory goes with it, a failed one's too.
static void removescratch() {
    std::error_code e;
    std::vector<std::filesystem::path> made;
    for (const auto &entry : std::filesystem::directory_iterator(testing::TempDir(), e))
        if (entry.path().filename().string().starts_with(scratchprefix()))
            made.push_back(entry.path());
    for (const auto &path : made)
        std::filesystem::remove_all(path, e);
}

std::string scratch(const std::string &name) {
    [[maybe_unused]] static bool removed = std::atexit(removescratch) == 0;
    return testing::TempDir() + scratchprefix() + name;
}

std::string scratchfolder(const std::string &name) {
    std::string dir = scratch(name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// A final line feed adds no empty line, but blank lines inside stay: "a\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::vector<linuxarch> linuxarches() {
    std::vector<linuxarch> arches;
    std::ifstream in(ARCHITECTURES);
    for (std::string line; std::getline(in, line);) {
        linuxarch a;
        // A row with fewer than five words, such as a blank line, is left out.
        if (!line.starts_with("#") &&
            std::istringstream(line) >> a.debian >> a.triplet >> a.processor >> a.qemu >> a.rpm)
            arches.push_back(a);
    }
    return arches;
}

std::vector<std::string> wineenv(const std::string &prefix) {
    // With mscoree and mshtml disabled, Wine does not offer to install Mono and Gecko in a new
    // prefix.
    return {"WINEPREFIX=" + prefix, "WINEDEBUG=-all",
            "WINEDLLOVERRIDES=mscoree,mshtml=", "LC_ALL=C.UTF-8", "DISPLAY="};
}

std::vector<std::vector<std::string>> relayconsolecalls(const std::string &trace, int *waits) {
    std::vector<std::vector<std::string>> seconds;
    std::string thread;
    if (waits)
        *waits = 0;
    for (const std::string &line : lines(trace)) {
        size_t call = line.find(":Call KERNEL32.");
        if (call == std::string::npos)
            continue;
        // ":Call KERNEL32." is 15 characters long; in "0024:Call KERNEL32.Sleep(" call is 4, so
        // the name starts at 19 and runs 5 characters.
        std::string name = line.substr(call + 15, line.find('(', call) - call - 15);
        if (thread.empty() && name == "WriteConsoleOutputW")
            thread = line.substr(0, call);
        if (thread.empty() || line.substr(0, call) != thread)
            continue;
        if (waits)
            *waits += name == "WaitForMultipleObjects" || name == "WaitForSingleObject";
        if (name == "WriteConsoleOutputW")
            seconds.emplace_back();
        // A list exists by now: the line that sets thread is itself a WriteConsoleOutputW call,
        // which has just opened the first one.
        if (name.find("Console") != std::string::npos)
            seconds.back().push_back(name);
    }
    return seconds;
}

std::string readmeblock(const std::string &readme, const std::string &after) {
    size_t at = readme.find(after);
    if (at == std::string::npos || (at = readme.find("```\n", at)) == std::string::npos)
        return "";
    // Skips the opening fence, four characters with its line feed, which would otherwise match as
    // the closing one.
    size_t end = readme.find("```\n", at + 4);
    return end == std::string::npos ? "" : readme.substr(at + 4, end - at - 4);
}
