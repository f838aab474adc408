// The clock's running costs, measured on the release build in a
// pseudo-terminal: how soon after each whole second a refresh reaches the
// terminal, CPU, wake-ups and system calls, bytes per refresh and per
// second over a minute, and memory; then CPU and system calls of the local
// time (--local) and of the centred dial (--center), also on a terminal
// that is not the clock's controlling terminal, wake-ups, system calls
// and lag of the screensaver (--screensaver), which waits for a key in the
// sleep's place, and bytes, CPU, system calls and writes of the big dial
// (--big) at 240x70, where it is seven times the dial's size.
// The Windows program's size, and its lag, CPU and the console calls of a
// quiet second (with and without the screensaver) under Wine where Wine is
// installed, follow; given a Windows program (another build, to compare),
// only its figures. Prints "name value unit" lines.
//   bench [seconds [windows-program]]      default 20 seconds, the build's program
#include "harness/golden.h"
#include "harness/shown.h"
#include "harness/tools.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

static double realnow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A field of /proc/PID/status, such as "VmHWM" (in kB) or "voluntary_ctxt_switches".
static long statusfield(pid_t pid, const std::string &name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(name + ":"))
            return std::atol(line.c_str() + name.size() + 1);
    return -1;
}

static long wakeups(pid_t pid) {
    return statusfield(pid, "voluntary_ctxt_switches") +
           statusfield(pid, "nonvoluntary_ctxt_switches");
}

// One burst of output: when its first bytes arrived and how many there were.
struct burst {
    double at;
    long bytes;
};

// Reads the clock's output for the given time, grouping reads that follow
// each other within 20 ms into one burst (one redraw).
static std::vector<burst> readbursts(terminal &t, double seconds) {
    std::vector<burst> bursts;
    double end = realnow() + seconds, last = 0;
    while (realnow() < end) {
        pollfd p{t.master, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        char buf[4096];
        ssize_t n = read(t.master, buf, sizeof buf);
        if (n <= 0)
            break;
        double now = realnow();
        if (bursts.empty() || now - last > 0.02)
            bursts.push_back({now, 0});
        bursts.back().bytes += n;
        last = now;
    }
    return bursts;
}

static double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
    return v[std::min(i, v.size() - 1)];
}

// The times of the system calls of a run, from strace's log; with only,
// of the calls of that name alone. The terminal is 80x25 unless said
// otherwise. Empty when strace is not installed.
static std::vector<double> calltimes(double seconds, const std::vector<std::string> &options,
                                     bool controlling, const std::string &only = "", int rows = 25,
                                     int cols = 80) {
    if (!have("strace"))
        return {};
    std::string log = "/tmp/bcdclock-bench-strace." + std::to_string(getpid());
    std::vector<std::string> argv = {"strace", "-f", "-ttt", "-o", log, BCDCLOCK_EXE};
    argv.insert(argv.end(), options.begin(), options.end());
    terminal t(rows, cols);
    t.controlling = controlling;
    start(t, argv);
    readbursts(t, seconds);
    // strace ends when the clock, its child, does.
    pid_t clock = 0;
    std::ifstream("/proc/" + std::to_string(t.pid) + "/task/" + std::to_string(t.pid) +
                  "/children") >>
        clock;
    if (clock > 0)
        kill(clock, SIGKILL);
    stop(t, 0);
    std::ifstream in(log);
    std::vector<double> times;
    for (std::string line; std::getline(in, line);) {
        if (line.find("resumed>") != std::string::npos || line.find("+++") != std::string::npos ||
            line.find("---") != std::string::npos)
            continue;
        size_t sp = line.find(' ');
        size_t call = line.find(' ', sp + 1);
        if (!only.empty() &&
            (call == std::string::npos || line.compare(call + 1, only.size() + 1, only + "(") != 0))
            continue;
        times.push_back(std::atof(line.c_str() + (sp == std::string::npos ? 0 : sp + 1)));
    }
    std::remove(log.c_str());
    return times;
}

// System calls a second in the steady state, from strace's log of a run:
// those after the first 1.5 s, when start-up is over.
static double syscallrate(double seconds, const std::vector<std::string> &options, bool controlling,
                          int rows = 25, int cols = 80) {
    std::vector<double> times = calltimes(seconds, options, controlling, "", rows, cols);
    if (times.empty())
        return -1;
    double from = times.front() + 1.5;
    double to = times.back();
    long calls = std::count_if(times.begin(), times.end(), [&](double x) { return x >= from; });
    return to > from ? static_cast<double>(calls) / (to - from) : -1;
}

// The most writes in one second of the system clock after the first 1.5 s
// of a run: one for each refresh.
static double mostwrites(double seconds, const std::vector<std::string> &options, int rows,
                         int cols) {
    std::vector<double> times = calltimes(seconds, options, true, "write", rows, cols);
    if (times.empty())
        return -1;
    double from = times.front() + 1.5;
    long most = 0;
    for (double at : times)
        if (at >= from)
            most = std::max(
                most, static_cast<long>(std::count_if(times.begin(), times.end(), [&](double x) {
                    return std::floor(x) == std::floor(at);
                })));
    return static_cast<double>(most);
}

// Milliseconds past the whole second at which each burst began.
static std::vector<double> lagsof(const std::vector<burst> &bursts) {
    std::vector<double> lags;
    for (const burst &b : bursts)
        lags.push_back((b.at - std::floor(b.at)) * 1000);
    return lags;
}

// The system calls a second of the clock started with these options, on
// a terminal that is its controlling one unless said otherwise.
static void printsyscalls(const char *prefix, double seconds,
                          const std::vector<std::string> &options, bool controlling = true) {
    double calls = syscallrate(seconds, options, controlling);
    if (calls >= 0)
        std::printf("%ssyscalls %.2f per_s\n", prefix, calls);
    else
        std::printf("%ssyscalls unmeasured (strace not installed)\n", prefix);
}

// The CPU share of a core that the clock started with these options takes
// after start-up, on a terminal of 80x25 unless said otherwise.
static double cpuafterstart(const std::vector<std::string> &argv, double seconds, int rows = 25,
                            int cols = 80) {
    terminal t(rows, cols);
    start(t, argv);
    readbursts(t, 1.2);
    double runfrom = runseconds(t.pid), from = realnow();
    readbursts(t, seconds);
    double runto = runseconds(t.pid), to = realnow();
    stop(t, SIGKILL);
    return 100 * (runto - runfrom) / (to - from);
}

// The median bytes a refresh of the clock started with these options sends
// to a terminal of 80x25 unless said otherwise, after start-up.
static double bytesperrefresh(const std::vector<std::string> &argv, double seconds, int rows = 25,
                              int cols = 80) {
    terminal t(rows, cols);
    start(t, argv);
    readbursts(t, 1.2);
    std::vector<double> bytes;
    for (const burst &b : readbursts(t, seconds))
        bytes.push_back(static_cast<double>(b.bytes));
    stop(t, SIGKILL);
    return bytes.empty() ? -1 : percentile(bytes, 0.5);
}

// The wake-ups a second of the clock started with these options, after
// start-up.
static double wakeupsafterstart(const std::vector<std::string> &argv, double seconds) {
    terminal t;
    start(t, argv);
    readbursts(t, 1.2);
    long wakeupsfrom = wakeups(t.pid);
    double from = realnow();
    readbursts(t, seconds);
    double rate = static_cast<double>(wakeups(t.pid) - wakeupsfrom) / (realnow() - from);
    stop(t, SIGKILL);
    return rate;
}

static void printlags(const char *prefix, const std::vector<double> &lags) {
    std::printf("%sredraw_lag_median %.3f ms\n", prefix, percentile(lags, 0.5));
    std::printf("%sredraw_lag_p99 %.3f ms\n", prefix, percentile(lags, 0.99));
    std::printf("%sredraw_lag_max %.3f ms\n", prefix, percentile(lags, 1.0));
}

// The most console calls the Windows program started with these options
// makes in a quiet second under Wine, from one frame's write to the next,
// counted in Wine's relay trace of the clock's thread (the bench's prefix
// traces KERNEL32 alone), in a window of 80x25 unless said otherwise; -1
// when the trace holds too few frames.
static double consolecalls(const char *exe, const std::string &options, int rows = 25,
                           int cols = 80) {
    std::string trace = "/tmp/bcdclock-bench-relay." + std::to_string(getpid());
    std::vector<std::string> env = wineenv(BENCH_WINEPREFIX);
    env.push_back("WINEDEBUG=+relay");
    terminal t(rows, cols);
    start(t, {"sh", "-c", "exec wine '" + std::string(exe) + "'" + options + " 2>" + trace}, env);
    nextframe(t, 90000);
    readbursts(t, 5.5);
    stop(t, SIGKILL);
    std::vector<std::vector<std::string>> seconds = relayconsolecalls(contents(trace));
    std::remove(trace.c_str());
    // The dial and the first refresh come first; the last second is cut off.
    if (seconds.size() < 5)
        return -1;
    size_t most = 0;
    for (size_t i = 2; i + 1 < seconds.size(); ++i)
        most = std::max(most, seconds[i].size());
    return static_cast<double>(most);
}

// The Windows program: its size, and under Wine, in a prefix of its own,
// its lag and CPU after start-up (the process's own; Wine's server does
// part of each console call's work besides).
static void benchwindows(double seconds, const char *exe) {
    struct stat st {};
    if (stat(exe, &st) != 0) {
        std::printf("win32 unmeasured (no %s; make win32)\n", exe);
        return;
    }
    std::printf("win32_exe_size %lld bytes\n", static_cast<long long>(st.st_size));
    if (!have("wine") || system(WINEPREFIX_SCRIPT " create " BENCH_WINEPREFIX) != 0) {
        std::printf("win32_lag unmeasured (wine not installed: scripts/deps)\n");
        return;
    }
    terminal t;
    start(t, {"wine", exe}, wineenv(BENCH_WINEPREFIX));
    nextframe(t, 90000);
    readbursts(t, 1.2);
    double runfrom = runseconds(t.pid), from = realnow();
    std::vector<double> lags = lagsof(readbursts(t, seconds));
    double runto = runseconds(t.pid), to = realnow();
    stop(t, SIGKILL);
    if (lags.empty()) {
        std::printf("win32_lag unmeasured (the Windows program drew nothing)\n");
        system(WINEPREFIX_SCRIPT " stop " BENCH_WINEPREFIX);
        return;
    }
    std::printf("win32_refreshes %zu count\n", lags.size());
    printlags("win32_", lags);
    std::printf("win32_cpu_after_start %.4f %%core\n", 100 * (runto - runfrom) / (to - from));
    std::printf("win32_console_calls_per_quiet_second %.0f max\n", consolecalls(exe, ""));
    std::printf("win32_saver_console_calls_per_quiet_second %.0f max\n",
                consolecalls(exe, " --screensaver"));
    std::printf("win32_big_console_calls_per_quiet_second %.0f max\n",
                consolecalls(exe, " --big", 70, 240));
    system(WINEPREFIX_SCRIPT " stop " BENCH_WINEPREFIX);
}

int main(int argc, char **argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 20;
    if (seconds < 3)
        seconds = 3;
    if (argc > 2) {
        benchwindows(seconds, argv[2]);
        return 0;
    }

    terminal t;
    double started = realnow();
    start(t, {BCDCLOCK_EXE});
    // The first burst is the dial with the first refresh; the clock settles
    // into its once-a-second rhythm from the next one.
    std::vector<burst> first = readbursts(t, 1.2);
    long wakeupsfrom = wakeups(t.pid);
    double runfrom = runseconds(t.pid);
    double from = realnow();
    std::vector<burst> bursts = readbursts(t, seconds - 1.2);
    double to = realnow();
    long wakeupsto = wakeups(t.pid);
    double runto = runseconds(t.pid);
    long peakkb = statusfield(t.pid, "VmHWM");
    rusage use = stop(t, SIGKILL);
    double wall = to - started;

    std::vector<double> lags = lagsof(bursts), bytes;
    for (const burst &b : bursts)
        bytes.push_back(static_cast<double>(b.bytes));
    if (lags.empty()) {
        std::fprintf(stderr, "bench: the clock drew nothing\n");
        return 1;
    }
    double cpu = cpuseconds(use);

    std::printf("duration %.1f s\n", wall);
    std::printf("refreshes %zu count\n", lags.size());
    printlags("", lags);
    std::printf("cpu %.4f %%core\n", 100 * cpu / wall);
    std::printf("cpu_after_start %.4f %%core\n", 100 * (runto - runfrom) / (to - from));
    std::printf("wakeups %.2f per_s\n", static_cast<double>(wakeupsto - wakeupsfrom) / (to - from));
    printsyscalls("", std::min(seconds, 10.0), {});
    std::printf("bytes_per_refresh_median %.0f bytes\n", percentile(bytes, 0.5));
    std::printf("bytes_per_refresh_max %.0f bytes\n", percentile(bytes, 1.0));
    long dialbytes = first.empty() ? 0 : first.front().bytes;
    std::printf("dial_bytes %ld bytes\n", dialbytes);
    // Each minute the first refresh draws the whole dial, the other 59 only
    // what changes.
    std::printf("bytes_per_second_over_a_minute %.0f bytes\n",
                (static_cast<double>(dialbytes) + 59 * percentile(bytes, 0.5)) / 60);
    std::printf("peak_rss %ld KiB\n", peakkb);
    // The local time costs what the default does: its zone is read once, at start.
    std::printf("local_cpu_after_start %.4f %%core\n",
                cpuafterstart({BCDCLOCK_EXE, "--local"}, std::min(seconds, 10.0)));
    printsyscalls("local_", std::min(seconds, 10.0), {"--local"});
    // The centred dial costs what the dial in its corner does.
    std::printf("center_bytes_per_refresh_median %.0f bytes\n",
                bytesperrefresh({BCDCLOCK_EXE, "--center"}, std::min(seconds, 10.0)));
    std::printf("center_cpu_after_start %.4f %%core\n",
                cpuafterstart({BCDCLOCK_EXE, "--center"}, std::min(seconds, 10.0)));
    printsyscalls("center_", std::min(seconds, 10.0), {"--center"});
    // On a terminal it does not control (a service on a console) no resize
    // signal comes: the size is asked for once a second.
    printsyscalls("nocontrol_center_", std::min(seconds, 10.0), {"--center"}, false);
    // A wandering dial costs a quiet second what the dial in its corner
    // does; at each minute its frame blanks the old place and draws the
    // whole dial at the new one. The clock starts two seconds before a
    // minute, the third frame its move.
    printsyscalls("wander_", std::min(seconds, 10.0), {"--wander"});
    if (havefaketime()) {
        terminal w;
        start(w, {BCDCLOCK_EXE, "--wander"}, fakedenv({"FAKETIME=@2026-12-20 10:05:58"}));
        std::vector<burst> minute = readbursts(w, 4.5);
        stop(w, SIGKILL);
        std::vector<double> quiet;
        for (size_t i = 3; i < minute.size(); ++i)
            quiet.push_back(static_cast<double>(minute[i].bytes));
        if (minute.size() > 3) {
            std::printf("wander_move_bytes %ld bytes\n", minute[2].bytes);
            std::printf("wander_bytes_per_second_over_a_minute %.0f bytes\n",
                        (static_cast<double>(minute[2].bytes) + 59 * percentile(quiet, 0.5)) / 60);
        }
    }
    // The screensaver's one wait for a key or the next second costs what the
    // sleep does.
    std::printf("saver_wakeups %.2f per_s\n",
                wakeupsafterstart({BCDCLOCK_EXE, "--screensaver"}, std::min(seconds, 10.0)));
    std::printf("saver_cpu_after_start %.4f %%core\n",
                cpuafterstart({BCDCLOCK_EXE, "--screensaver"}, std::min(seconds, 10.0)));
    printsyscalls("saver_", std::min(seconds, 10.0), {"--screensaver"});
    // Its wait ends at the second, as the sleep does: the same lag.
    terminal s;
    start(s, {BCDCLOCK_EXE, "--screensaver"});
    readbursts(s, 1.2);
    std::vector<double> saverlags = lagsof(readbursts(s, std::min(seconds, 10.0)));
    stop(s, SIGKILL);
    if (!saverlags.empty())
        printlags("saver_", saverlags);
    // The big dial at 240x70 (size 7) writes each second its lamps' cells,
    // still in one write, and costs no more calls than the dial's own size.
    std::printf("big_bytes_per_refresh_median %.0f bytes\n",
                bytesperrefresh({BCDCLOCK_EXE, "--big"}, std::min(seconds, 10.0), 70, 240));
    std::printf("big_cpu_after_start %.4f %%core\n",
                cpuafterstart({BCDCLOCK_EXE, "--big"}, std::min(seconds, 10.0), 70, 240));
    double bigcalls = syscallrate(std::min(seconds, 10.0), {"--big"}, true, 70, 240);
    if (bigcalls >= 0)
        std::printf("big_syscalls %.2f per_s\nbig_writes_in_a_second %.0f max\n", bigcalls,
                    mostwrites(std::min(seconds, 10.0), {"--big"}, 70, 240));
    benchwindows(std::min(seconds, 10.0), BCDCLOCK_WIN32_EXE);
    return 0;
}
