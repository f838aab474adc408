// The terminal on Unix, and all the clock takes from it. Every clock hears
// of a resize (SIGWINCH) and of a continue after a stop (SIGCONT), after
// which its drawing starts again. From the terminal's foreground it also
// turns the terminal's echo off, so that keys typed at it never land on
// its screen, and drops what is typed as it comes, so that a paste of any
// size never fills the terminal's input (where a Ctrl+C typed after it
// would wait). A dial that owns the whole window (--center, --wander,
// --big) draws on the terminal's alternate screen, as full-screen
// programs do, with the cursor hidden, so that the shell's screen and the
// terminal's history stay as they were; a screensaver takes that screen
// too, blank, with bracketed paste, and keys neither echoed nor held for
// a line. A terminal without an alternate screen (the Linux console)
// ignores the asking, and the dial draws over what it shows. A service's
// console, where standard input is no terminal and standard output one
// that is not the clock's own (no job control), has its echo turned off
// through the output. What is taken counts as taken only once it is; it
// is given back on every ending the clock can see: its own (a key, output
// gone), each signal whose default ends the process, and a stop (Ctrl+Z,
// any number of times), with what was typed meanwhile dropped, and the
// cursor left at the start of the line below the dial (the shell's
// screen's own place for it, where the alternate screen is left); once in
// front again it is taken again. An ending or a stop that comes while a
// frame is drawn or on its way waits for the frame's end, for a little
// while at most, so that no character is cut and no frame lands on the
// shell's screen; and the giving back never waits long on a terminal that
// takes no output (Ctrl+S, a stalled link). Only what cannot be caught
// (SIGKILL) leaves it set; `stty sane`, and `tput rmcup; tput cnorm` for
// the screen and the cursor, mend it then.
#include "terminal_unix.h"
#include "keys_unix.h"
#include "terminal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

// Where the system can say so (Linux), the terminal announces typed
// input with a signal on the open file (F_SETSIG), which the clock's wait
// takes; elsewhere, or where the build asks for the portable wait, the
// wait watches standard input itself.
#if defined(F_SETSIG) && !defined(BCDCLOCK_PORTABLE_WAIT)
#define INPUTANNOUNCED 1
#endif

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

// How long an ending or a stop that comes during a frame waits for the
// frame's end, and how long the giving back waits for a terminal that
// takes no output, in microseconds: together well under a second.
static const long framebound = 400000;
static const long saybound = 300000;

// What is taken: the terminal's modes (from modesfd) and what the output
// shows (the alternate screen and the hidden cursor, or for the corner
// clock only where the cursor is left).
enum : int { modestaken = 1, shown = 2 };

static bool saving;         // a screensaver
static bool owning;         // a dial that owns the whole window
static bool showing;        // standard output is a terminal
static int modesfd = -1;    // the terminal whose modes are taken; -1 none
static bool takeable;       // there is something to take, once in front
static termios found;       // its modes as the clock found them
static bool inputgone;      // standard input can no longer be read
static bool keyended;       // a screensaver's key ended the clock
static bool boundable;      // SIGALRM is the clock's: a frame's wait for an ending is bounded
static sigset_t waitmask;   // the signals held while the clock waits: those held at start
static int inputflags = -1; // standard input's file flags before it announced input; -1 not
#ifdef INPUTANNOUNCED
static int foundowner; // the open file's owner and signal as found
static int foundsignal;
#endif
static volatile std::sig_atomic_t taken;        // what is the clock's now
static volatile std::sig_atomic_t stirred;      // a resize, or a continue, since last asked
static volatile std::sig_atomic_t leaverow;     // the row the cursor is left on; 0 none
static volatile std::sig_atomic_t keyed;        // input was announced since last looked
static timespec nap;                            // what is left of the sleep to take
static volatile std::sig_atomic_t busy;         // a frame is drawn or on its way
static volatile std::sig_atomic_t heldsignal;   // an ending or a stop held for the frame's end
static volatile std::sig_atomic_t heldcontinue; // a continue held for the frame's end

// The screensaver's screen: blank, no cursor, pastes marked; a placed
// dial's: the alternate screen, which terminals clear as they show it,
// and no cursor. Left, the terminal shows its own screen and cursor again,
// the cursor where it stood before.
static const char saverscreen[] = "\x1b[?1049h\x1b[?25l\x1b[?2004h\x1b[H\x1b[2J";
static const char leavesaver[] = "\x1b[?2004l\x1b[?1049l\x1b[?25h";
static const char dialscreen[] = "\x1b[?1049h\x1b[?25l";
static const char leavedial[] = "\x1b[?1049l\x1b[?25h";

bool saverpossible() {
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

// Writes a short text to the terminal as far as it takes it within
// saybound: a terminal whose output is stopped (Ctrl+S) or stalled must
// not hold up an ending. The open file, which the shell shares, is
// non-blocking only meanwhile. Safe in a signal handler.
static void say(const char *text, size_t n) {
    int flags = fcntl(STDOUT_FILENO, F_GETFL);
    bool made = flags >= 0 && !(flags & O_NONBLOCK) &&
                fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK) == 0;
    long long until = monotonicmicros() + saybound;
    while (n > 0) {
        ssize_t done = write(STDOUT_FILENO, text, n);
        if (done > 0) {
            text += done;
            n -= static_cast<size_t>(done);
            continue;
        }
        long long left = until - monotonicmicros();
        if (done == 0 || left <= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            break;
        fd_set out;
        FD_ZERO(&out);
        FD_SET(STDOUT_FILENO, &out);
        timeval span{static_cast<time_t>(left / 1000000), static_cast<suseconds_t>(left % 1000000)};
        select(STDOUT_FILENO + 1, nullptr, &out, nullptr, &span);
    }
    if (made)
        fcntl(STDOUT_FILENO, F_SETFL, flags);
}

// True where the clock may take the terminal: in its foreground, or on a
// terminal without job control (not the clock's controlling one); safe in
// a signal handler.
static bool infront() {
    pid_t front = tcgetpgrp(modesfd >= 0 ? modesfd : STDOUT_FILENO);
    return front == getpgrp() || front < 0;
}

// Adds a text to a buffer at *n.
static void add(char *to, size_t *n, const char *text) {
    while (*text)
        to[(*n)++] = *text++;
}

// Gives back what the output shows, in the terminal's own colours: the
// screensaver's screen; a placed dial's screen, with the cursor shown
// again; and the cursor at the start of the line below the dial (as the
// drawing last said), that line cleared, where the dial stood on the
// shell's screen (the corner clock's, and a placed dial's where the
// terminal has no alternate screen, whose leaving then moves nothing).
// The shell's prompt then comes on a clean line of its own.
// Safe in a signal handler. From the background this is all that can be
// given back: the shell has its modes again by then.
static void giveshown() {
    if (!(taken & shown))
        return;
    char text[64];
    size_t n = 0;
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
        add(text, &n, ";1H\x1b[K");
    }
    if (saving)
        add(text, &n, leavesaver);
    else if (owning)
        add(text, &n, leavedial);
    say(text, n);
    taken = taken & ~shown;
}

// The terminal's open file as it was; safe in a signal handler.
static void quietinput() {
    if (inputflags < 0)
        return;
#ifdef INPUTANNOUNCED
    fcntl(STDIN_FILENO, F_SETFL, inputflags);
    fcntl(STDIN_FILENO, F_SETSIG, foundsignal);
    fcntl(STDIN_FILENO, F_SETOWN, foundowner);
#endif
    inputflags = -1;
}

// Where the system can say so (Linux), the terminal announces typed input
// with a signal (SIGURG, whose default is to ignore it, so that no other
// sender ends the clock with it), which the clock's wait takes: a quiet
// second then costs what a plain sleep costs, and ends as soon after the
// second, where a wait for input would end up to a thousandth of its time
// late. The announcing is set on the terminal's open file, which the shell
// shares, only while the terminal is taken, and given back as found.
static void announceinput() {
#ifdef INPUTANNOUNCED
    int flags = fcntl(STDIN_FILENO, F_GETFL);
    foundowner = fcntl(STDIN_FILENO, F_GETOWN);
    foundsignal = fcntl(STDIN_FILENO, F_GETSIG);
    if (flags < 0 || foundsignal < 0)
        return;
    inputflags = flags;
    keyed = 1;
    if (fcntl(STDIN_FILENO, F_SETOWN, getpid()) != 0 ||
        fcntl(STDIN_FILENO, F_SETSIG, SIGURG) != 0 ||
        fcntl(STDIN_FILENO, F_SETFL, flags | O_ASYNC) != 0)
        quietinput();
#endif
}

// Gives back whatever is taken, as it was found, with no key the clock was
// sent left for the shell; safe in a signal handler, which runs with
// every other signal held, so it runs once.
static void giveback() {
    giveshown();
    quietinput();
    if (taken & modestaken) {
        tcflush(modesfd, TCIFLUSH);
        tcsetattr(modesfd, TCSANOW, &found);
    }
    taken = 0;
}

// The modes the clock runs in: those found with no echo, and no flush of
// the output by Ctrl+C (or Ctrl+\, Ctrl+Z), which would cut a frame on
// its way at any byte: the clock ends or stops at the frame's end, and
// drops what was typed itself. A screensaver's also hand each key over at
// once rather than at the end of a line, with no flow control, so that
// Ctrl+S is a key like any other and not a stop of the clock's output.
static termios clockmodes() {
    termios mine = found;
    mine.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    mine.c_lflag |= NOFLSH;
    if (saving) {
        mine.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        mine.c_iflag &= ~static_cast<tcflag_t>(IXON);
        mine.c_cc[VMIN] = 1;
        mine.c_cc[VTIME] = 0;
    }
    return mine;
}

// Takes the modes and what the output shows, with every signal held, so
// that none finds them half taken: only in front, with the modes as they
// stand then as the ones to give back. True once they are the clock's;
// a terminal whose modes cannot be set is wanted no more.
static bool takeover() {
    sigset_t all, was;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &was);
    bool ours = infront();
    if (ours && modesfd >= 0) {
        ours = tcgetattr(modesfd, &found) == 0;
        termios mine = clockmodes();
        ours = ours && tcsetattr(modesfd, TCSANOW, &mine) == 0;
        takeable = ours;
        taken = ours ? modestaken : 0;
    }
    if (ours && showing) {
        if (saving)
            say(saverscreen, sizeof saverscreen - 1);
        else if (owning)
            say(dialscreen, sizeof dialscreen - 1);
        taken = taken | shown;
    }
    if (ours && modesfd == STDIN_FILENO)
        announceinput();
    sigprocmask(SIG_SETMASK, &was, nullptr);
    return ours;
}

// A relative sleep: setting the wall clock does not stretch it. A signal
// cuts it short; the caller simply reads the clock again.
static void sleepfor(long micros) {
    timespec span{micros / 1000000, micros % 1000000 * 1000};
    nanosleep(&span, nullptr);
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
    while (!takeover()) {
        termios now{};
        if (tcgetpgrp(STDIN_FILENO) < 0 || tcgetattr(STDIN_FILENO, &now) != 0)
            return;
        tcsetattr(STDIN_FILENO, TCSANOW, &now);
        if (tcgetpgrp(STDIN_FILENO) != getpgrp())
            sleepfor(500000);
    }
}

// A screensaver waits in front for the terminal; any other clock takes it
// only once it finds itself in front, and meanwhile draws as it did,
// never stopped for it. Every retake has the dial drawn whole. From here
// to the wait the clock draws, and its frame leaves: an ending or a stop
// meanwhile waits for the frame's end, where SIGALRM can bound that wait
// (a clock started with it ignored acts at once).
void retaketerminal() {
    if (takeable && !taken) {
        if (saving)
            takeinforeground();
        if (saving || takeover())
            stirred = 1;
    }
    busy = boundable;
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
static void onstop(int sig);

// An ending or a stop, acted on: the terminal given back as found, then
// the signal's own action, so that the shell sees how the clock ended or
// that it stopped. Once continued after a stop, the loop takes the
// terminal again from the foreground, not here: an ending sent with the
// continue (kill %1 on a stopped job) reaches the clock as soon as this
// returns.
static void act(int sig) {
    giveback();
    actdefault(sig);
    if (sig == SIGTSTP)
        install(sig, onstop);
}

// An ending or a stop that comes while a frame is drawn or on its way
// waits for the frame's end: a frame leaves in one write, but a
// terminal that is not read holds that write, and an ending inside it
// would cut a character and leave the frame's colours set, a stop the
// rest of the frame to land on the shell's screen once continued. The
// wait is bounded (SIGALRM, an ending itself, acts on what is held): a
// terminal that takes no output never holds up an ending. An ending
// held beats a stop held. Safe in a signal handler.
static void hold(int sig) {
    if (!heldsignal) {
        itimerval bound{};
        bound.it_value.tv_usec = framebound;
        setitimer(ITIMER_REAL, &bound, nullptr);
    }
    if (!heldsignal || (heldsignal == SIGTSTP && sig != SIGTSTP))
        heldsignal = sig;
}

// A continue after a stop the clock did not see (SIGSTOP, which cannot be
// caught): the shell may have put its own modes back meanwhile, and a
// placed dial's screen is still up. In front everything is given back
// here and taken afresh in the loop; in the background what the output
// shows is given back, so that nothing of the clock's stands over the
// shell, and the shell's modes are left alone. The corner clock's cursor
// stays where its drawing has it: it stands on the shell's screen anyway.
static void continued() {
    if (!saving && !owning)
        taken = taken & ~shown;
    if (taken && infront()) {
        giveback();
    } else if (taken) {
        giveshown();
        quietinput();
        taken = 0;
    }
}

// What was held for the frame's end, acted on once it has left, with
// every signal held as in a handler. True when there was any.
static bool actheld() {
    busy = 0;
    if (!heldsignal && !heldcontinue)
        return false;
    sigset_t all, was;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &was);
    itimerval none{};
    setitimer(ITIMER_REAL, &none, nullptr);
    if (heldcontinue)
        continued();
    heldcontinue = 0;
    int sig = heldsignal;
    heldsignal = 0;
    if (sig)
        act(sig);
    sigprocmask(SIG_SETMASK, &was, nullptr);
    return true;
}

// Only a flag is set here; the drawing acts on it. The signal also cuts
// the clock's wait short, so the redraw follows at once.
static void onresize(int) {
    stirred = 1;
}

// Input has come: the clock's sleep ends, or is not begun, and it looks.
static void oninput(int) {
    keyed = 1;
    timespec *left = &nap;
    static_cast<volatile timespec *>(left)->tv_sec = 0;
    static_cast<volatile timespec *>(left)->tv_nsec = 0;
}

static void oncontinue(int) {
    int saved = errno;
    stirred = 1;
    if (busy)
        heldcontinue = 1;
    else
        continued();
    errno = saved;
}

// The signals that the clock's own doing raises (a fault, abort, a write
// to a pipe without a reader or past the file size limit) end it at once,
// whatever it is doing: there is no frame's end to wait for.
static bool ownfault(int sig) {
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE || sig == SIGTRAP ||
           sig == SIGSYS || sig == SIGABRT || sig == SIGPIPE || sig == SIGXFSZ;
}

// A signal that ends the clock; during a frame held for its end, and
// SIGALRM then acts on the one held.
static void onending(int sig) {
    int saved = errno;
    if (busy && !ownfault(sig) && !(sig == SIGALRM && heldsignal)) {
        hold(sig);
        errno = saved;
        return;
    }
    int what = sig == SIGALRM && heldsignal ? static_cast<int>(heldsignal) : sig;
    heldsignal = 0;
    act(what);
    errno = saved;
}

// Ctrl+Z: the shell gets its screen and its modes back while the clock is
// stopped; during a frame only at its end.
static void onstop(int sig) {
    int saved = errno;
    if (busy)
        hold(sig);
    else
        act(sig);
    errno = saved;
}

// While a handler runs the others wait, so that the terminal is given
// back once. A handler cuts a blocked write short rather than restart it,
// so that what it holds is seen.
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
    if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler != SIG_IGN)
        install(sig, handler);
}

// True when a signal's default ends the process.
static bool endsprocess(int sig) {
    for (int spared : sparedsignals)
        if (sig == spared)
            return false;
    return true;
}

// The terminal whose modes the clock takes: standard input where it is a
// terminal; else a terminal on standard output that has no job control
// of the clock's (a service's console), whose keys would be echoed there
// though the clock reads none; else none (a pipe, /dev/null, or the
// shell's own terminal, which the shell looks after).
static int modesterminal() {
    if (isatty(STDIN_FILENO))
        return STDIN_FILENO;
    if (isatty(STDOUT_FILENO) && tcgetpgrp(STDOUT_FILENO) < 0)
        return STDOUT_FILENO;
    return -1;
}

// Every clock catches the endings, the stop and the continue, and gives
// back what it took on each, and hears the terminal announce input. A
// screensaver then waits to take the terminal in front;
// any other clock takes it now if it is in front, else later.
void openterminal(bool saver, bool owner) {
    saving = saver;
    owning = owner;
    modesfd = modesterminal();
    showing = isatty(STDOUT_FILENO);
    takeable = modesfd >= 0 || showing;
    catchsignal(SIGWINCH, onresize);
    catchsignal(SIGCONT, oncontinue);
    catchsignal(SIGTSTP, onstop);
    for (int sig = 1; sig <= LASTSIGNAL; ++sig)
        if (endsprocess(sig))
            catchsignal(sig, onending);
    struct sigaction alarm {};
    boundable = sigaction(SIGALRM, nullptr, &alarm) == 0 && alarm.sa_handler == onending;
    install(SIGURG, oninput);
    sigprocmask(SIG_SETMASK, nullptr, &waitmask);
    retaketerminal();
    stirred = 0;
}

void promptrow(int row) {
    leaverow = row;
}

// What standard input holds now, or within the given microseconds: a
// screensaver's key read whole (true), anything else typed at a clock
// dropped at once. Input that has failed for good is no longer looked at:
// the clock then ends as any clock does once its output fails.
static bool takeinput(long long micros) {
    int ready = waitinput(micros, &waitmask);
    bool gone = ready < 0 || (ready > 0 && !saving && tcflush(STDIN_FILENO, TCIFLUSH) != 0);
    bool key = ready > 0 && saving && readkey(&gone);
    if (gone) {
        inputgone = true;
        quietinput();
    }
    keyended = key;
    return key;
}

// The wait for the next second, taking what is typed meanwhile. A clock
// whose terminal announces input sleeps, and looks at the input only when
// it was announced (or once after the terminal was taken, for what was
// typed before): a quiet second costs what a plain sleep costs, and ends
// as soon after the second. A key announced at any moment ends the sleep:
// the signal's handler empties the time the sleep is to take, so that one
// announced between the look and the sleep ends it at once. Elsewhere it
// waits in one pselect for input or the time, asking for a thousandth
// less than the time, since the kernel may end such a wait that much
// late. A clock that does not read the terminal (in the background, its
// input not a terminal or gone) only sleeps.
static bool waitorkey(int micros) {
    bool listening = (taken & modestaken) && modesfd == STDIN_FILENO && !inputgone;
    if (!listening || inputflags >= 0) {
        nap.tv_sec = micros / 1000000;
        nap.tv_nsec = micros % 1000000 * 1000L;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (!keyed || !listening)
            nanosleep(&nap, nullptr);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (!keyed || !listening)
            return false;
        keyed = 0;
        return takeinput(0);
    }
    return takeinput(micros - micros / 1001);
}

// What came during the frame is acted on first; the clock then reads the
// time afresh.
bool waitsecond(int micros) {
    if (actheld())
        return false;
    return waitorkey(micros);
}

// A screensaver's key: the screen is given back first, then what follows
// the key is dropped, with the echo still off, before the modes are. The
// signals wait meanwhile, so that none comes between the giving back and
// its mark: an ending would then give it back twice.
void giveterminalback() {
    sigset_t all, was;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &was);
    if (keyended) {
        giveshown();
        quietinput();
        sigprocmask(SIG_SETMASK, &was, nullptr);
        dropfollowing();
        sigprocmask(SIG_BLOCK, &all, &was);
    }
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
