// The clock under conditions a long-running terminal program meets: a
// terminal that goes away, output that is refused; and its memory under
// Valgrind.
#include "harness/golden.h"
#include "harness/shown.h"
#include "harness/tools.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

// True when a wait status is the end expected: by the signal, or when
// signal is 0, the clock's own end with status 1.
static bool endedas(int status, int signal) {
    if (signal)
        return WIFSIGNALED(status) && WTERMSIG(status) == signal;
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST(Reliability, EndsOnceItsTerminalHasGone) {
    const struct {
        const char *what, *command;
        int signal;          // the signal that ends the clock, or 0 for its own end
        const char *message; // on standard error, with status 1
        int ms;              // how soon it has ended
    } cases[] = {
        {"hang-up at its default", "exec " BCDCLOCK_EXE " 2>", SIGHUP, "", 1500},
        {"hang-up ignored", "trap '' HUP; exec " BCDCLOCK_EXE " 2>", 0,
         "bcdclock: standard output: Input/output error\n", 1500},
        // Its input gone too, the screensaver neither takes that for a key
        // nor spins on it.
        {"screensaver, hang-up ignored", "trap '' HUP; exec " BCDCLOCK_EXE " --screensaver 2>", 0,
         "bcdclock: standard output: Input/output error\n", 2500},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        std::string err = scratch("hangup.err");
        terminal t;
        start(t, {"sh", "-c", c.command + err});
        ASSERT_TRUE(nextframe(t, 5000));
        close(t.master);
        t.master = -1;
        int status = 0;
        ASSERT_TRUE(endswithin(t.pid, c.ms, &status)) << "still running after the terminal closed";
        t.pid = -1;
        EXPECT_TRUE(endedas(status, c.signal)) << waitstatus(status);
        EXPECT_EQ(contents(err), c.message);
        std::remove(err.c_str());
    }
}

enum refusal { closed, full, brokenpipe, brokenpipeignored };

// Starts the clock with its standard output refused in the given way and
// its standard error into errfd, in dir.
static pid_t startrefused(refusal how, int errfd, const std::string &dir) {
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(errfd, STDERR_FILENO);
        close(pipefd[0]); // the reader has gone before the clock writes
        switch (how) {
        case closed: close(STDOUT_FILENO); break;
        case full: dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO); break;
        case brokenpipeignored: signal(SIGPIPE, SIG_IGN); [[fallthrough]];
        case brokenpipe: dup2(pipefd[1], STDOUT_FILENO); break;
        }
        if (chdir(dir.c_str()) == 0)
            execl(BCDCLOCK_EXE, BCDCLOCK_EXE, static_cast<char *>(nullptr));
        _exit(127);
    }
    close(pipefd[0]);
    close(pipefd[1]);
    return pid;
}

TEST(Reliability, RefusedOutputEndsTheClockSayingWhy) {
    const struct {
        const char *what;
        refusal how;
        int signal;          // the signal that ends the clock, or 0 for its own end
        const char *message; // on standard error, with status 1
    } cases[] = {
        {"closed", closed, 0, "Bad file descriptor"},
        {"/dev/full", full, 0, "No space left on device"},
        {"pipe without reader", brokenpipe, SIGPIPE, ""},
        {"pipe without reader, SIGPIPE ignored", brokenpipeignored, 0, "Broken pipe"},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::path dir = scratchfolder("refused");
        int err[2];
        ASSERT_EQ(pipe(err), 0);
        pid_t pid = startrefused(c.how, err[1], dir);
        close(err[1]);
        ASSERT_GT(pid, 0);

        int status = 0;
        bool ended = endswithin(pid, 1500, &status);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        EXPECT_TRUE(ended) << "still running";
        EXPECT_TRUE(endedas(status, c.signal)) << waitstatus(status);
        char buf[256];
        ssize_t n = read(err[0], buf, sizeof buf);
        close(err[0]);
        std::string said(buf, static_cast<size_t>(n > 0 ? n : 0));
        EXPECT_EQ(said,
                  *c.message ? "bcdclock: standard output: " + std::string(c.message) + "\n" : "");
        EXPECT_TRUE(std::filesystem::is_empty(dir)) << "left files behind";
        std::filesystem::remove_all(dir);
    }
}

TEST(Reliability, CleanUnderValgrind) {
#ifdef BCDCLOCK_SANITIZED
    GTEST_SKIP() << "a sanitized build does not run under Valgrind";
#endif
    NEED(have("valgrind"), "valgrind is not installed (scripts/deps installs it)");
    std::string log = scratch("valgrind.log");
    terminal t;
    start(t, {"valgrind", "--leak-check=full", "--log-file=" + log, BCDCLOCK_EXE});
    ASSERT_TRUE(nextframe(t, 30000)) << "no frame under Valgrind";
    ASSERT_TRUE(nextframe(t, 3000));
    typekeys(t, "\x03");
    int status = 0;
    ASSERT_TRUE(endswithin(t.pid, 10000, &status));
    t.pid = -1;
    std::string text = contents(log);
    EXPECT_NE(text.find("ERROR SUMMARY: 0 errors"), std::string::npos) << text;
    std::remove(log.c_str());
}
