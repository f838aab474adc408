// The clock under conditions a long-running terminal program meets: a day's
// edges at speed, a clock that is set while it runs, a terminal that goes
// away, stalls or is resized, output that is refused.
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

TEST(Reliability, EverySecondOfMidnightShownOnceAndInOrder) {
    NEED(havefaketime(), "libfaketime is not installed (scripts/deps installs it)");
    terminal t;
    // Twenty times real speed: about 230 shown seconds in 11.5 s, across
    // the shown midnight.
    start(t, {BCDCLOCK_EXE}, fakedenv({"FAKETIME=@2026-12-20 21:58:00 x20"}));
    std::vector<std::string> shown;
    std::string fault;
    const int last = secondsofday("0:1:50");
    watchframes(t, 20000, [&] {
        shown.push_back(readout(t));
        if (fault.empty())
            fault = framefault(t);
        return secondsofday(shown.back()) != last;
    });
    EXPECT_EQ(fault, "");
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown.front() == "23:58:0" || shown.front() == "23:58:1") << shown.front();
    EXPECT_EQ(shown.back(), "0:1:50");
    for (size_t i = 1; i < shown.size(); ++i)
        ASSERT_EQ(secondsofday(shown[i]), (secondsofday(shown[i - 1]) + 1) % 86400)
            << shown[i - 1] << " is followed by " << shown[i];
}

TEST(Reliability, FollowsTheSystemClockWhenItIsSet) {
    NEED(havefaketime(), "libfaketime is not installed (scripts/deps installs it)");
    std::string offsetfile = scratch("offset");
    auto setoffset = [&](const char *offset) { std::ofstream(offsetfile) << offset << "\n"; };
    setoffset("+0");
    terminal t;
    start(t, {BCDCLOCK_EXE},
          fakedenv({"FAKETIME_TIMESTAMP_FILE=" + offsetfile, "FAKETIME_NO_CACHE=1"}));
    ASSERT_TRUE(nextframe(t, 5000));
    EXPECT_LE(secondsoff(readout(t)), 1) << readout(t);

    const struct {
        const char *offset;
        int seconds;
    } steps[] = {{"-3600", -3600}, {"-3540", -3540}}; // back an hour, then on a minute
    for (auto step : steps) {
        setoffset(step.offset);
        int frames = 0;
        bool followed = false;
        watchframes(t, 1500, [&] {
            ++frames;
            followed = secondsoff(readout(t), step.seconds) <= 1;
            return !followed;
        });
        EXPECT_TRUE(followed) << "clock set by " << step.offset << " still shows " << readout(t);
        EXPECT_LE(frames, 2);
    }
    std::remove(offsetfile.c_str());
}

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
    } cases[] = {
        {"hang-up at its default", "exec " BCDCLOCK_EXE " 2>", SIGHUP, ""},
        {"hang-up ignored", "trap '' HUP; exec " BCDCLOCK_EXE " 2>", 0,
         "bcdclock: standard output: Input/output error\n"},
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
        ASSERT_TRUE(endswithin(t.pid, 1500, &status)) << "still running after the terminal closed";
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
        std::filesystem::path dir = scratch("refused");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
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

TEST(Reliability, ShowsTheCurrentTimeRightAfterAStalledTerminalResumes) {
    for (bool nonblocking : {false, true}) {
        SCOPED_TRACE(nonblocking ? "non-blocking terminal" : "blocking terminal");
        terminal t;
        t.nonblocking = nonblocking;
        start(t, {BCDCLOCK_EXE});
        ASSERT_TRUE(nextframe(t, 5000));
        typekeys(t, "\x13"); // Ctrl+S: the terminal stops taking output
        pump(t, 100);
        double cpufrom = runseconds(t.pid);
        EXPECT_EQ(watchframes(t, 3000, [] { return true; }), 0) << "output did not stop";
        // The clock waits for the terminal, rather than try again and again.
        EXPECT_LT(runseconds(t.pid) - cpufrom, 0.15) << "CPU seconds during a 3 s stall";
        typekeys(t, "\x11"); // Ctrl+Q
        // The write held up since the stop carries a second that is two or
        // more seconds old; the current one must follow at once, not after
        // a wait, and then a refresh every second again.
        pump(t, 300);
        EXPECT_LE(secondsoff(readout(t)), 1) << "shows " << readout(t) << " right after resuming";
        EXPECT_EQ(framefault(t), "");
        std::string fault;
        int frames = watchframes(t, 2500, [&] {
            if (fault.empty() && secondsoff(readout(t)) > 1)
                fault = "shows " + readout(t);
            return true;
        });
        EXPECT_GE(frames, 2) << "no refresh every second after resuming";
        EXPECT_EQ(fault, "");
    }
}

TEST(Reliability, TinyAndResizedTerminalsKeepTheFixedCells) {
    terminal t(5, 20);
    start(t, {BCDCLOCK_EXE});
    pump(t, 2500);
    int status = 0;
    ASSERT_EQ(waitpid(t.pid, &status, WNOHANG), 0) << "ended in a 20x5 terminal";

    resize(t, 25, 80);
    ASSERT_TRUE(nextframe(t, 2000));
    EXPECT_EQ(framefault(t), "");
    EXPECT_LE(secondsoff(readout(t)), 1);

    resize(t, 10, 30);
    pump(t, 1200);
    resize(t, 25, 80);
    ASSERT_TRUE(nextframe(t, 2000));
    EXPECT_EQ(framefault(t), "");
    rusage use = stop(t, SIGKILL);
    EXPECT_LT(cpuseconds(use), 0.3);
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
