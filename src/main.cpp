// bcdclock: a binary-coded-decimal clock for a text console.
#include "clock/clock.h"
#include "clock/digits.h"
#include "console/console.h"
#include "dial/dial.h"
#include "dial/refresh.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char usage[] =
    "usage: bcdclock [--help | --version]\n"
    "Shows the time of day, UTC plus two hours, as a binary-coded-decimal clock\n"
    "in this terminal. Stop it with Ctrl+C.\n"
    "\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the version and exit\n";

// The two answers every command gives, and no typo silently taken for a
// start of the clock. Nothing else is read from the command line. Returns
// the exit status when an argument was given, -1 to start the clock.
static int answerargs(int argc, char **argv) {
    if (argc < 2)
        return -1;
    bool help = !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h");
    bool version = !std::strcmp(argv[1], "--version");
    if (argc == 2 && (help || version)) {
        std::fputs(help ? usage : "bcdclock " BCDCLOCK_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "bcdclock: unknown argument '%s'; 'bcdclock --help' lists the options\n",
                 help || version ? argv[2] : argv[1]);
    return 2;
}

// Sends what was drawn to the console. Output that cannot reach it (the
// terminal has gone, the disk is full, standard output is closed or a pipe
// without a reader) will never reach it again: the clock says why and ends,
// rather than run on showing nothing. It ends at once, without the exit
// handlers, which would flush std::cout again into the same failure.
static void showframe() {
    if (endframe())
        return;
    std::fprintf(stderr, "bcdclock: standard output: %s\n", std::strerror(errno));
    std::_Exit(1);
}

// Draws the dial, then once a second repaints lamps and readout; each frame
// goes to the console at once. Where the screen has lost the dial (a
// terminal resized, or written over while the clock was stopped), the
// next frame draws it whole again. After a refresh the clock is sampled
// again before it waits: a refresh can be held up (a terminal stopped with
// Ctrl+S holds the write), and a wait computed from the time before it
// would leave a stale second on the screen. It runs until it is stopped
// from outside, or its output has gone for good.
int main(int argc, char **argv) {
    if (int status = answerargs(argc, argv); status >= 0)
        return status;
    openconsole();
    drawdial();
    showframe();
    for (;;) {
        readclock();
        bool due = newsecond();
        if (screenlost()) {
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
