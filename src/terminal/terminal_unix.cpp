// The terminal on Unix, and all the clock takes from it. Every clock hears
// of a resize (SIGWINCH) and of a continue after a stop (SIGCONT), after
// which its drawing starts again. Where its standard output is its
// terminal, and in the clock's foreground, it also turns the terminal's
// echo off, so that keys typed at it never land on its screen, and reads
// and drops what is typed as it comes, so that a paste of any size never
// fills the terminal's input (where a Ctrl+C typed after it would wait). A
// dial that owns the whole window (--center, --wander, --big) draws on the
// terminal's alternate screen, as full-screen programs do, with the cursor
// hidden, so that the shell's screen and the terminal's history stay as
// they were; a screensaver takes that screen too, blank, with bracketed
// paste, and keys handed over at once. A terminal without an alternate
// screen (the Linux console) ignores the asking, and the dial draws over
// what it shows. A service's console, where standard input is no terminal
// and standard output one that is not the clock's own (no job control),
// has its echo turned off through the output. With output to a pipe or a
// file the terminal is left alone.
//
// Signal handlers only note what came: an ending, a stop, a continue, a
// resize. The clock acts on it itself, at a frame's edge or in its wait,
// so that nothing it sends lands inside another of its sequences. Its
// frames, what it takes and what it gives back all go out through the one
// open file of its own (non-blocking, so that the shell's is left as it
// is), and a frame's write ends where it stands when an ending or a stop
// comes: the rest of that frame is dropped, never sent later, and the
// screen counts as lost. What is taken is given back on every ending the
// clock can see: its own (a key, output gone), each signal whose default
// ends the process, and a stop (Ctrl+Z, any number of times), with what
// was typed meanwhile read and dropped, and the cursor left at the start
// of the line below the dial (the shell's screen's own place for it, where
// the alternate screen is left); once in front again it is taken again.
// The giving back reaches a terminal that reads at all: its output is
// started again if it was stopped (Ctrl+S), and what a slow one has not
// read yet of the clock's frames is dropped to make room. What cannot be
// caught (SIGKILL) leaves it set, and so does a fault the kernel raises
// for the clock's own doing (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP,
// SIGSYS), which ends it at once by its default, as abort()'s second
// raise of SIGABRT does; `stty sane`, and `tput rmcup; tput cnorm` for the
// screen and the cursor, mend it then.
#include "terminal_unix.h"
#include "keys_unix.h"
#include "terminal.h"
#include "wait_unix.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

const char saverneeds[] = "a terminal on standard input and output";

// The signals whose default is not to end the process: they stop it or
// are ignored (SIGKILL and SIGSTOP cannot be caught at all); on macOS and
// the BSDs also SIGINFO (Ctrl+T, a status line from the kernel) and SIGIO,
// and FreeBSD's SIGTHR. Every other signal up to the last one (the last
// real-time one, where there are any) ends it, and is caught, so that the
// terminal is given back first; the kernel's newer ones (SIGPWR, SIGIO on
// Linux, SIGSTKFLT, the real-time ones) are found that way without being
// named.
static const int sparedsignals[] = {
    SIGKILL, SIGSTOP, SIGCHLD, SIGCONT, SIGURG, SIGWINCH, SIGTSTP, SIGTTIN, SIGTTOU,
#if defined(SIGINFO) && (!defined(SIGPWR) || SIGINFO != SIGPWR)
    SIGINFO, SIGIO,
#endif
#ifdef SIGTHR
    SIGTHR,
#endif
};
#ifdef SIGRTMAX
#define LASTSIGNAL SIGRTMAX
#else
#define LASTSIGNAL (NSIG - 1)
#endif

// How long the giving back waits, in microseconds, for a terminal to
// make room for it by reading, and for one to take it once room has been
// made: together, a terminal that reads nothing at all never holds up an
// ending for longer than half a second.
static const long long roombound = 200000;
static const long long givebackbound = 300000;

// What is taken: the terminal's modes (from modesfd) and what the output
// shows (the alternate screen and the hidden cursor, or for the corner
// clock only where the cursor is left).
enum : int { modestaken = 1, screentaken = 2 };

static bool saving;               // a screensaver
static bool owning;               // a dial that owns the whole window
static bool ownoutput;            // standard output is a terminal
static int outfd = STDOUT_FILENO; // where everything goes out: the terminal's own open file
static int modesfd = -1;          // the terminal whose modes are taken; -1 none
static bool takeable;             // there is something to take, once in front
static termios found;             // its modes as the clock found them
static bool inputgone;            // standard input can no longer be read
static bool keyended;             // a screensaver's key ended the clock
static bool cut;                  // the frame on its way was cut: its rest is dropped
static int taken;                 // what is the clock's now
static int leaverow;              // the row the cursor is left on; 0 none

// What the signals noted, for the main flow to act on.
static volatile std::sig_atomic_t ending;     // the signal that ends the clock; 0 none
static volatile std::sig_atomic_t stopping;   // a stop (Ctrl+Z)
static volatile std::sig_atomic_t continuing; // a continue after a stop
static volatile std::sig_atomic_t stirred;    // a resize, a continue or a retake since last asked
static volatile std::sig_atomic_t came;       // any of them since the wait was set up

// The screensaver's screen: blank, no cursor, pastes marked; a placed
// dial's: the alternate screen, which terminals clear as they show it,
// and no cursor. Left, the terminal shows its own screen and cursor again,
// the cursor where it stood before.
static const char saverscreen[] = "\x1b[?1049h\x1b[?25l\x1b[?2004h\x1b[H\x1b[2J";
static const char leavesaver[] = "\x1b[?2004l\x1b[?1049l\x1b[?25h";
static const char dialscreen[] = "\x1b[?1049h\x1b[?25l";
static const char leavedial[] = "\x1b[?1049l\x1b[?25h";

// True when standard input and output are the same terminal.
static bool oneterminal() {
    struct stat in {};
    struct stat out {};
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && fstat(STDIN_FILENO, &in) == 0 &&
           fstat(STDOUT_FILENO, &out) == 0 && in.st_rdev == out.st_rdev;
}

bool saverpossible() {
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

// True when a signal noted something that the main flow has not acted on.
static bool pending() {
    return ending || stopping || continuing;
}

// True where the clock may take the terminal: in its foreground, or on a
// terminal without job control (not the clock's controlling one).
static bool infront() {
    pid_t front = tcgetpgrp(modesfd >= 0 ? modesfd : STDOUT_FILENO);
    return front == getpgrp() || front < 0;
}

// Adds a text to a buffer at *n.
static void add(char *to, size_t *n, const char *text) {
    while (*text)
        to[(*n)++] = *text++;
}

// Writes as much of a text as the terminal takes within micros; returns
// how much it took. Where the clock writes to standard output itself (its
// terminal could not be opened again), that is non-blocking meanwhile,
// its flags put back as found, so that a stopped terminal holds no
// ending past the bound.
static size_t offer(const char *text, size_t n, long long micros) {
    long long until = monotonicmicros() + micros;
    size_t done = 0;
    int flags = outfd == STDOUT_FILENO ? fcntl(outfd, F_GETFL) : -1;
    if (flags >= 0 && !(flags & O_NONBLOCK))
        fcntl(outfd, F_SETFL, flags | O_NONBLOCK);
    while (done < n) {
        ssize_t put = write(outfd, text + done, n - done);
        if (put > 0) {
            done += static_cast<size_t>(put);
            continue;
        }
        long long left = until - monotonicmicros();
        if (put == 0 || left <= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            break;
        waitready(-1, outfd, left, nullptr);
    }
    if (flags >= 0 && !(flags & O_NONBLOCK))
        fcntl(outfd, F_SETFL, flags);
    return done;
}

static bool dropinput();

// Waits until the terminal takes output again (stopped with Ctrl+S, or
// slow to read), or until a signal is noted (the shared wait, whose time
// each handler empties). What is typed meanwhile is read and dropped as
// it comes, where the clock reads it, so that the terminal's input never
// fills and a Ctrl+C behind a long paste is seen. False when even the
// wait fails.
static bool waitwritable(long long micros) {
    came = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (pending())
        return true;
    bool reading = !saving && (taken & modestaken) && modesfd == STDIN_FILENO && !inputgone;
    int ready = waitready(reading ? modesfd : -1, outfd, micros, &came);
    if (ready > 0 && (ready & 1) && dropinput()) {
        inputgone = true;
        unhearinput();
    }
    return ready >= 0;
}

// Sends the rest of a character that a cut left in halves (the bytes of
// UTF-8 that continue one), where the terminal takes them soon, so that
// no character is cut.
static void finishcharacter(const char *rest, size_t n) {
    size_t tail = 0;
    while (tail < n && tail < 3 && (static_cast<unsigned char>(rest[tail]) & 0xC0) == 0x80)
        ++tail;
    if (tail > 0)
        offer(rest, tail, 100000);
}

// The one way out to the terminal: sends bytes whole, waiting out a
// terminal that takes them slowly, unless an ending, a stop or a continue
// is noted meanwhile: the sending then ends where it stands and the frame
// counts as cut. False when the output has failed for good (a signal
// noted with the failure, SIGPIPE's, is acted on instead).
static bool sendout(const char *bytes, size_t n) {
    while (n > 0 && !cut) {
        if (pending()) {
            cut = true;
            finishcharacter(bytes, n);
            break;
        }
        ssize_t done = write(outfd, bytes, n);
        if (done > 0) {
            bytes += done;
            n -= static_cast<size_t>(done);
            continue;
        }
        bool refused = done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (refused ? !waitwritable(1000000) : done == 0 || (errno != EINTR && !pending()))
            return false;
    }
    return true;
}

// Queues the giving back on the terminal, whatever it does. Where it does
// not take it at once, and the clock is in front, the terminal's output
// is started again (Ctrl+S: stopping and starting it undoes that where
// starting alone does not), and a terminal that reads, however slowly,
// has a while to make room. Where it still has none, what it holds unread
// of the clock's frames is dropped, and CAN ends an escape sequence that
// a cut frame left open: the text, sent again whole, then has room. A
// terminal that takes nothing at all is given up after givebackbound.
static void sendback(const char *text, size_t n) {
    size_t sent = offer(text, n, 0);
    if (sent == n || !infront())
        return;
    tcflow(outfd, TCOOFF);
    tcflow(outfd, TCOON);
    sent += offer(text + sent, n - sent, roombound);
    if (sent == n)
        return;
    tcflush(outfd, TCOFLUSH);
    char again[80] = "\x18";
    size_t len = 1;
    for (size_t i = 0; i < n && len < sizeof again; ++i)
        again[len++] = text[i];
    offer(again, len, givebackbound);
}

// Gives back what the output shows, in the terminal's own colours: the
// screensaver's screen; a placed dial's screen, with the cursor shown
// again; and the cursor at the start of the line below the dial (as the
// drawing last said), from there to the end of the screen cleared, where
// the dial stood on the shell's screen (the corner clock's, and a placed
// dial's where the terminal has no alternate screen, whose leaving then
// moves nothing). The shell's next lines (a newline after Ctrl+C,
// "Terminated", its prompt) then land on clear lines. From the background
// this is all that can be given back: the shell has its modes again by
// then.
static void givescreen() {
    if (!(taken & screentaken))
        return;
    char text[64];
    size_t n = 0;
    if (cut)
        text[n++] = '\x18';
    add(text, &n, "\x1b[0m");
    int row = leaverow;
    if (!saving && row > 0) {
        char digits[12];
        size_t d = 0;
        for (; row > 0; row /= 10)
            digits[d++] = static_cast<char>('0' + row % 10);
        add(text, &n, "\x1b[");
        while (d > 0)
            text[n++] = digits[--d];
        add(text, &n, ";1H\x1b[J");
    }
    if (saving)
        add(text, &n, leavesaver);
    else if (owning)
        add(text, &n, leavedial);
    sendback(text, n);
    taken = taken & ~screentaken;
}

// Reads what was typed until the read finds nothing more (the clock's
// modes hand over what is there, part lines too, without waiting). It is
// never flushed: a flush discards what the terminal has received but not
// yet looked at, a Ctrl+C among it. True when input has failed for good:
// an error, or a terminal that has hung up, which reads as empty.
static bool dropinput() {
    char junk[4096];
    ssize_t n;
    bool any = false;
    while ((n = read(modesfd, junk, sizeof junk)) > 0)
        any = true;
    termios now{};
    if (n < 0)
        return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    return !any && tcgetattr(modesfd, &now) != 0;
}

// The modes the clock runs in: those found with no echo, keys handed over
// as they come rather than at the end of a line (so that what is typed
// can be read and dropped whole, a part line too) and a read that never
// waits, and no flush of the output by Ctrl+C (or Ctrl+\, Ctrl+Z), since
// the clock ends or stops itself, and drops what was typed itself. A
// screensaver's also have no flow control, so that Ctrl+S is a key like
// any other and not a stop of the clock's output.
static termios clockmodes() {
    termios mine = found;
    mine.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON);
    mine.c_lflag |= NOFLSH;
    mine.c_cc[VMIN] = 0;
    mine.c_cc[VTIME] = 0;
    if (saving)
        mine.c_iflag &= ~static_cast<tcflag_t>(IXON);
    return mine;
}

// Gives back whatever is taken, as it was found, with no key the clock
// was sent left for the shell: read in the clock's modes, which the shell
// may have changed meanwhile (around a stop the clock did not see), so
// that a part line is read too and the reading never waits.
static void giveback() {
    givescreen();
    unhearinput();
    if (taken & modestaken) {
        termios mine = clockmodes();
        tcsetattr(modesfd, TCSANOW, &mine);
        dropinput();
        tcsetattr(modesfd, TCSANOW, &found);
    }
    taken = 0;
}

// Takes the modes and what the output shows: only in front, with the
// modes as they stand then as the ones to give back. True once they are
// the clock's; a terminal whose modes cannot be set is wanted no more.
static bool takeover() {
    if (!infront())
        return false;
    if (modesfd >= 0) {
        termios mine{};
        takeable = tcgetattr(modesfd, &found) == 0 &&
                   (mine = clockmodes(), tcsetattr(modesfd, TCSANOW, &mine) == 0);
        if (!takeable)
            return false;
        taken = modestaken;
    }
    if (ownoutput) {
        taken = taken | screentaken;
        if (saving)
            sendout(saverscreen, sizeof saverscreen - 1);
        else if (owning)
            sendout(dialscreen, sizeof dialscreen - 1);
    }
    if (modesfd == STDIN_FILENO)
        hearinput();
    return true;
}

// Ends the clock with the signal that ended it, by that signal's own
// action, so that the shell sees how it ended.
[[noreturn]] static void endby(int sig) {
    signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    _exit(128 + sig);
}

static void onstop(int, siginfo_t *, void *);
static void catchsignal(int sig, void (*handler)(int, siginfo_t *, void *));

// Stops the clock as Ctrl+Z does, so that the shell sees it stopped;
// returns once it is continued.
static void stopnow() {
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    catchsignal(SIGTSTP, onstop);
}

// A continue after a stop the clock did not see (SIGSTOP, which cannot be
// caught): the shell may have put its own modes back meanwhile, and a
// placed dial's screen is still up. In front everything is given back
// here and taken afresh in the loop; in the background what the output
// shows is given back, so that nothing of the clock's stands over the
// shell, and the shell's modes are left alone. The corner clock's cursor
// stays where its drawing has it: it stands on the shell's screen anyway.
static void givebackaftercontinue() {
    if (!saving && !owning)
        taken = taken & ~screentaken;
    if (taken && infront()) {
        giveback();
    } else if (taken) {
        givescreen();
        unhearinput();
        taken = 0;
    }
}

// What the signals noted, acted on: a continue's giving back, then an
// ending (the terminal given back, then the signal's own action), or a
// stop (given back, stopped, and on in the loop once continued, which
// takes the terminal again from the foreground). An ending noted at any
// point, while stopped too (kill %1 on a stopped job), beats a stop.
static void actonsignals() {
    for (;;) {
        if (continuing) {
            continuing = 0;
            givebackaftercontinue();
        }
        if (ending) {
            giveback();
            endby(ending);
        }
        if (!stopping)
            return;
        stopping = 0;
        giveback();
        stopnow();
    }
}

bool writeframe(const char *bytes, size_t n) {
    bool sent = sendout(bytes, n);
    if (cut || pending()) {
        cut = true;
        stirred = 1;
        actonsignals();
    }
    return sent;
}

void closeframe() {
    cut = false;
}

// Waits the given microseconds for a signal to be noted; returns at once
// if one was.
static void pausefor(long long micros) {
    came = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (!pending())
        waitfor(micros, false, &came);
}

// The screensaver takes the terminal once the clock is in its foreground.
// From the background a change of modes stops the clock (SIGTTOU) until
// fg, as the shell expects of a full-screen program, and every ending
// still reaches it meanwhile, kill %1 among them, so that it ends at
// once, taking nothing. Where that signal is ignored, or no shell can
// bring the clock to the front (its process group orphaned), it looks
// again twice a second. A terminal that has gone is not waited for: the
// clock then ends when its output fails.
static void takeinforeground() {
    for (;;) {
        actonsignals();
        if (takeover())
            return;
        termios now{};
        if (tcgetpgrp(STDIN_FILENO) < 0 || tcgetattr(STDIN_FILENO, &now) != 0)
            return;
        tcsetattr(STDIN_FILENO, TCSANOW, &now);
        if (tcgetpgrp(STDIN_FILENO) != getpgrp())
            pausefor(500000);
    }
}

// Acts on what came since the last frame, then takes the terminal again
// once the clock is in front: a screensaver waits in front for it; any
// other clock only looks, and draws on meanwhile, never stopped for it.
// Every retake has the dial drawn whole.
void retaketerminal() {
    actonsignals();
    if (takeable && !taken) {
        if (saving)
            takeinforeground();
        if (saving || takeover())
            stirred = 1;
    }
}

// Each handler only notes what came, and ends the clock's wait so that
// the main flow acts on it at once.
static void noted() {
    came = 1;
    wakewait();
}

static void onresize(int, siginfo_t *, void *) {
    stirred = 1;
    noted();
}

static void oncontinue(int, siginfo_t *, void *) {
    continuing = 1;
    stirred = 1;
    noted();
}

static void onstop(int, siginfo_t *, void *) {
    stopping = 1;
    noted();
}

// A signal that ends the clock. One that the clock's own doing raised (a
// fault: the kernel sent it, si_code above 0) cannot wait for the main
// flow, which would only fault again: it ends the clock at once, by the
// signal's default.
static void onending(int sig, siginfo_t *info, void *) {
    bool fault = sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE ||
                 sig == SIGTRAP || sig == SIGSYS;
    if (fault && info && info->si_code > 0) {
        signal(sig, SIG_DFL);
        return;
    }
    if (!ending)
        ending = sig;
    noted();
}

// A signal the clock was started with ignored (nohup, a shell's trap)
// stays so. No handler restarts what it cuts short (a write, a wait), so
// that the main flow looks at what was noted at once.
static void catchsignal(int sig, void (*handler)(int, siginfo_t *, void *)) {
    struct sigaction was {};
    if (sigaction(sig, nullptr, &was) != 0 || was.sa_handler == SIG_IGN)
        return;
    struct sigaction sa {};
    sa.sa_sigaction = handler;
    sa.sa_flags = SA_SIGINFO;
    sigfillset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// True when a signal's default ends the process.
static bool endsprocess(int sig) {
    for (int spared : sparedsignals)
        if (sig == spared)
            return false;
    return true;
}

// The terminal whose modes the clock takes: only where standard output is
// a terminal, which it draws on. Standard input where that is the same
// terminal, or for a screensaver the terminal it was given to read its
// key from; else, where standard input is no terminal, the output's when
// it has no job control of the clock's (a service's console), whose keys
// would be echoed there though the clock reads none; else none (the
// shell's own terminal, which the shell looks after).
static int modesterminal() {
    if (!isatty(STDOUT_FILENO))
        return -1;
    if (isatty(STDIN_FILENO))
        return saving || oneterminal() ? STDIN_FILENO : -1;
    return tcgetpgrp(STDOUT_FILENO) < 0 ? STDOUT_FILENO : -1;
}

// The clock's own open file of its terminal, non-blocking, so that a
// write never holds it past a signal noted and the shell's open file
// stays as it is; standard output itself where it is no terminal, or the
// terminal cannot be opened again.
static int openoutput() {
    const char *name = ownoutput ? ttyname(STDOUT_FILENO) : nullptr;
    int fd = name ? open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
    return fd >= 0 ? fd : STDOUT_FILENO;
}

// Every clock catches the endings, the stop and the continue, and gives
// back what it took on each. A screensaver then waits to take the
// terminal in front; any other clock takes it now if it is in front, else
// later.
void openterminal(bool saver, bool owner) {
    saving = saver;
    owning = owner;
    ownoutput = isatty(STDOUT_FILENO);
    modesfd = modesterminal();
    outfd = openoutput();
    takeable = modesfd >= 0 || ownoutput;
    catchsignal(SIGWINCH, onresize);
    catchsignal(SIGCONT, oncontinue);
    catchsignal(SIGTSTP, onstop);
    for (int sig = 1; sig <= LASTSIGNAL; ++sig)
        if (endsprocess(sig))
            catchsignal(sig, onending);
    retaketerminal();
    stirred = 0;
}

void promptrow(int row) {
    leaverow = row;
}

// What standard input holds now: a screensaver's key read whole (true),
// anything else typed at a clock read and dropped. Input that has failed
// for good is no longer looked at: the clock then ends as any clock does
// once its output fails.
static bool readtyped() {
    bool gone = false;
    keyended = saving ? readkey(&gone, &ending) : (gone = dropinput(), false);
    if (gone) {
        inputgone = true;
        unhearinput();
    }
    return keyended;
}

// The wait for the next second, reading what is typed meanwhile, once
// what the signals noted is acted on; a resize ends it at once, for the
// redraw. A clock that does not read the terminal (in the background, its
// input not its terminal or gone) only sleeps.
bool waitsecond(int micros) {
    came = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    actonsignals();
    if (stirred)
        return false;
    bool reading = (taken & modestaken) && modesfd == STDIN_FILENO && !inputgone;
    int ready = waitfor(micros, reading, &came);
    if (ready < 0) {
        inputgone = true;
        unhearinput();
    }
    return ready > 0 && readtyped();
}

// A screensaver's key: the screen is given back first, then what follows
// the key is dropped, with the echo still off, before the modes are. An
// ending noted meanwhile ends it as its signal does.
void giveterminalback() {
    if (keyended) {
        givescreen();
        unhearinput();
        dropfollowing(&ending);
    }
    giveback();
    if (ending)
        endby(ending);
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
