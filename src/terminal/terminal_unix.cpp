// The terminal on Unix, and all the clock takes from it. Every clock hears
// of a resize (SIGWINCH) and of a continue after a stop (SIGCONT), after
// which its drawing starts again. A screensaver also takes the terminal's
// alternate screen, as full-screen programs do, so that leaving it shows
// again what the terminal showed, hides the cursor there, and sets the
// terminal to neither echo keys nor hold them for a line. It takes them
// only from the terminal's foreground, and counts them as taken only once
// they are; it gives them back on every ending it can see: its own (a
// key, output gone), each signal whose default ends the process, and a
// stop (Ctrl+Z, any number of times), after which fg has it take them
// again. Only what cannot be caught (SIGKILL) leaves them set; `stty
// sane` mends the modes then.
#include "terminal_unix.h"
#include "terminal.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

const char saverneeds[] = "a terminal on standard input and output";

// What a signal the clock catches does: tells the drawing that the screen
// may have changed, stops the clock (the terminal given back first), or
// ends it (the same).
enum deed { stir, stop, end };

struct handled {
    int sig;
    deed what;
};

// Every signal the clock catches. A plain clock takes nothing it must give
// back, so it catches only those that stir; a screensaver catches them
// all: the keys', kill's, the terminal's hang-up, a pipe's reader gone,
// the timers' and limits' (whose default also ends a process), and the
// faults of a crash, which end it as they would have, with a core.
static const handled handledsignals[] = {
    {SIGWINCH, stir}, {SIGCONT, stir},  {SIGTSTP, stop}, {SIGHUP, end},  {SIGINT, end},
    {SIGQUIT, end},   {SIGTERM, end},   {SIGPIPE, end},  {SIGUSR1, end}, {SIGUSR2, end},
    {SIGALRM, end},   {SIGVTALRM, end}, {SIGPROF, end},  {SIGXCPU, end}, {SIGXFSZ, end},
    {SIGILL, end},    {SIGTRAP, end},   {SIGABRT, end},  {SIGBUS, end},  {SIGFPE, end},
    {SIGSEGV, end},   {SIGSYS, end},
};

// How long the rest of a key that came in pieces is waited for, in
// microseconds: the bytes of an arrow's escape sequence may come apart
// over a slow link. Only a key that is not whole yet waits (a lone Escape
// the whole time); ncurses waits up to a second, vim a tenth.
static const long keyrest = 500000;

static bool saving;
static termios found;                      // the terminal's modes as the clock found them
static volatile std::sig_atomic_t taken;   // the screen and the modes are the clock's
static volatile std::sig_atomic_t stirred; // a resize, or a continue, since last asked
static sigset_t waitmask; // the signals held while the screensaver waits: those held at start
static bool inputgone;    // standard input can no longer be read

static const char enterscreen[] = "\x1b[?1049h\x1b[?25l\x1b[H\x1b[2J"; // blank, no cursor
static const char leavescreen[] = "\x1b[?1049l\x1b[?25h";

bool saverpossible() {
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

// Writes a short text to the terminal as far as it takes it; safe in a
// signal handler.
static void say(const char *text, size_t n) {
    while (n > 0) {
        ssize_t done = write(STDOUT_FILENO, text, n);
        if (done > 0) {
            text += done;
            n -= static_cast<size_t>(done);
        } else if (done == 0 || errno != EINTR) {
            return;
        }
    }
}

// The screen the terminal showed, with its cursor, the modes as found,
// and no key the clock was sent left for the shell; safe in a signal
// handler, which runs with every other signal held, so it runs once.
static void giveback() {
    say(leavescreen, sizeof leavescreen - 1);
    tcflush(STDIN_FILENO, TCIFLUSH);
    tcsetattr(STDIN_FILENO, TCSANOW, &found);
    taken = 0;
}

// Takes the modes and the screen, with every signal held, so that none
// finds them half taken: only from the terminal's foreground (or a
// terminal without job control), with its modes as they stand then as the
// ones to give back. The clock's modes are the ones found with no echo,
// each key handed over at once rather than at the end of a line, and no
// flow control, so that Ctrl+S is a key like any other and not a stop of
// the clock's output. True once they are the clock's.
static bool takeover() {
    sigset_t all, was;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &was);
    pid_t front = tcgetpgrp(STDIN_FILENO);
    bool ours = (front == getpgrp() || front < 0) && tcgetattr(STDIN_FILENO, &found) == 0;
    if (ours) {
        termios mine = found;
        mine.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
        mine.c_iflag &= ~static_cast<tcflag_t>(IXON);
        mine.c_cc[VMIN] = 1;
        mine.c_cc[VTIME] = 0;
        ours = tcsetattr(STDIN_FILENO, TCSANOW, &mine) == 0;
    }
    if (ours) {
        say(enterscreen, sizeof enterscreen - 1);
        taken = 1;
    }
    sigprocmask(SIG_SETMASK, &was, nullptr);
    return ours;
}

// A relative sleep: setting the wall clock does not stretch it. A signal
// cuts it short; the caller simply reads the clock again.
static void sleepfor(long micros) {
    timespec span{micros / 1000000, micros % 1000000 * 1000};
    nanosleep(&span, nullptr);
}

// Takes the terminal once the clock is in its foreground. From the
// background a change of modes stops the clock (SIGTTOU) until fg, as the
// shell expects of a full-screen program, and every ending still reaches
// it meanwhile, kill %1 among them, so that it ends at once, taking
// nothing. Where that signal is ignored, or no shell can bring the clock
// to the front (its process group orphaned), it looks again twice a
// second. A terminal that has gone is not waited for: the clock then ends
// when its output fails.
static void takeinforeground() {
    while (!takeover()) {
        termios now{};
        if (tcgetpgrp(STDIN_FILENO) < 0 || tcgetattr(STDIN_FILENO, &now) != 0)
            return;
        tcsetattr(STDIN_FILENO, TCSANOW, &now);
        if (tcgetpgrp(STDIN_FILENO) != getpgrp())
            sleepfor(500000);
    }
    stirred = 1;
}

// Delivers a signal with its default action (ending the clock, or
// stopping it) from within its handler, which then returns, if at all,
// once the clock is continued.
static void actdefault(int sig) {
    struct sigaction dflt {};
    dflt.sa_handler = SIG_DFL;
    sigemptyset(&dflt.sa_mask);
    sigaction(sig, &dflt, nullptr);
    raise(sig);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

static void install(int sig, void (*handler)(int));

// Only a flag is set here; the drawing acts on it. The signal also cuts
// the clock's wait short, so the redraw follows at once.
static void onstir(int) {
    stirred = 1;
}

// A signal that ends the clock: the terminal back as found, if it was
// taken, then the signal's own ending, so that the shell sees how the
// clock ended.
static void onending(int sig) {
    if (taken)
        giveback();
    actdefault(sig);
}

// Ctrl+Z: the shell gets its screen and its modes back while the clock is
// stopped. The screensaver lets this signal in only while it waits, so
// no frame is half drawn; once continued, the wait takes the terminal
// again from the foreground, not here: an ending sent with the continue
// (kill %1 on a stopped job) reaches the clock as soon as this returns.
static void onstop(int sig) {
    int saved = errno;
    if (taken)
        giveback();
    actdefault(sig);
    install(sig, onstop);
    errno = saved;
}

// While a handler runs the others wait, so that the terminal is given
// back once.
static void install(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigfillset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// A signal the clock was started with ignored (nohup, a shell's trap)
// stays so.
static void catchsignal(int sig, void (*handler)(int)) {
    struct sigaction was {};
    sigaction(sig, nullptr, &was);
    if (was.sa_handler != SIG_IGN)
        install(sig, handler);
}

// A screensaver holds the stop from here on, except while it waits: see
// onstop. It then takes the terminal, once in front.
void openterminal(bool saver) {
    saving = saver;
    for (const handled &h : handledsignals)
        if (h.what == stir || saving)
            catchsignal(h.sig, h.what == stir ? onstir : h.what == stop ? onstop : onending);
    if (!saving)
        return;
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTSTP);
    sigprocmask(SIG_BLOCK, &stops, &waitmask);
    takeinforeground();
}

// True when the bytes of a key end inside an escape sequence: an Escape
// alone, a CSI (Escape [, the Linux console's function keys Escape [ [)
// or SS3 (Escape O) sequence without its final byte.
static bool escapeunfinished(const unsigned char *key, size_t n) {
    size_t esc = n;
    for (size_t i = 0; i < n; ++i)
        if (key[i] == 0x1b)
            esc = i;
    if (esc == n)
        return false;
    const unsigned char *s = key + esc + 1;
    size_t len = n - esc - 1;
    if (len == 0)
        return true;
    if (s[0] == 'O')
        return len < 2;
    if (s[0] != '[')
        return false;
    if (len > 1 && s[1] == '[')
        return len < 3;
    for (size_t i = 1; i < len; ++i)
        if (s[i] >= 0x40 && s[i] <= 0x7e)
            return false;
    return true;
}

// True when the bytes of a key end inside a UTF-8 character.
static bool utf8unfinished(const unsigned char *key, size_t n) {
    for (size_t i = n; i > 0 && n - i < 4; --i) {
        unsigned char c = key[i - 1];
        if ((c & 0xC0) == 0x80)
            continue;
        size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return n - (i - 1) < need;
    }
    return false;
}

// Microseconds of the monotonic clock.
static long long monotonicmicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

// Waits up to the given microseconds for standard input, letting in the
// signals that the mask does not hold; 1 when it has something to read, 0
// when the time passed or a signal cut the wait short, -1 when it cannot
// be waited on.
static int waitinput(long long micros, const sigset_t *mask) {
    fd_set input;
    FD_ZERO(&input);
    FD_SET(STDIN_FILENO, &input);
    timespec span{static_cast<time_t>(micros / 1000000),
                  static_cast<long>(micros % 1000000) * 1000};
    int ready =
        pselect(STDIN_FILENO + 1, inputgone ? nullptr : &input, nullptr, nullptr, &span, mask);
    if (ready < 0)
        return errno == EINTR ? 0 : -1;
    return ready > 0 ? 1 : 0;
}

// Reads a key, and the rest of it that follows within keyrest, so that
// none of it is left for the shell. False when nothing could be read; a
// read that fails for good, or finds the terminal's end, marks the input
// gone, so that the clock never spins on it.
static bool readkey() {
    unsigned char key[64];
    ssize_t n = read(STDIN_FILENO, key, sizeof key);
    if (n <= 0) {
        inputgone = n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK);
        return false;
    }
    size_t got = static_cast<size_t>(n);
    sigset_t held;
    sigprocmask(SIG_SETMASK, nullptr, &held);
    long long until = monotonicmicros() + keyrest;
    while (got < sizeof key && (escapeunfinished(key, got) || utf8unfinished(key, got))) {
        long long left = until - monotonicmicros();
        if (left <= 0 || waitinput(left, &held) <= 0)
            break;
        n = read(STDIN_FILENO, key + got, sizeof key - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    return true;
}

// A plain clock sleeps. A screensaver waits in one pselect for a key or
// the time, which costs a quiet second what the sleep does, with the stop
// let in only there; a key ends the wait at once. Where standard input
// has gone (its terminal hung up) or cannot be waited on, only the time is
// waited for, and the clock ends as any clock does once its output fails.
// Continued after a stop, it takes the terminal again, once in front.
bool waitsecond(int micros) {
    if (!saving) {
        sleepfor(micros);
        return false;
    }
    int ready = waitinput(micros, &waitmask);
    inputgone = inputgone || ready < 0;
    bool key = ready > 0 && !inputgone && readkey();
    if (!taken)
        takeinforeground();
    return key;
}

// Signals wait meanwhile, so that none comes between the giving back and
// its mark: an ending would then give it back twice.
void closeterminal() {
    sigset_t all, was;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &was);
    if (taken)
        giveback();
    sigprocmask(SIG_SETMASK, &was, nullptr);
}

bool terminalsize(int *cols, int *rows) {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0)
        return false;
    *cols = ws.ws_col;
    *rows = ws.ws_row;
    return true;
}

bool terminalstirred() {
    if (!stirred)
        return false;
    stirred = 0;
    return true;
}

bool resizeheard() {
    return tcgetpgrp(STDOUT_FILENO) == getpgrp();
}
