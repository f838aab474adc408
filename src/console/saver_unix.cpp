// The screensaver on a Unix terminal: the clock draws on the terminal's
// alternate screen, as full-screen programs do, so that leaving it shows
// again what the terminal showed; and the terminal neither echoes keys
// nor holds them for a line. Both are undone on every ending the program
// can see: its own (a key, output gone), a signal that ends it, and a
// stop with Ctrl+Z, after which fg sets them again. Only what cannot be
// caught (SIGKILL) leaves them set; `stty sane` mends the modes then.
#include "saver.h"

#include "clock/systime.h"

#include <cerrno>
#include <csignal>
#include <termios.h>
#include <unistd.h>

const char saverinput[] = "a terminal";

static termios found;                     // the terminal's modes as the clock found them
static volatile std::sig_atomic_t opened; // the screen and the modes are the clock's
static bool inputgone;                    // standard input can no longer be read

static const char enterscreen[] = "\x1b[?1049h\x1b[H\x1b[2J"; // the alternate screen, cleared
static const char leavescreen[] = "\x1b[?1049l";

// The signals that end the clock and that it gives the terminal back on:
// the keys', kill's, the terminal's hang-up, and a pipe's reader gone.
static const int endings[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

bool saverpossible() {
    return isatty(STDIN_FILENO);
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

// The clock's modes are the ones found with no echo, each key handed over
// at once rather than at the end of a line, and no flow control, so that
// Ctrl+S is a key like any other and not a stop of the clock's output.
// The modes go first: from the background the terminal would stop the
// clock there (SIGTTOU) before it writes anything.
static void takeover() {
    termios mine = found;
    mine.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    mine.c_iflag &= ~static_cast<tcflag_t>(IXON);
    mine.c_cc[VMIN] = 1;
    mine.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &mine);
    say(enterscreen, sizeof enterscreen - 1);
}

// The screen the terminal showed, and the modes as found; safe in a
// signal handler.
static void giveback() {
    say(leavescreen, sizeof leavescreen - 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &found);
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

// A signal that ends the clock: the terminal back as found, then the
// signal's own ending, so that the shell sees how the clock ended.
static void onending(int sig) {
    int saved = errno;
    if (opened)
        giveback();
    actdefault(sig);
    errno = saved;
}

// Returns once the clock is in its terminal's foreground. A change of
// modes from the background stops the clock there (SIGTTOU) until fg, but
// only while that signal is not blocked, and a handler blocks it: so it
// is let through, and the modes as they stand are set once, to wait.
static void waitforeground() {
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
    termios now{};
    if (tcgetattr(STDIN_FILENO, &now) == 0)
        tcsetattr(STDIN_FILENO, TCSANOW, &now);
}

// Ctrl+Z: the shell gets its screen and its modes back while the clock is
// stopped, and while it runs in the background after bg; on fg the clock
// takes them again, with the modes the terminal has then as the ones to
// give back, and draws its screen anew (the console layer sees the
// continue).
static void onstop(int sig) {
    int saved = errno;
    if (opened)
        giveback();
    actdefault(sig);
    struct sigaction again {};
    again.sa_handler = onstop;
    sigfillset(&again.sa_mask);
    sigaction(sig, &again, nullptr);
    if (opened)
        waitforeground();
    if (opened && tcgetattr(STDIN_FILENO, &found) == 0)
        takeover();
    errno = saved;
}

// Catches a signal with a handler, unless the clock was started with it
// ignored (nohup, a shell's trap), which then stays so. While a handler
// runs the others wait, so that the terminal is given back once.
static void catchsignal(int sig, void (*handler)(int)) {
    struct sigaction was {};
    sigaction(sig, nullptr, &was);
    if (was.sa_handler == SIG_IGN)
        return;
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigfillset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// The modes are read before any handler can give them back.
void opensaver() {
    if (tcgetattr(STDIN_FILENO, &found) != 0)
        return;
    for (int sig : endings)
        catchsignal(sig, onending);
    catchsignal(SIGTSTP, onstop);
    opened = 1;
    takeover();
}

// One wait for a key or the time, which costs a quiet second what the
// sleep does; a key ends the wait at once. The keys read go with the key
// that ends the clock. Where standard input has gone (its terminal hung
// up) or cannot be waited on, only the time is waited for, so that the
// clock never spins, and it ends as any clock does once its output fails.
bool waitkey(int micros) {
    if (inputgone) {
        sleepmicros(micros);
        return false;
    }
    int ready = sleepmicrosorinput(micros);
    inputgone = ready < 0;
    if (ready <= 0)
        return false;
    char typed[64];
    ssize_t n = read(STDIN_FILENO, typed, sizeof typed);
    if (n > 0)
        return true;
    inputgone = n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK);
    return false;
}

// A key that came in pieces (an arrow's escape sequence), or keys typed
// after the one that ended the clock, are dropped, not left to the shell.
// Signals wait meanwhile, so that none comes between the giving back and
// its mark: an ending would then skip it, a stop take the terminal again.
void closesaver() {
    if (!opened)
        return;
    sigset_t all, was;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &was);
    tcflush(STDIN_FILENO, TCIFLUSH);
    giveback();
    opened = 0;
    sigprocmask(SIG_SETMASK, &was, nullptr);
}
