// The terminal on Unix, and all the clock takes from it. Every clock hears
// of a resize (SIGWINCH) and of a continue after a stop (SIGCONT), after
// which its drawing starts again. From the terminal's foreground it also
// turns the terminal's echo off, so that keys typed at it never land on
// its screen, and a dial that owns the whole window (--center, --wander)
// hides the cursor. A screensaver takes more: the terminal's alternate
// screen, as full-screen programs do, so that leaving it shows again what
// the terminal showed, with no cursor and bracketed paste there, and keys
// neither echoed nor held for a line. A service's console, where standard
// input is no terminal and standard output one that is not the clock's
// own (no job control), has its echo turned off through the output.
// What is taken counts as taken only once it is; it is given back on
// every ending the clock can see: its own (a key, output gone), each
// signal whose default ends the process, and a stop (Ctrl+Z, any number
// of times), with what was typed meanwhile dropped; once in front again
// it is taken again. Only what cannot be caught (SIGKILL) leaves it set;
// `stty sane` and `tput cnorm` mend it then.
#include "terminal_unix.h"
#include "terminal.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

const char saverneeds[] = "a terminal on standard input and output";

// The signals whose default is not to end the process: they stop it or
// are ignored (SIGKILL and SIGSTOP cannot be caught at all). Every other
// signal up to the last real-time one ends it, and is caught, so that the
// terminal is given back first; the kernel's newer ones (SIGPWR, SIGIO,
// SIGSTKFLT, the real-time ones) are found that way without being named.
static const int sparedsignals[] = {SIGKILL,  SIGSTOP, SIGCHLD, SIGCONT, SIGURG,
                                    SIGWINCH, SIGTSTP, SIGTTIN, SIGTTOU};

// How long the rest of a key that came in pieces is waited for, in
// microseconds: the bytes of an arrow's escape sequence may come apart
// over a slow link. Only a key that is not whole yet waits (a lone Escape
// the whole time); ncurses waits up to a second, vim a tenth.
static const long keyrest = 500000;

// What the screensaver drops after the key that ended it, so that none of
// it reaches the shell: a paste the terminal marks (bracketed paste) up
// to its end mark, however long, and then, as where the terminal marks
// none, whatever follows without a pause of 200 ms, as on Windows. Pasted
// text comes far closer than that, and so do keys struck together (30 to
// 100 ms apart when typed fast) and a held key's repeats (30 to 40 ms),
// which all go with the key; a person's next key, typed on purpose once
// the screen is back, comes later.
static const long pasterest = 200000;
static const long pastewait = 1000000; // an end mark is waited for up to a second of silence

// What is taken: the terminal's modes (from modesfd) and what the output
// shows (the screensaver's screen, or the hidden cursor).
enum : int { modestaken = 1, shown = 2 };

static bool saving;                         // a screensaver
static bool hiding;                         // the cursor is hidden while the clock runs
static int modesfd = -1;                    // the terminal whose modes are taken; -1 none
static bool wanted;                         // there is something to take, once in front
static termios found;                       // its modes as the clock found them
static volatile std::sig_atomic_t taken;    // what is the clock's now
static volatile std::sig_atomic_t stirred;  // a resize, or a continue, since last asked
static volatile std::sig_atomic_t leaverow; // the row the cursor is left on; 0 none
static sigset_t waitmask;   // the signals held while the screensaver waits: those held at start
static bool inputgone;      // standard input can no longer be read
static int inputflags = -1; // standard input's file flags before the terminal announced keys
static volatile std::sig_atomic_t keyed;    // the terminal announced a key since last looked
static volatile std::sig_atomic_t waiting;  // the screensaver waits between two frames
static volatile std::sig_atomic_t stopheld; // a stop came during a frame, held for the wait

// The screensaver's screen: blank, no cursor, pastes marked. Left, it
// shows the terminal's own screen and cursor again.
static const char enterscreen[] = "\x1b[?1049h\x1b[?25l\x1b[?2004h\x1b[H\x1b[2J";
static const char leavescreen[] = "\x1b[?2004l\x1b[?1049l\x1b[?25h";
static const char hidecursor[] = "\x1b[?25l";
static const char showcursor[] = "\x1b[?25h";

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

// True where the clock may take the terminal: in its foreground, or on a
// terminal without job control (not the clock's controlling one); safe in
// a signal handler.
static bool infront() {
    pid_t front = tcgetpgrp(modesfd >= 0 ? modesfd : STDOUT_FILENO);
    return front == getpgrp() || front < 0;
}

// Shows the cursor again, on the first column of the row below the dial
// (as the drawing last said), so that the shell's prompt comes after it;
// safe in a signal handler.
static void givecursor() {
    char move[32];
    size_t n = 0;
    for (const char *c = showcursor; *c; ++c)
        move[n++] = *c;
    int row = leaverow;
    if (row > 0) {
        char digits[12];
        size_t d = 0;
        for (; row > 0; row /= 10)
            digits[d++] = static_cast<char>('0' + row % 10);
        move[n++] = '\x1b';
        move[n++] = '[';
        while (d > 0)
            move[n++] = digits[--d];
        move[n++] = ';';
        move[n++] = '1';
        move[n++] = 'H';
    }
    say(move, n);
}

// Where the system can say so (Linux), the terminal announces each key
// with a signal (SIGURG, whose default is to ignore it, so that no other
// sender ends the clock with it), which cuts the screensaver's sleep
// short: the sleep then ends at the second as a plain clock's does, where
// a wait for input would end up to a thousandth of its time late. The
// announcing is a flag of the terminal's open file, which the shell
// shares: it is set only while the terminal is taken.
static void announceinput() {
#ifdef F_SETSIG
    int flags = fcntl(STDIN_FILENO, F_GETFL);
    if (flags < 0 || fcntl(STDIN_FILENO, F_SETOWN, getpid()) != 0 ||
        fcntl(STDIN_FILENO, F_SETSIG, SIGURG) != 0 ||
        fcntl(STDIN_FILENO, F_SETFL, flags | O_ASYNC) != 0)
        return;
    inputflags = flags;
    keyed = 1;
#endif
}

// The terminal's open file as it was; safe in a signal handler.
static void quietinput() {
    if (inputflags >= 0)
        fcntl(STDIN_FILENO, F_SETFL, inputflags);
    inputflags = -1;
}

// Gives back what the output shows: the terminal's own screen, or the
// cursor; safe in a signal handler. From the background this is all that
// can be given back: the shell has its modes again by then.
static void giveshown() {
    if (!(taken & shown))
        return;
    if (saving)
        say(leavescreen, sizeof leavescreen - 1);
    else
        givecursor();
    taken = taken & ~shown;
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

// The modes the clock runs in: those found with no echo; a screensaver's
// also hand each key over at once rather than at the end of a line, with
// no flow control, so that Ctrl+S is a key like any other and not a stop
// of the clock's output.
static termios clockmodes() {
    termios mine = found;
    mine.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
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
        wanted = ours;
        taken = ours ? modestaken : 0;
    }
    if (ours && saving) {
        say(enterscreen, sizeof enterscreen - 1);
        announceinput();
    } else if (ours && hiding) {
        say(hidecursor, sizeof hidecursor - 1);
    }
    if (ours && (saving || hiding))
        taken = taken | shown;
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
// never stopped for it. Every retake has the dial drawn whole.
void retaketerminal() {
    if (!wanted || taken)
        return;
    if (saving)
        takeinforeground();
    else if (!takeover())
        return;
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
static void onresize(int) {
    stirred = 1;
}

// A key has come: the screensaver's sleep ends, and it looks.
static void oninput(int) {
    keyed = 1;
}

// A continue after a stop the clock did not see (SIGSTOP, which cannot be
// caught): the shell may have put its own modes back meanwhile, and a
// screensaver's screen is still up. In front everything is given back
// here and taken afresh in the loop; in the background what the output
// shows is given back, so that nothing of the clock's stands over the
// shell, and the shell's modes are left alone.
static void oncontinue(int) {
    int saved = errno;
    stirred = 1;
    if (taken && infront()) {
        giveback();
    } else if (taken) {
        giveshown();
        quietinput();
        taken = 0;
    }
    errno = saved;
}

// A signal that ends the clock: the terminal back as found, then the
// signal's own ending, so that the shell sees how the clock ended.
static void onending(int sig) {
    giveback();
    actdefault(sig);
}

// Ctrl+Z: the shell gets its screen and its modes back while the clock is
// stopped. A screensaver stops only between frames: a frame leaves in one
// write, but a terminal that is not read holds that write, and a stop
// inside it would leave the rest of the frame to land on the shell's
// screen once continued; a stop that comes during a frame is held until
// the wait. Once continued, the loop takes the terminal again from the
// foreground, not here: an ending sent with the continue (kill %1 on a
// stopped job) reaches the clock as soon as this returns.
static void onstop(int sig) {
    if (saving && !waiting) {
        stopheld = 1;
        return;
    }
    int saved = errno;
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
    if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler != SIG_IGN)
        install(sig, handler);
}

// True when a signal's default ends the process.
static bool ending(int sig) {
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

// The last signal number: the last real-time signal where there are
// real-time signals; macOS and OpenBSD have none.
#ifdef SIGRTMAX
#define LASTSIGNAL SIGRTMAX
#else
#define LASTSIGNAL (NSIG - 1)
#endif

// Every clock catches the endings, the stop and the continue, and gives
// back what it took on each; a screensaver also hears the terminal
// announce its keys. A screensaver then waits to take the terminal in
// front; any other clock takes it now if it is in front, else later.
void openterminal(bool saver, bool hide) {
    saving = saver;
    modesfd = modesterminal();
    hiding = hide && isatty(STDOUT_FILENO);
    wanted = modesfd >= 0 || saving || hiding;
    catchsignal(SIGWINCH, onresize);
    catchsignal(SIGCONT, oncontinue);
    catchsignal(SIGTSTP, onstop);
    if (saving)
        install(SIGURG, oninput);
    for (int sig = 1; sig <= LASTSIGNAL; ++sig)
        if (ending(sig))
            catchsignal(sig, onending);
    sigprocmask(SIG_SETMASK, nullptr, &waitmask);
    retaketerminal();
    stirred = 0;
}

void promptrow(int row) {
    leaverow = row;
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

// The marks a terminal puts around a paste (bracketed paste).
static const char pastestart[] = "\x1b[200~";
static const char pasteend[] = "\x1b[201~";

// Follows a mark through bytes as they come, however they are split:
// *matched is how much of it the bytes so far end with. True where it is
// whole; the rest of the bytes after it are then in *rest.
static bool findmark(const char *mark, const unsigned char *bytes, size_t n, size_t *matched,
                     size_t *rest) {
    size_t len = std::strlen(mark);
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = bytes[i];
        *matched = c == static_cast<unsigned char>(mark[*matched]) ? *matched + 1
                   : c == static_cast<unsigned char>(mark[0])      ? 1
                                                                   : 0;
        if (*matched == len) {
            *matched = 0;
            *rest = i + 1;
            return true;
        }
    }
    return false;
}

// Drops what follows the ending key, its own bytes first: a marked paste
// up to its end mark, waited for up to pastewait of silence; whatever
// comes without a pause of pasterest; and a paste marked among that. The
// terminal stops announcing keys first: each piece of a paste would cut
// the waits short.
static void dropfollowing(const unsigned char *key, size_t n, const sigset_t *mask) {
    quietinput();
    size_t starting = 0, ending = 0, rest = 0;
    bool inpaste = false;
    unsigned char more[4096];
    const unsigned char *bytes = key;
    for (;;) {
        while (n > 0) {
            const char *mark = inpaste ? pasteend : pastestart;
            size_t *matched = inpaste ? &ending : &starting;
            if (!findmark(mark, bytes, n, matched, &rest))
                break;
            inpaste = !inpaste;
            bytes += rest;
            n -= rest;
        }
        if (waitinput(inpaste ? pastewait : pasterest, mask) <= 0)
            return;
        ssize_t got = read(STDIN_FILENO, more, sizeof more);
        if (got <= 0)
            return;
        bytes = more;
        n = static_cast<size_t>(got);
    }
}

// Reads a key, and the rest of it that follows within keyrest, and what
// follows it (dropfollowing), so that none of it is left for the shell.
// False when nothing could be read; a read that fails for good, or finds
// the terminal's end, marks the input gone, so that the clock never
// spins on it.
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
    dropfollowing(key, got, &held);
    return true;
}

// A plain clock sleeps. A screensaver whose terminal announces its keys
// sleeps too, unless one was announced, and then looks for it without
// waiting; a quiet second costs it what it costs a plain clock, and ends
// as soon after the second. Elsewhere it waits in one pselect for a key
// or the time, asking for a thousandth less than the time, since the
// kernel may end such a wait that much late. A key announced between the
// look and the sleep is found at the second. Where standard input has
// gone (its terminal hung up) or cannot be waited on, only the time is
// waited for, and the clock ends as any clock does once its output fails.
static bool waitorkey(int micros) {
    if (!saving || (inputflags >= 0 && !keyed) || inputgone) {
        sleepfor(micros);
        return false;
    }
    keyed = 0;
    int ready = waitinput(inputflags >= 0 ? 0 : micros - micros / 1001, &waitmask);
    inputgone = inputgone || ready < 0;
    if (inputgone)
        quietinput();
    return ready > 0 && !inputgone && readkey();
}

// The screensaver's wait is where a stop held during a frame comes; the
// clock then reads the time afresh once continued.
bool waitsecond(int micros) {
    waiting = 1;
    if (stopheld) {
        stopheld = 0;
        raise(SIGTSTP);
        waiting = 0;
        return false;
    }
    bool key = waitorkey(micros);
    waiting = 0;
    return key;
}

// Signals wait meanwhile, so that none comes between the giving back and
// its mark: an ending would then give it back twice.
void closeterminal() {
    sigset_t all, was;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &was);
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
