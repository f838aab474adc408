// Helpers the tests share that are not about the clock's screen: the tools
// a test needs, files and shell commands, and the settings Wine runs in
// and its trace of the console calls.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

// A test that lacks a tool is skipped on a user's machine, and named with
// why at the end of make test; in CI, where the set-up installs every
// tool, it fails instead, so that nothing is skipped there unnoticed.
#define NEED(condition, why)                                                                       \
    if (!(condition)) {                                                                            \
        if (const char *ci = std::getenv("CI"); ci && std::string(ci) == "true")                   \
            FAIL() << why;                                                                         \
        noteskipped(why);                                                                          \
        GTEST_SKIP() << why;                                                                       \
    }

// Adds the running test, with why it is skipped, to the list of skipped
// tests that make test prints at its end.
void noteskipped(const std::string &why);

// True when the path exists.
bool exists(const std::string &path);

// True when a command of this name is on the PATH.
bool have(const std::string &tool);

// What a shell command prints on standard output and standard error; its
// exit status in *status, -1 when it did not exit.
std::string output(const std::string &command, int *status = nullptr);

// The machine's lock of what changes the system itself (a package
// installed into it, what scripts/deps installs), shared by every test run
// on the machine whatever its clone: two runs side by side take turns.
#define SYSTEM_LOCK "/run/lock/bcdclock-system.lock"

// Takes that lock, waiting for another run to give it back, and holds it
// until this test process ends.
void holdsystemlock();

// The whole of what a file holds, byte for byte; empty when it cannot be read.
std::string contents(const std::string &path);

// The lines of a code block of a README (its text given) that follows a
// line holding this text, as a user copies them; empty where there is none.
std::string readmeblock(const std::string &readme, const std::string &after);

// A path of this test process's own in the temporary directory, removed
// with whatever is under it when the process ends.
std::string scratch(const std::string &name);

// Such a path made an empty folder, whatever an earlier case left there.
std::string scratchfolder(const std::string &name);

// The lines of a text.
std::vector<std::string> lines(const std::string &text);

// One Linux architecture the packages are built for, as the table in
// packaging/architectures has it; rpm is "-" where no RPM is made.
struct linuxarch {
    std::string debian, triplet, processor, qemu, rpm;
};

// The architectures of that table.
std::vector<linuxarch> linuxarches();

// Settings that run Wine in the given prefix, quietly, with no display, in
// the locale whose OEM code page is 437 (as tests/scripts/wineprefix.sh makes it).
std::vector<std::string> wineenv(const std::string &prefix);

// The console calls of the clock's thread in Wine's relay trace of KERNEL32
// (WINEDEBUG=+relay), second by second: the clock's thread is the one that
// writes the first frame, and each second runs from one frame's write
// (WriteConsoleOutputW) to the next. *waits, where given, counts that
// thread's waits (WaitForSingleObject, WaitForMultipleObjects) from the
// first frame on.
std::vector<std::vector<std::string>> relayconsolecalls(const std::string &trace,
                                                        int *waits = nullptr);
