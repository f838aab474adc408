// bcdclock: a binary-coded-decimal clock for a text console.
#include "clock/clock.h"
#include "clock/digits.h"
#include "clock/systime.h"
#include "console/console.h"
#include "dial/dial.h"
#include "dial/refresh.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static_assert(dialright <= keptcols && dialbottom <= keptrows,
              "the console layers keep a record of every cell of the dial's box");

// The help; %s is where the local time's zone comes from on this platform.
static const char usage[] =
    "usage: bcdclock [--center] [--local | --utc]\n"
    "       bcdclock --help | --version\n"
    "Shows the time of day as a binary-coded-decimal clock in this terminal:\n"
    "UTC plus two hours, or the time an option chooses. Stop it with Ctrl+C.\n"
    "\n"
    "  -c, --center the dial in the middle of the window, following its size\n"
    "  -l, --local  the local time, %s\n"
    "  -u, --utc    Coordinated Universal Time\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n";

// Says why output failed; errno holds the cause.
static void sayoutputfailed() {
    std::fprintf(stderr, "bcdclock: standard output: %s\n", std::strerror(errno));
}

// The options: the two answers, and the choice of the time shown.
static bool isanswer(const char *arg) {
    return !std::strcmp(arg, "--help") || !std::strcmp(arg, "-h") || !std::strcmp(arg, "--version");
}

static bool iszone(const char *arg, zone *z) {
    if (!std::strcmp(arg, "--local") || !std::strcmp(arg, "-l"))
        *z = local;
    else if (!std::strcmp(arg, "--utc") || !std::strcmp(arg, "-u"))
        *z = utc;
    else
        return false;
    return true;
}

static bool iscenter(const char *arg) {
    return !std::strcmp(arg, "--center") || !std::strcmp(arg, "-c");
}

// The two answers every command gives, one choice of the time shown, where
// the dial stands, and no typo silently taken for a start of the clock. An
// answer stands alone, and one time is shown; anything else is refused
// with what is wrong. Returns the exit status when the command line is
// answered or refused, -1 to start the clock in *z, centred when *centred.
static int answerargs(int argc, char **argv, zone *z, bool *centred) {
    const char *answer = nullptr, *chosen = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (iscenter(arg)) {
            *centred = true;
        } else if (isanswer(arg)) {
            answer = answer ? answer : arg;
        } else if (zone was; iszone(arg, &was)) {
            if (chosen) {
                std::fprintf(stderr, "bcdclock: %s and %s: choose one time to show\n", chosen, arg);
                return 2;
            }
            chosen = arg;
            *z = was;
        } else {
            std::fprintf(stderr,
                         "bcdclock: unknown argument '%s'; 'bcdclock --help' lists the options\n",
                         arg);
            return 2;
        }
    }
    if (answer && argc > 2) {
        std::fprintf(stderr, "bcdclock: %s takes no other argument\n", answer);
        return 2;
    }
    if (!answer)
        return -1;
    // A C runtime that writes to a character device at once (Windows') keeps
    // the failure in the stream's error flag, not in what fflush returns.
    if (std::strcmp(answer, "--version"))
        std::printf(usage, localzone);
    else
        std::fputs("bcdclock " BCDCLOCK_VERSION "\n", stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    sayoutputfailed();
    return 1;
}

// Sends what was drawn to the console. Output that cannot reach it (the
// terminal has gone, the disk is full, standard output is closed or a pipe
// without a reader) will never reach it again: the clock says why and ends,
// rather than run on showing nothing. It ends at once, without the exit
// handlers, which would flush std::cout again into the same failure.
static void showframe() {
    if (endframe())
        return;
    sayoutputfailed();
    std::_Exit(1);
}

// Draws the dial, then once a second repaints lamps and readout; each frame
// goes to the console at once. Where the screen has lost the dial (a
// terminal resized, or written over while the clock was stopped), the
// next frame draws it whole again. After a refresh the clock is sampled
// again before it waits, and after the test for a lost screen (which on
// Windows reads the console back): a refresh can be held up (a terminal
// stopped with Ctrl+S holds the write), and a wait computed from the time
// before it would leave a stale second on the screen, or wake late. It
// runs until it is stopped from outside, or its output has gone for good.
int main(int argc, char **argv) {
    zone z = twohoursahead;
    bool centred = false;
    if (int status = answerargs(argc, argv, &z, &centred); status >= 0)
        return status;
    setzone(z);
    if (centred)
        centerbox(dialleft, dialtop, dialright, dialbottom);
    openconsole();
    drawdial();
    showframe();
    for (;;) {
        bool lost = screenlost();
        readclock();
        bool due = newsecond();
        if (lost) {
            drawdial();
            due = true;
        }
        if (due) {
            formatdigits();
            drawlamps();
            drawreadout();
            showframe();
            continue;
        }
        waitnextsecond();
    }
}
