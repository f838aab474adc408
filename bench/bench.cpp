// The clock's running costs, measured on the release build in a
// pseudo-terminal: how soon after each whole second a refresh reaches the
// terminal, and how much later than an ideal one-wake-up clock's, CPU,
// wake-ups and system calls, bytes per refresh and per second over a
// minute, and memory; then CPU and system calls of the local time
// (--local) and of the centred dial (--center), also on a terminal that is
// not the clock's controlling terminal, wake-ups, system calls and lag of
// the screensaver (--screensaver), which waits for a key in the sleep's
// place (its lag also against the ideal clock's), and bytes, CPU, system
// calls and writes of the big dial (--big) at 240x70, where it is seven
// times the dial's size.
// The Windows program's size, and its lag, CPU and the console calls of a
// quiet second (with and without the screensaver) under Wine where Wine is
// installed, follow; given a Windows program (another build, to compare),
// only its figures. Says first how long it will take; then prints the
// figures under a line for each run's setting, one a line: what it
// measures, in words, its value and unit, and where it has a goal, the
// goal, a figure in the same unit, and whether it was met; last, how long
// the run took and how many goals were met.
//   bench [seconds [windows-program]]      default 20 seconds, the build's program
//   bench --ideal                          the ideal clock, which the bench starts
#include "harness/golden.h"
#include "harness/shown.h"
#include "harness/tools.h"

#include <algorithm>
#include <cerrno>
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

// The setting the figures below it are measured in, on a line of its own.
static void setting(const char *what) {
    std::printf("%s\n", what);
    std::fflush(stdout);
}

// The most a figure may be, in its own unit, and where that comes from
// when it is another figure of the run's; none where negative.
struct goal {
    double most = -1;
    std::string from;
};

static goal atmost(double most, const std::string &from = "") {
    goal g;
    g.most = most;
    g.from = from;
    return g;
}

// The goals met and missed, and the figures that could not be measured.
static int goalsmet, goalsmissed, unmeasuredfigures;

// A value as a figure prints it, to so many decimals; as a goal, with no
// zeros after the last digit that counts.
static std::string decimal(double value, int decimals, bool trim = false) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string t = text;
    if (trim && t.find('.') != std::string::npos) {
        t.erase(t.find_last_not_of('0') + 1);
        if (t.ends_with("."))
            t.pop_back();
    }
    return t;
}

// A unit after a value: a count of one in the singular.
static std::string unitof(const std::string &value, const char *unit) {
    std::string u = unit;
    if (value == "1" && u.ends_with("s") && u.size() > 2)
        u.erase(u.size() - (u.ends_with("shes") ? 2 : 1));
    return u;
}

// One figure in one line, in columns: what it measures, its value with its
// unit, and where it has a goal, the goal and whether the figure as printed
// met it, so that a run reads against the developers' guide's table.
static void figure(const char *what, double value, int decimals, const char *unit,
                   const goal &g = {}) {
    std::string v = decimal(value, decimals);
    if (g.most < 0) {
        std::printf("  %-46s %10s %s\n", what, v.c_str(), unitof(v, unit).c_str());
    } else {
        std::string most = decimal(g.most, decimals, true);
        std::string from = g.from.empty() ? "" : " (" + g.from + ")";
        bool met = std::atof(v.c_str()) <= std::atof(most.c_str());
        (met ? goalsmet : goalsmissed)++;
        std::printf("  %-46s %10s %-14s goal: at most %s %s%s, %s\n", what, v.c_str(),
                    unitof(v, unit).c_str(), most.c_str(), unitof(most, unit).c_str(), from.c_str(),
                    met ? "met" : "NOT MET");
    }
    std::fflush(stdout);
}

// The goal of a figure that costs what the dial in its corner's does: that
// figure of the run, with the margin the run's noise asks for.
static goal ascorner(double corner, double margin, const char *marginsaid) {
    return atmost(corner + margin, std::string("the dial's in its corner + ") + marginsaid);
}

// A figure that could not be measured here, with why.
static void unmeasured(const char *what, const std::string &why) {
    ++unmeasuredfigures;
    std::printf("  %-46s %10s %s\n", what, "-", why.c_str());
    std::fflush(stdout);
}

static double realnow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The run's last line: how long it took, and how its goals went.
static void verdict(double started) {
    std::printf("bench: took %.0f s; goals: %d met, %d not met", realnow() - started, goalsmet,
                goalsmissed);
    if (unmeasuredfigures > 0)
        std::printf("; %d figure%s unmeasured", unmeasuredfigures,
                    unmeasuredfigures == 1 ? "" : "s");
    std::printf("\n");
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
// a terminal that is its controlling one unless said otherwise; -1 where
// strace is not installed.
static double printsyscalls(double seconds, const std::vector<std::string> &options, const goal &g,
                            bool controlling = true) {
    double calls = syscallrate(seconds, options, controlling);
    if (calls >= 0)
        figure("system calls", calls, 2, "a second", g);
    else
        unmeasured("system calls", "unmeasured: strace is not installed (scripts/deps --bench)");
    return calls;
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

// The lags of the program started with these arguments, after start-up.
static std::vector<double> lagsafterstart(const std::vector<std::string> &argv, double seconds) {
    terminal t;
    start(t, argv);
    readbursts(t, 1.2);
    std::vector<double> lags = lagsof(readbursts(t, seconds));
    stop(t, SIGKILL);
    return lags;
}

// An ideal one-wake-up clock, the least lag a clock can have: each second
// it sleeps once, until the next whole second of the system clock, and
// writes a few bytes in one write. The bench starts itself as one.
static int idealclock() {
    timespec next{};
    clock_gettime(CLOCK_REALTIME, &next);
    next.tv_nsec = 0;
    for (;;) {
        ++next.tv_sec;
        while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &next, nullptr) == EINTR) {
        }
        if (write(STDOUT_FILENO, "tick\r", 5) != 5)
            return 1;
    }
}

// How much later than the ideal clock's a median lag is.
static void printoverideal(const std::vector<double> &lags, double idealmedian) {
    figure("median lag over the ideal clock's", percentile(lags, 0.5) - idealmedian, 3, "ms",
           atmost(0.1));
}

// How long after the whole second each refresh reached the terminal.
static void printlags(const std::vector<double> &lags, const goal &median, const goal &p99) {
    figure("redraw lag after the second, median", percentile(lags, 0.5), 3, "ms", median);
    figure("redraw lag, 99th percentile", percentile(lags, 0.99), 3, "ms", p99);
    figure("redraw lag, the most", percentile(lags, 1.0), 3, "ms");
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
    std::printf("The Windows program, %s; under Wine in a console of 80x25:\n", exe);
    struct stat st {};
    if (stat(exe, &st) != 0) {
        unmeasured("its size", "unmeasured: no " + std::string(exe) + " (make win32)");
        return;
    }
    figure("its size", static_cast<double>(st.st_size), 0, "bytes", atmost(1153433, "1.1 MiB"));
    if (!have("wine") || system(WINEPREFIX_SCRIPT " create " BENCH_WINEPREFIX) != 0) {
        unmeasured("redraw lag", "unmeasured: wine is not installed (scripts/deps)");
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
        unmeasured("redraw lag", "unmeasured: the Windows program drew nothing");
        system(WINEPREFIX_SCRIPT " stop " BENCH_WINEPREFIX);
        return;
    }
    figure("refreshes", static_cast<double>(lags.size()), 0, "refreshes");
    printlags(lags, atmost(1.2), {});
    figure("CPU after start-up", 100 * (runto - runfrom) / (to - from), 4, "% of a core",
           atmost(0.14));
    figure("console calls in a quiet second, the most", consolecalls(exe, ""), 0, "calls",
           atmost(3));
    figure("the same with --screensaver", consolecalls(exe, " --screensaver"), 0, "calls",
           atmost(3));
    figure("the same with --big at 240x70", consolecalls(exe, " --big", 70, 240), 0, "calls",
           atmost(3));
    system(WINEPREFIX_SCRIPT " stop " BENCH_WINEPREFIX);
}

// How long the Windows program's figures take, in seconds, where they are
// measured: a fresh Wine prefix and four starts of the program under it
// (about 100 s here, most of it the starts under Wine, the traced ones
// slowest), one run of the given seconds after start-up and three traced
// runs.
static double windowsseconds(double seconds, const char *exe) {
    struct stat st {};
    if (stat(exe, &st) != 0 || !have("wine"))
        return 0;
    return 100 + 1.2 + seconds + 3 * 5.5;
}

int main(int argc, char **argv) {
    if (argc > 1 && std::string(argv[1]) == "--ideal")
        return idealclock();
    double seconds = argc > 1 ? std::atof(argv[1]) : 20;
    if (seconds < 3)
        seconds = 3;
    double then = std::min(seconds, 10.0);
    double started = realnow();
    if (argc > 2) {
        std::printf("bench: takes about %.0f s\n", windowsseconds(seconds, argv[2]));
        benchwindows(seconds, argv[2]);
        verdict(started);
        return 0;
    }

    // What follows the first run: eight runs of up to 10 s under strace,
    // nine more of as long after 1.2 s of start-up (the ideal clock's one
    // of them), the wandering minute's 4.5 s, and the Windows program's runs.
    double linux = seconds + 8 * then + 9 * (then + 1.2) + 4.5;
    double windows = windowsseconds(then, BCDCLOCK_WIN32_EXE);
    std::printf("bench: takes about %.0f s", linux + windows);
    if (windows > 0)
        std::printf(", the Windows program's %.0f s of it", windows);
    std::printf("; each figure with what it measures, its unit, and its goal and whether it was "
                "met\n");
    std::fflush(stdout);
    std::printf("The dial in its corner, at 80x25, for %.0f s:\n", seconds);
    terminal t;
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

    figure("how long the run lasted", wall, 1, "s");
    figure("refreshes", static_cast<double>(lags.size()), 0, "refreshes");
    printlags(lags, {}, atmost(2));
    // The ideal clock (the bench itself, started again from its own file),
    // read through the same pseudo-terminal: the lag the clock would have
    // without its own work.
    std::vector<double> ideallags = lagsafterstart({"/proc/self/exe", "--ideal"}, then);
    double idealmedian = ideallags.empty() ? -1 : percentile(ideallags, 0.5);
    if (idealmedian >= 0) {
        figure("an ideal one-wake-up clock's lag, median", idealmedian, 3, "ms");
        printoverideal(lags, idealmedian);
    } else {
        unmeasured("an ideal one-wake-up clock's lag, median", "unmeasured: it wrote nothing");
    }
    figure("CPU over the whole run", 100 * cpu / wall, 4, "% of a core", atmost(0.05));
    // What the other settings cost beside the dial in its corner: as much,
    // give or take the noise of a run of a few seconds (50 microseconds of
    // CPU a second is 0.005 % of a core).
    double cornercpu = 100 * (runto - runfrom) / (to - from);
    figure("CPU after start-up", cornercpu, 4, "% of a core");
    figure("wake-ups", static_cast<double>(wakeupsto - wakeupsfrom) / (to - from), 2, "a second");
    double cornercalls = printsyscalls(std::min(seconds, 10.0), {}, atmost(3));
    double cornerbytes = percentile(bytes, 0.5);
    figure("bytes a refresh writes, median", cornerbytes, 0, "bytes", atmost(320));
    figure("bytes a refresh writes, the most", percentile(bytes, 1.0), 0, "bytes");
    long dialbytes = first.empty() ? 0 : first.front().bytes;
    figure("the dial at start, with its first refresh", static_cast<double>(dialbytes), 0, "bytes");
    // Each minute the first refresh draws the whole dial, the other 59 only
    // what changes.
    figure("over a minute, the dial drawn once",
           (static_cast<double>(dialbytes) + 59 * cornerbytes) / 60, 0, "bytes a second",
           atmost(340));
    figure("peak resident memory", static_cast<double>(peakkb), 0, "KiB");
    const goal cpulikecorner = ascorner(cornercpu, 0.005, "0.005"),
               callslikecorner = ascorner(cornercalls, 0.5, "0.5");
    // The local time costs what the default does: its zone is read once, at start.
    setting("--local (the local time), at 80x25:");
    figure("CPU after start-up", cpuafterstart({BCDCLOCK_EXE, "--local"}, std::min(seconds, 10.0)),
           4, "% of a core", cpulikecorner);
    printsyscalls(std::min(seconds, 10.0), {"--local"}, callslikecorner);
    // The centred dial costs what the dial in its corner does, its cursor
    // moves a few bytes longer.
    setting("--center (the dial in the middle), at 80x25:");
    figure("bytes a refresh writes, median",
           bytesperrefresh({BCDCLOCK_EXE, "--center"}, std::min(seconds, 10.0)), 0, "bytes",
           ascorner(cornerbytes, 30, "30"));
    figure("CPU after start-up", cpuafterstart({BCDCLOCK_EXE, "--center"}, std::min(seconds, 10.0)),
           4, "% of a core", cpulikecorner);
    printsyscalls(std::min(seconds, 10.0), {"--center"}, callslikecorner);
    // On a terminal it does not control (a service on a console) no resize
    // signal comes: the size is asked for once a second.
    setting("--center on a terminal that is not its controlling one (no resize signal):");
    printsyscalls(std::min(seconds, 10.0), {"--center"},
                  ascorner(cornercalls, 1.5, "1.5: one more, and 0.5"), false);
    // A wandering dial costs a quiet second what the dial in its corner
    // does; at each minute its frame blanks the old place and draws the
    // whole dial at the new one. The clock starts two seconds before a
    // minute, the third frame its move.
    setting("--wander (a new place each minute), at 80x25:");
    printsyscalls(std::min(seconds, 10.0), {"--wander"}, callslikecorner);
    if (havefaketime()) {
        terminal w;
        start(w, {BCDCLOCK_EXE, "--wander"}, fakedenv({"FAKETIME=@2026-12-20 10:05:58"}));
        std::vector<burst> minute = readbursts(w, 4.5);
        stop(w, SIGKILL);
        std::vector<double> quiet;
        for (size_t i = 3; i < minute.size(); ++i)
            quiet.push_back(static_cast<double>(minute[i].bytes));
        if (minute.size() > 3) {
            figure("the minute's move, old place blanked", static_cast<double>(minute[2].bytes), 0,
                   "bytes");
            figure("over a minute, the move once",
                   (static_cast<double>(minute[2].bytes) + 59 * percentile(quiet, 0.5)) / 60, 0,
                   "bytes a second", atmost(340));
        }
    }
    // The screensaver's one wait for a key or the next second costs what the
    // sleep does.
    setting("--screensaver, at 80x25:");
    figure("wake-ups", wakeupsafterstart({BCDCLOCK_EXE, "--screensaver"}, std::min(seconds, 10.0)),
           2, "a second", atmost(2));
    figure("CPU after start-up",
           cpuafterstart({BCDCLOCK_EXE, "--screensaver"}, std::min(seconds, 10.0)), 4,
           "% of a core");
    printsyscalls(std::min(seconds, 10.0), {"--screensaver"}, atmost(3));
    // Its wait ends at the second, as the sleep does: the same lag.
    std::vector<double> saverlags = lagsafterstart({BCDCLOCK_EXE, "--screensaver"}, then);
    if (!saverlags.empty()) {
        printlags(saverlags, {}, atmost(2));
        if (idealmedian >= 0)
            printoverideal(saverlags, idealmedian);
    }
    // The big dial at 240x70 (size 7) writes each second its lamps' cells,
    // still in one write, and costs no more calls than the dial's own size.
    setting("--big at 240x70 (seven times the dial's size):");
    figure("bytes a refresh writes, median",
           bytesperrefresh({BCDCLOCK_EXE, "--big"}, std::min(seconds, 10.0), 70, 240), 0, "bytes",
           atmost(6000));
    figure("CPU after start-up",
           cpuafterstart({BCDCLOCK_EXE, "--big"}, std::min(seconds, 10.0), 70, 240), 4,
           "% of a core", atmost(0.02));
    double bigcalls = syscallrate(std::min(seconds, 10.0), {"--big"}, true, 70, 240);
    if (bigcalls >= 0) {
        figure("system calls", bigcalls, 2, "a second", atmost(3));
        figure("writes in one second, the most",
               mostwrites(std::min(seconds, 10.0), {"--big"}, 70, 240), 0, "writes", atmost(1));
    } else {
        unmeasured("system calls", "unmeasured: strace is not installed (scripts/deps --bench)");
    }
    benchwindows(std::min(seconds, 10.0), BCDCLOCK_WIN32_EXE);
    verdict(started);
    return 0;
}
