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
// only its figures. Prints one figure a line: its name, its value and
// unit, and the goal it is held to where it has one; then how long the
// run took.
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
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

// One figure in one line, in columns: its name, its value with its unit,
// and beside them the goal it is held to, where it has one, so that a
// run reads against the developers' guide's table.
static void figure(const char *name, double value, int decimals, const char *unit,
                   const char *goal = "") {
    if (*goal)
        std::printf("%-42s %12.*f %-15s %s\n", name, decimals, value, unit, goal);
    else
        std::printf("%-42s %12.*f %s\n", name, decimals, value, unit);
    std::fflush(stdout);
}

// A figure that could not be measured here, with why.
static void unmeasured(const char *name, const std::string &why) {
    std::printf("%-42s %12s %s\n", name, "-", why.c_str());
    std::fflush(stdout);
}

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
        // A line is the process, the time and the call, apart by one space
        // or more (strace pads a short process number).
        std::istringstream fields(line);
        std::string pid, when, call;
        fields >> pid >> when >> call;
        if (!only.empty() && call.compare(0, only.size() + 1, only + "(") != 0)
            continue;
        times.push_back(std::atof(when.c_str()));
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
                          const std::vector<std::string> &options, const char *goal,
                          bool controlling = true) {
    double calls = syscallrate(seconds, options, controlling);
    std::string name = std::string(prefix) + "syscalls";
    if (calls >= 0)
        figure(name.c_str(), calls, 2, "per second", goal);
    else
        unmeasured(name.c_str(), "unmeasured: strace is not installed (scripts/deps)");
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

static void printlags(const char *prefix, const std::vector<double> &lags, const char *mediangoal,
                      const char *p99goal) {
    std::string name = std::string(prefix) + "redraw_lag_";
    figure((name + "median").c_str(), percentile(lags, 0.5), 3, "ms", mediangoal);
    figure((name + "p99").c_str(), percentile(lags, 0.99), 3, "ms", p99goal);
    figure((name + "max").c_str(), percentile(lags, 1.0), 3, "ms");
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
        unmeasured("win32_exe_size", "unmeasured: no " + std::string(exe) + " (make win32)");
        return;
    }
    figure("win32_exe_size", static_cast<double>(st.st_size), 0, "bytes",
           "at most 1.1 MiB (1153433 bytes)");
    if (!have("wine") || system(WINEPREFIX_SCRIPT " create " BENCH_WINEPREFIX) != 0) {
        unmeasured("win32_redraw_lag", "unmeasured: wine is not installed (scripts/deps)");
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
        unmeasured("win32_redraw_lag", "unmeasured: the Windows program drew nothing");
        system(WINEPREFIX_SCRIPT " stop " BENCH_WINEPREFIX);
        return;
    }
    figure("win32_refreshes", static_cast<double>(lags.size()), 0, "refreshes");
    printlags("win32_", lags, "at most half the cursor-and-colour build's", "");
    figure("win32_cpu_after_start", 100 * (runto - runfrom) / (to - from), 4, "% of a core",
           "at most a third of the cursor-and-colour build's");
    figure("win32_console_calls_per_quiet_second", consolecalls(exe, ""), 0, "calls, the most",
           "at most 3");
    figure("win32_saver_console_calls_per_quiet_second", consolecalls(exe, " --screensaver"), 0,
           "calls, the most", "at most 3");
    figure("win32_big_console_calls_per_quiet_second", consolecalls(exe, " --big", 70, 240), 0,
           "calls, the most", "at most 3");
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

    // What follows the first run: nine runs of up to 10 s, the wandering
    // minute's 5 s, and Wine's start and its two traced runs.
    std::printf("bench: measures for about %.0f s; each figure with its unit and its goal\n",
                seconds + 9 * std::min(seconds, 10.0) + 60);
    std::fflush(stdout);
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

    figure("duration", wall, 1, "s");
    figure("refreshes", static_cast<double>(lags.size()), 0, "refreshes");
    printlags("", lags, "", "at most 2 ms");
    figure("cpu", 100 * cpu / wall, 4, "% of a core", "at most 0.05 % of a core");
    figure("cpu_after_start", 100 * (runto - runfrom) / (to - from), 4, "% of a core");
    figure("wakeups", static_cast<double>(wakeupsto - wakeupsfrom) / (to - from), 2, "per second");
    printsyscalls("", std::min(seconds, 10.0), {}, "at most 3 per second");
    figure("bytes_per_refresh_median", percentile(bytes, 0.5), 0, "bytes", "at most 320 bytes");
    figure("bytes_per_refresh_max", percentile(bytes, 1.0), 0, "bytes");
    long dialbytes = first.empty() ? 0 : first.front().bytes;
    figure("dial_bytes", static_cast<double>(dialbytes), 0, "bytes");
    // Each minute the first refresh draws the whole dial, the other 59 only
    // what changes.
    figure("bytes_per_second_over_a_minute",
           (static_cast<double>(dialbytes) + 59 * percentile(bytes, 0.5)) / 60, 0, "bytes",
           "at most 340 bytes");
    figure("peak_rss", static_cast<double>(peakkb), 0, "KiB");
    // The local time costs what the default does: its zone is read once, at start.
    figure("local_cpu_after_start",
           cpuafterstart({BCDCLOCK_EXE, "--local"}, std::min(seconds, 10.0)), 4, "% of a core",
           "as cpu_after_start");
    printsyscalls("local_", std::min(seconds, 10.0), {"--local"}, "as syscalls");
    // The centred dial costs what the dial in its corner does.
    figure("center_bytes_per_refresh_median",
           bytesperrefresh({BCDCLOCK_EXE, "--center"}, std::min(seconds, 10.0)), 0, "bytes",
           "within a few bytes of bytes_per_refresh_median");
    figure("center_cpu_after_start",
           cpuafterstart({BCDCLOCK_EXE, "--center"}, std::min(seconds, 10.0)), 4, "% of a core",
           "as cpu_after_start");
    printsyscalls("center_", std::min(seconds, 10.0), {"--center"}, "as syscalls");
    // On a terminal it does not control (a service on a console) no resize
    // signal comes: the size is asked for once a second.
    printsyscalls("nocontrol_center_", std::min(seconds, 10.0), {"--center"},
                  "one a second more than syscalls", false);
    // A wandering dial costs a quiet second what the dial in its corner
    // does; at each minute its frame blanks the old place and draws the
    // whole dial at the new one. The clock starts two seconds before a
    // minute, the third frame its move.
    printsyscalls("wander_", std::min(seconds, 10.0), {"--wander"}, "as syscalls");
    if (havefaketime()) {
        terminal w;
        start(w, {BCDCLOCK_EXE, "--wander"}, fakedenv({"FAKETIME=@2026-12-20 10:05:58"}));
        std::vector<burst> minute = readbursts(w, 4.5);
        stop(w, SIGKILL);
        std::vector<double> quiet;
        for (size_t i = 3; i < minute.size(); ++i)
            quiet.push_back(static_cast<double>(minute[i].bytes));
        if (minute.size() > 3) {
            figure("wander_move_bytes", static_cast<double>(minute[2].bytes), 0, "bytes");
            figure("wander_bytes_per_second_over_a_minute",
                   (static_cast<double>(minute[2].bytes) + 59 * percentile(quiet, 0.5)) / 60, 0,
                   "bytes", "at most 340 bytes");
        }
    }
    // The screensaver's one wait for a key or the next second costs what the
    // sleep does.
    figure("saver_wakeups",
           wakeupsafterstart({BCDCLOCK_EXE, "--screensaver"}, std::min(seconds, 10.0)), 2,
           "per second", "at most 2 per second");
    figure("saver_cpu_after_start",
           cpuafterstart({BCDCLOCK_EXE, "--screensaver"}, std::min(seconds, 10.0)), 4,
           "% of a core");
    printsyscalls("saver_", std::min(seconds, 10.0), {"--screensaver"}, "at most 3 per second");
    // Its wait ends at the second, as the sleep does: the same lag.
    terminal s;
    start(s, {BCDCLOCK_EXE, "--screensaver"});
    readbursts(s, 1.2);
    std::vector<double> saverlags = lagsof(readbursts(s, std::min(seconds, 10.0)));
    stop(s, SIGKILL);
    if (!saverlags.empty())
        printlags("saver_", saverlags, "", "at most 2 ms");
    // The big dial at 240x70 (size 7) writes each second its lamps' cells,
    // still in one write, and costs no more calls than the dial's own size.
    figure("big_bytes_per_refresh_median",
           bytesperrefresh({BCDCLOCK_EXE, "--big"}, std::min(seconds, 10.0), 70, 240), 0, "bytes",
           "at most 6000");
    figure("big_cpu_after_start",
           cpuafterstart({BCDCLOCK_EXE, "--big"}, std::min(seconds, 10.0), 70, 240), 4,
           "% of a core", "under 0.02");
    double bigcalls = syscallrate(std::min(seconds, 10.0), {"--big"}, true, 70, 240);
    if (bigcalls >= 0) {
        figure("big_syscalls", bigcalls, 2, "per second", "at most 3 per second");
        figure("big_writes_in_a_second", mostwrites(std::min(seconds, 10.0), {"--big"}, 70, 240), 0,
               "writes, the most", "1");
    } else {
        unmeasured("big_syscalls", "unmeasured: strace is not installed (scripts/deps)");
    }
    benchwindows(std::min(seconds, 10.0), BCDCLOCK_WIN32_EXE);
    std::printf("bench: took %.0f s\n", realnow() - started);
    return 0;
}
