// bcdclock: a binary-coded-decimal clock for a text console.
#include "clock/clock.h"
#include "clock/digits.h"
#include "clock/systime.h"
#include "console/console.h"
#include "dial/dial.h"
#include "dial/refresh.h"
#include "terminal/terminal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static_assert(dialright + maskcols * (mostscale - 1) <= keptcols &&
                  dialbottom + maskrows * (mostscale - 1) <= keptrows,
              "the console layers keep a record of every cell of the dial's box at its largest");

// The help; %s is where the local time's zone comes from on this platform.
static const char usage[] =
    "usage: bcdclock [--big] [--center | --wander] [--local | --utc] [--screensaver]\n"
    "       bcdclock --help | --version\n"
    "Shows the time of day as a binary-coded-decimal clock in this terminal:\n"
    "UTC plus two hours, or the time an option chooses. Stop it with Ctrl+C,\n"
    "or as a screensaver with any key.\n"
    "\n"
    "  -b, --big          the dial as large as the window holds, in its middle\n"
    "  -c, --center       the dial in the middle of the window, following its size\n"
    "  -w, --wander       the dial at a new place in the window each minute\n"
    "  -l, --local        the local time, %s\n"
    "  -u, --utc          Coordinated Universal Time\n"
    "  -s, --screensaver  on a screen of its own, which the first key ends\n"
    "  -h, --help         show this help and exit\n"
    "  --version          show the version and exit\n";

// Says why output failed; errno holds the cause.
static void sayoutputfailed() {
    std::fprintf(stderr, "bcdclock: standard output: %s\n", std::strerror(errno));
}

// The options, each by its name and its letter; --version has no letter.
enum option {
    wantbig,
    wantcenter,
    wantwander,
    wantlocal,
    wantutc,
    wantsaver,
    wanthelp,
    wantversion,
    options
};
static const char *const longnames[options] = {"--big", "--center",      "--wander", "--local",
                                               "--utc", "--screensaver", "--help",   "--version"};
static const char *const shortnames[options] = {"-b", "-c", "-w", "-l", "-u", "-s", "-h", nullptr};

// The option a whole argument names, or options for none.
static option bylongname(const char *arg) {
    int o = 0;
    while (o < options && std::strcmp(arg, longnames[o]) &&
           (!shortnames[o] || std::strcmp(arg, shortnames[o])))
        ++o;
    return static_cast<option>(o);
}

// The option a letter of a group of short options (-cl) names, or options.
static option byletter(char letter) {
    int o = 0;
    while (o < options && (!shortnames[o] || shortnames[o][1] != letter))
        ++o;
    return static_cast<option>(o);
}

// What the command line asks for, as its options are taken one by one:
// the first answer asked for, the time chosen and by which name, the
// dial's place chosen by which name, which options were given and how
// many of them, and the screensaver by the name that asked for it. An
// option given twice counts once.
static const char *answer, *chosen, *placed, *saver;
static bool seen[options];
static int given;

// Takes one option, named as the user wrote it. Returns 2 when it is
// refused with what is wrong, -1 to go on.
static int takeoption(option o, const char *name, zone *z, boxplace *where) {
    given += !seen[o];
    seen[o] = true;
    if (o == wantcenter || o == wantwander) {
        boxplace asked = o == wantcenter ? inthemiddle : wandering;
        if (placed && *where != asked) {
            std::fprintf(stderr, "bcdclock: %s and %s: choose one place for the dial\n", placed,
                         name);
            return 2;
        }
        placed = placed ? placed : name;
        *where = asked;
    } else if (o == wantbig) {
        // The big dial stands in the middle unless it wanders.
        *where = placed ? *where : inthemiddle;
    } else if (o == wantsaver) {
        saver = saver ? saver : name;
    } else if (o == wanthelp || o == wantversion) {
        answer = answer ? answer : name;
    } else if (!chosen || *z != (o == wantlocal ? local : utc)) {
        if (chosen) {
            std::fprintf(stderr, "bcdclock: %s and %s: choose one time to show\n", chosen, name);
            return 2;
        }
        chosen = name;
        *z = o == wantlocal ? local : utc;
    }
    return -1;
}

// Refuses an argument the clock does not take; returns the exit status.
static int refuseargument(const char *arg) {
    std::fprintf(stderr, "bcdclock: unknown argument '%s'; 'bcdclock --help' lists the options\n",
                 arg);
    return 2;
}

// Takes a whole argument: an option by its name, or a group of short
// options in one argument, as other Unix tools take them (-cl is -c -l);
// /? and -?, the help as Windows programs name it, are --help. Returns 2
// when it is refused, -1 to go on.
static int takeargument(const char *arg, zone *z, boxplace *where) {
    if (!std::strcmp(arg, "/?") || !std::strcmp(arg, "-?"))
        return takeoption(wanthelp, arg, z, where);
    if (option o = bylongname(arg); o != options)
        return takeoption(o, arg, z, where);
    bool group = arg[0] == '-' && arg[1] != '-' && arg[1] != 0;
    for (const char *letter = arg + 1; group && *letter; ++letter)
        group = byletter(*letter) != options;
    if (!group)
        return refuseargument(arg);
    for (const char *letter = arg + 1; *letter; ++letter) {
        option o = byletter(*letter);
        if (int status = takeoption(o, shortnames[o], z, where); status >= 0)
            return status;
    }
    return -1;
}

// The two answers every command gives, one choice of the time shown and
// one of the dial's place, the screensaver, and no typo silently taken for
// a start of the clock. An answer stands alone, one time is shown, the
// dial has one place, and the screensaver is started only where it can
// read keys and show its screen; "--" ends the options, and the clock
// takes no other argument. Anything else is refused with what is wrong,
// before anything is drawn. Returns the exit status when the command line
// is answered or refused, -1 to start the clock in *z, its dial placed as
// *where says, as a screensaver when *saving.
static int answerargs(int argc, char **argv, zone *z, boxplace *where, bool *saving) {
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--") && i + 1 == argc)
            break;
        if (!std::strcmp(argv[i], "--")) {
            std::fprintf(stderr, "bcdclock: '%s' follows --, and the clock takes no operands\n",
                         argv[i + 1]);
            return 2;
        }
        if (int status = takeargument(argv[i], z, where); status >= 0)
            return status;
    }
    if (answer && given > 1) {
        std::fprintf(stderr, "bcdclock: %s takes no other argument\n", answer);
        return 2;
    }
    if (!answer && saver && !saverpossible()) {
        std::fprintf(stderr, "bcdclock: %s needs %s\n", saver, saverneeds);
        return 2;
    }
    *saving = saver != nullptr;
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
// handlers, which would flush std::cout again into the same failure; the
// terminal is given back first, so that the message is seen on the
// shell's screen.
static void showframe() {
    if (endframe())
        return;
    int cause = errno;
    giveterminalback();
    errno = cause;
    sayoutputfailed();
    std::_Exit(1);
}

// Draws the dial, then once a second repaints lamps and readout; each frame
// goes to the console at once, the first with the dial and its first
// lamps together, so that no frame shows a dial without its lamps. Where
// the screen has lost the dial (a terminal resized, or written over while
// the clock was stopped), the next frame draws it whole again, and so may
// the first frame of each minute (a wandering dial's, at its new place).
// What a stop had the clock give back is taken again before each pass,
// once it is in front. After a refresh the clock is sampled again before
// it waits, and after the test for a lost screen (which on Windows reads
// the console back): a refresh can be held up (a terminal stopped with
// Ctrl+S holds the write), and a wait computed from the time before it
// would leave a stale second on the screen, or wake late. It runs until
// it is stopped from outside, or its output has gone for good; a
// screensaver also until the first key, which it waits for in the same
// wait as for the next second, and then gives the screen back and ends.
int main(int argc, char **argv) {
    zone z = twohoursahead;
    boxplace where = atitscells;
    bool saving = false;
    if (int status = answerargs(argc, argv, &z, &where, &saving); status >= 0)
        return status;
    setzone(z);
    // The microseconds of a first reading tell one clock's wandering places
    // from another's started in the same second.
    readclock();
    placebox(dialleft, dialtop, dialright, dialbottom, where, static_cast<unsigned>(mikrosekunda));
    if (seen[wantbig])
        growbox(maskcols, maskrows, mostscale);
    openterminal(saving, ownswindow());
    openconsole();
    drawdial();
    for (;;) {
        retaketerminal();
        bool lost = screenlost();
        readclock();
        bool due = newsecond();
        if (due && newminute() && turnminute())
            lost = true;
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
        if (waitsecond(untilnextsecond(mikrosekunda)))
            break;
    }
    // Every frame has reached the console already. The exit handlers would
    // flush std::cout once more, into a frame buffer that static
    // destruction may have ended first.
    giveterminalback();
    std::_Exit(0);
}
