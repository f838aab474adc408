// The clock under conditions a long-running terminal program meets: a day's
// edges at speed, a clock that is set while it runs, a terminal that goes
// away, stalls or is resized, output that is refused.
#include "terminal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

static double cpuseconds(const rusage &use) {
    return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// True when the process has ended within ms; its wait status then in *status.
static bool endswithin(pid_t pid, int ms, int *status) {
    for (int waited = 0; waited <= ms; waited += 20) {
        if (waitpid(pid, status, WNOHANG) == pid)
            return true;
        usleep(20000);
    }
    return false;
}

// A frame is sound when its lamps show the readout and the readout is laid
// out cell for cell as the clock lays it out.
static std::string framefault(const terminal &t) {
    std::string shown = readout(t);
    if (lampreading(t) != shown)
        return "lamps show " + lampreading(t) + ", readout " + shown;
    if (readoutcells(t) != readoutlayout(shown))
        return "readout cells '" + readoutcells(t) + "' for " + shown;
    return "";
}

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
    std::string offsetfile = testing::TempDir() + "bcdclock-offset";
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

TEST(Reliability, EndsOnHangUp) {
    terminal t;
    start(t, {BCDCLOCK_EXE});
    ASSERT_TRUE(nextframe(t, 5000));
    close(t.master);
    t.master = -1;
    int status = 0;
    ASSERT_TRUE(endswithin(t.pid, 1000, &status)) << "still running after the terminal closed";
    t.pid = -1;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << "status " << status;
}

TEST(Reliability, WithHangUpIgnoredOutlivesItsTerminalIdle) {
    terminal t;
    start(t, {"sh", "-c", "trap '' HUP; exec " BCDCLOCK_EXE});
    ASSERT_TRUE(nextframe(t, 5000));
    close(t.master);
    t.master = -1;
    int status = 0;
    EXPECT_FALSE(endswithin(t.pid, 3000, &status)) << "ended with status " << status;
    rusage use = stop(t, SIGKILL);
    EXPECT_LT(cpuseconds(use), 0.3) << "CPU seconds over about four seconds";
}

TEST(Reliability, RefusedOutputNeitherCrashesNorSpins) {
    const struct {
        const char *what;
        const char *shell; // how the clock is started, its output refused
        int signal;        // the signal that ends it, or 0 for still running
    } cases[] = {
        {"closed", "exec " BCDCLOCK_EXE " >&-", 0},
        {"/dev/full", "exec " BCDCLOCK_EXE " >/dev/full", 0},
        {"pipe without reader", "exec " BCDCLOCK_EXE " | true; sleep 5", SIGPIPE},
        {"pipe without reader, SIGPIPE ignored",
         "trap '' PIPE; exec " BCDCLOCK_EXE " | true; sleep 5", 0},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::path dir = testing::TempDir() + "bcdclock-refused";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        int err[2];
        ASSERT_EQ(pipe(err), 0);
        pid_t sh = fork();
        if (sh == 0) {
            dup2(err[1], STDERR_FILENO);
            close(err[0]);
            if (chdir(dir.c_str()) != 0)
                _exit(126);
            // The clock is the shell's child (or the shell itself after
            // exec); its process group is ended at the close.
            setpgid(0, 0);
            execl("/bin/sh", "sh", "-c", c.shell, static_cast<char *>(nullptr));
            _exit(127);
        }
        close(err[1]);
        usleep(2500000);
        // The clock is the only process in the group that is not the shell.
        int status = 0;
        rusage use{};
        pid_t clock = -1;
        if (c.signal) {
            // In a pipeline the shell waits; the clock is its child.
            char cmd[64];
            std::snprintf(cmd, sizeof cmd, "pgrep -g %d -x bcdclock >/dev/null", sh);
            EXPECT_NE(system(cmd), 0) << "the clock still runs";
        } else {
            char cmd[64];
            std::snprintf(cmd, sizeof cmd, "pgrep -g %d -x bcdclock", sh);
            if (FILE *p = popen(cmd, "r")) {
                if (std::fscanf(p, "%d", &clock) != 1)
                    clock = -1;
                pclose(p);
            }
            EXPECT_GT(clock, 0) << "the clock has ended";
            if (clock > 0) {
                // CPU time so far, from the kernel's accounting of the process.
                std::ifstream stat("/proc/" + std::to_string(clock) + "/stat");
                std::string field;
                long ticks = 0;
                for (int i = 1; i <= 15 && stat >> field; ++i)
                    if (i == 14 || i == 15)
                        ticks += std::stol(field);
                EXPECT_LT(static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)),
                          0.25)
                    << "CPU seconds over 2.5 s";
            }
        }
        kill(-sh, SIGKILL);
        wait4(sh, &status, 0, &use);
        char buf[256];
        ssize_t n = read(err[0], buf, sizeof buf);
        close(err[0]);
        EXPECT_LE(n, 0) << "wrote to standard error: " << std::string(buf, n > 0 ? n : 0);
        EXPECT_TRUE(std::filesystem::is_empty(dir)) << "left files behind";
        std::filesystem::remove_all(dir);
    }
}

TEST(Reliability, ShowsTheCurrentTimeRightAfterAStalledTerminalResumes) {
    terminal t;
    start(t, {BCDCLOCK_EXE});
    ASSERT_TRUE(nextframe(t, 5000));
    typekeys(t, "\x13"); // Ctrl+S: the terminal stops taking output
    pump(t, 100);
    EXPECT_EQ(watchframes(t, 3000, [] { return true; }), 0) << "output did not stop";
    typekeys(t, "\x11"); // Ctrl+Q
    pump(t, 1000);
    EXPECT_LE(secondsoff(readout(t)), 1) << "shows " << readout(t) << " a second after resuming";
    EXPECT_EQ(framefault(t), "");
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
    NEED(system("command -v valgrind >/dev/null 2>&1") == 0,
         "valgrind is not installed (scripts/deps installs it)");
    std::string log = testing::TempDir() + "bcdclock-valgrind.log";
    terminal t;
    start(t, {"valgrind", "--leak-check=full", "--log-file=" + log, BCDCLOCK_EXE});
    ASSERT_TRUE(nextframe(t, 30000)) << "no frame under Valgrind";
    ASSERT_TRUE(nextframe(t, 3000));
    typekeys(t, "\x03");
    int status = 0;
    ASSERT_TRUE(endswithin(t.pid, 10000, &status));
    t.pid = -1;
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("ERROR SUMMARY: 0 errors"), std::string::npos) << text;
    std::remove(log.c_str());
}
