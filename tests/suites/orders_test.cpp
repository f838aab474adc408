// Events in random orders, in each mode: pastes of random sizes and
// pieces, marked and not, with Ctrl+C in them or behind them; keys and
// escape sequences split at random gaps; resizes; Ctrl+S and Ctrl+Q;
// SIGTSTP and SIGCONT; the endings (SIGTERM, SIGHUP, SIGINT, Ctrl+C, a
// screensaver's key); a terminal that reads slowly or not at all for a
// while. After every ending the clock is gone within a bound, and the
// terminal is as the shell left it: its modes, its screen, its cursor and
// colours, no bracketed paste, and nothing typed left for the shell.
//
// Each run is drawn from a seed, from a fixed list, for as long as the
// mode's time allows (BCDCLOCK_ORDERS_SECONDS, 12 by default). A failing
// run prints its seed and its events; BCDCLOCK_ORDERS_SEED=N runs that
// seed alone.
#include "harness/dial.h"
#include "harness/screen.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A mode of the clock, and what its ending gives back.
struct mode {
    const char *name;
    std::vector<std::string> args;
    bool placed; // draws on the alternate screen, the shell's cells kept
    bool saver;  // any key ends it, Ctrl+S among them
};

const mode modes[] = {
    {"Corner", {}, false, false},
    {"Center", {"--center"}, true, false},
    {"Wander", {"--wander"}, true, false},
    {"Big", {"--big"}, true, false},
    {"Saver", {"--screensaver"}, true, true},
};

// How long the clock may take to be gone after its ending: a second, and
// half a second's slack for a loaded machine.
const int endbound = 1500;

// The seeds' own generator (splitmix64), the same with every library.
static uint64_t dice;

static uint64_t nextdie() {
    uint64_t z = (dice += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// A number from lo to hi, both included.
int roll(int lo, int hi) {
    return lo + static_cast<int>(nextdie() % static_cast<uint64_t>(hi - lo + 1));
}

bool chance(int percent) {
    return roll(1, 100) <= percent;
}

template <class T> const T &pick(const std::vector<T> &from) {
    return from[static_cast<size_t>(roll(0, static_cast<int>(from.size()) - 1))];
}

enum class pace { normal, slow, stopped };

// One thing the test does, then a wait of ms while the terminal reads.
struct step {
    enum { type, signal, resize, reader, wait } what;
    std::string bytes;       // typed in one write
    int sig = 0;             // sent to the clock
    int rows = 0, cols = 0;  // the window's new size
    pace how = pace::normal; // how the terminal reads from now on
    int ms = 0;
    bool ending = false; // the clock is to be gone within the bound of this
    bool giving = false; // the terminal takes output again: the bound counts from here too
};

// Where the terminal puts its marks round a paste, if the clock asked for them.
const char startmark[] = "\x01start", endmark[] = "\x01end";

// An event as printed, and the steps it takes.
struct event {
    std::string text;
    std::vector<step> steps;
};

struct plan {
    int rows, cols; // the window's size at the start
    bool noaltscreen;
    std::vector<event> events;
    std::pair<int, int> now; // its rows and columns as the events so far leave it
};

std::string escaped(const std::string &bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        char hex[8];
        if (c == 0x1b)
            out += "\\e";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c >= 0x7f) {
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

// The steps of each kind.
step typed(const std::string &bytes, int ms = 0) {
    step s{step::type, bytes};
    s.ms = ms;
    return s;
}

step sent(int sig, int ms = 0) {
    step s{step::signal, ""};
    s.sig = sig;
    s.ms = ms;
    return s;
}

step reading(pace how, int ms = 0) {
    step s{step::reader, ""};
    s.how = how;
    s.ms = ms;
    return s;
}

step waiting(int ms) {
    step s{step::wait, ""};
    s.ms = ms;
    return s;
}

step resized(int rows, int cols, int ms) {
    step s{step::resize, ""};
    s.rows = rows;
    s.cols = cols;
    s.ms = ms;
    return s;
}

// A key's bytes split into writes at random gaps, the gaps together
// under the half second a key's rest is waited for.
event splitkey(const std::string &key) {
    static const std::vector<int> gaps = {0, 5, 30, 100, 250, 300, 400};
    event e{"key ", {}};
    size_t at = 0;
    int left = 450;
    while (at < key.size()) {
        size_t n = key.size() - at;
        if (n > 1 && chance(60))
            n = static_cast<size_t>(roll(1, static_cast<int>(n) - 1));
        int gap = at + n < key.size() ? std::min(pick(gaps), left) : 0;
        left -= gap;
        e.steps.push_back(typed(key.substr(at, n), gap));
        e.text += escaped(key.substr(at, n));
        if (at + n < key.size())
            e.text += " | " + std::to_string(gap) + " ms | ";
        at += n;
    }
    return e;
}

// The keys typed: letters, of one, two and four bytes, CSI and SS3
// sequences, the Linux console's F1, a modified arrow.
const std::vector<std::string> keys = {"a",       "q",        "\xc3\xa9", "\xf0\x9f\x98\x80",
                                       "\x1b[A",  "\x1bOA",   "\x1bOP",   "\x1b[15~",
                                       "\x1b[[A", "\x1b[1;5C"};

// Text as a paste brings it: commands, each with its Return.
std::string pastetext(int size) {
    std::string text;
    while (static_cast<int>(text.size()) < size)
        text += "echo pasted " + std::to_string(roll(0, 99999)) + "\r";
    text.resize(static_cast<size_t>(size));
    return text;
}

// A paste of random size in pieces, marked or not (a screensaver's as the
// terminal marks it, where the clock asked, in two pieces at least with a
// pause between); ctrlc puts a Ctrl+C in its last piece (a few bytes before
// its end) or behind it.
event paste(bool saver, bool ctrlc) {
    int size = saver        ? roll(2, 30000)
               : chance(50) ? roll(5000, 10000)
               : chance(60) ? roll(10000, 130000)
                            : roll(1, 5000);
    int piece = chance(70) ? 4096 : roll(1, 8192);
    if (saver)
        piece = std::min(piece, (size + 1) / 2);
    int gap = chance(60) ? 0 : roll(1, 50);
    int pieces = (size + piece - 1) / piece;
    int pauseafter = saver ? roll(0, pieces - 2) : -1, pause = roll(250, 500);
    bool marked = !saver && chance(30);
    event e{"paste of " + std::to_string(size) + " bytes in pieces of " + std::to_string(piece) +
                ", " + std::to_string(gap) + " ms apart",
            {}};
    if (saver)
        e.text += ", a pause of " + std::to_string(pause) + " ms after piece " +
                  std::to_string(pauseafter + 1) + ", marked as the terminal asks";
    else
        e.text += marked ? ", marked" : ", unmarked";
    std::string text = pastetext(size);
    std::string all = marked ? "\x1b[200~" + text + "\x1b[201~" : text;
    std::string tail;
    if (ctrlc) {
        int how = roll(0, 2);
        if (how == 0) {
            size_t behind = static_cast<size_t>(roll(0, std::min(64, size)));
            all.insert(all.size() - behind, "\x03");
            e.text += ", Ctrl+C " + std::to_string(behind) + " bytes before its end";
        } else if (how == 1) {
            all += "\x03";
            e.text += ", Ctrl+C its last byte";
        } else {
            tail = "\x03";
            e.text += ", Ctrl+C behind it";
        }
    }
    for (size_t at = 0; at < all.size(); at += static_cast<size_t>(piece))
        e.steps.push_back(typed(all.substr(at, static_cast<size_t>(piece)), gap));
    if (pauseafter >= 0)
        e.steps[static_cast<size_t>(pauseafter)].ms = pause;
    e.steps.back().ms = 0;
    if (saver) {
        e.steps.front().bytes.insert(0, startmark);
        e.steps.back().bytes += endmark;
    }
    if (!tail.empty()) {
        int after = roll(0, 300);
        e.steps.back().ms = after;
        e.steps.push_back(typed(tail));
        e.text += " (" + std::to_string(after) + " ms later)";
    }
    return e;
}

// An ending: a signal, or Ctrl+C typed (which also restarts output that
// Ctrl+S stopped, so not where a kill from outside is meant).
event ending(bool typing = true) {
    int sig = pick(std::vector<int>{SIGTERM, SIGHUP, SIGINT, 0});
    if (!sig && !typing)
        sig = SIGTERM;
    step s = sig ? sent(sig) : typed("\x03");
    s.ending = true;
    const char *name = sig == SIGTERM ? "SIGTERM" : sig == SIGHUP ? "SIGHUP" : "SIGINT";
    return {sig ? name : "Ctrl+C", {s}};
}

// Keys, each split at random gaps.
event keystrokes(int n) {
    event e{"keys:", {}};
    for (; n > 0; --n) {
        event k = splitkey(pick(keys));
        e.text += " " + k.text.substr(4);
        e.steps.insert(e.steps.end(), k.steps.begin(), k.steps.end());
    }
    return e;
}

// A size of the window that gives the big dial its largest size (16),
// other than the one it has, so that a whole frame of some 150 kB is
// drawn: more than a terminal holds unread.
void largest(plan &p) {
    p.now = p.now == std::pair(160, 400) ? std::pair(150, 330) : std::pair(160, 400);
}

std::string sizetext(std::pair<int, int> size) {
    return std::to_string(size.second) + "x" + std::to_string(size.first);
}

// What may come before the ending, in any order.
event before(const mode &m, plan &p) {
    int what = roll(0, m.saver ? 2 : 5);
    if (what == 0) {
        if (std::string(m.name) == "Big" && chance(30))
            largest(p);
        else
            p.now = {roll(8, 50), roll(26, 160)};
        int ms = roll(50, 600);
        return {"resize to " + sizetext(p.now) + ", " + std::to_string(ms) + " ms",
                {resized(p.now.first, p.now.second, ms)}};
    }
    if (what == 1) {
        int ms = roll(100, 800);
        return {"SIGTSTP, " + std::to_string(ms) + " ms, SIGCONT",
                {sent(SIGTSTP, ms), sent(SIGCONT, 300)}};
    }
    if (what == 2) {
        bool slow = chance(50);
        int ms = roll(200, 1000);
        return {std::string(slow ? "a slow reader" : "no reading") + " for " + std::to_string(ms) +
                    " ms",
                {reading(slow ? pace::slow : pace::stopped, ms), reading(pace::normal, 100)}};
    }
    if (what == 3) {
        int ms = roll(200, 1500);
        return {"Ctrl+S, " + std::to_string(ms) + " ms, Ctrl+Q",
                {typed("\x13", ms), typed("\x11", 200)}};
    }
    if (what == 4)
        return paste(false, false);
    return keystrokes(roll(1, 5));
}

// Letters typed with no Return, then a wait of ms.
event partline(int ms) {
    std::string line;
    for (int n = roll(1, 20); n > 0; --n)
        line += static_cast<char>('a' + roll(0, 25));
    return {"a line with no Return: " + line + ", " + std::to_string(ms) + " ms",
            {typed(line, ms)}};
}

// A wait for the terminal to take output again after an ending: mostly
// longer than the clock's own bounds, so that a give-back given up on
// shows.
int lateness() {
    return chance(70) ? roll(800, 1500) : roll(0, 800);
}

// A stop, and an ending 100 ms behind it, as a shell's kill of a job
// does it (SIGCONT after the SIGTERM).
event stopandend() {
    event e{"SIGTSTP, 100 ms, SIGTERM, 300 ms, SIGCONT", {sent(SIGTSTP, 100)}};
    e.steps.push_back(sent(SIGTERM, 300));
    e.steps.back().ending = true;
    e.steps.push_back(sent(SIGCONT));
    e.steps.back().giving = true;
    return e;
}

// A wait, then the terminal takes output again with the last step.
event giveafter(const std::string &what, step last) {
    int ms = lateness();
    last.giving = true;
    return {std::to_string(ms) + " ms, " + what, {waiting(ms), last}};
}

// The escape keys a screensaver's ending key is drawn from, in turn, SS3
// and CSI ones in turns.
const std::vector<std::string> escapekeys = {"\x1bOA", "\x1b[A",    "\x1bOP", "\x1b[15~",
                                             "\x1bOQ", "\x1b[1;5C", "\x1b[[A"};

// A key whose last byte comes after a gap, longer than a paste's pause
// and shorter than a key's rest is waited for.
event latekey(const std::string &key) {
    std::string head = key.substr(0, key.size() - 1), last = key.substr(head.size());
    int gap = roll(250, 450);
    return {"key " + escaped(head) + " | " + std::to_string(gap) + " ms | " + last,
            {typed(head, gap), typed(last)}};
}

// The endings of a screensaver, by kind: a key whose last byte comes
// late, a marked paste that pauses, a key split at random or another
// ending, a stop with an ending behind it, an ending the terminal does not
// read for a while.
void saverending(plan &p, int kind, uint64_t seed) {
    auto add = [&](event e) { p.events.push_back(std::move(e)); };
    if (kind == 0) {
        add(latekey(escapekeys[((seed - 1) / 5) % escapekeys.size()]));
    } else if (kind == 1) {
        add(paste(true, false));
    } else if (kind == 2) {
        add(chance(50) ? splitkey(pick(keys)) : ending());
    } else if (kind == 3) {
        add(stopandend());
        return;
    } else {
        add({"no reading", {reading(pace::stopped, roll(0, 300))}});
        add(ending());
        add(giveafter("reading again", reading(pace::normal)));
        return;
    }
    // The first byte ends it: the rest of the key or paste is its to drop.
    for (step &s : p.events.back().steps)
        s.ending = true;
}

// The endings of the other modes, by kind: a paste with Ctrl+C in it or
// behind it; a kill from outside while Ctrl+S holds the output; a stop
// and an ending behind it while a frame is held; an ending while a frame
// is on its way, part of it read (the big dial's whole frame, larger than
// the terminal holds); a line typed with no Return, or keys split at
// random gaps, and then an ending.
void clockending(plan &p, int kind, bool big) {
    auto add = [&](event e) { p.events.push_back(std::move(e)); };
    if (kind == 0) {
        add(paste(false, true));
        p.events.back().steps.back().ending = true;
    } else if (kind == 1) {
        int held = roll(0, 1500);
        add({"Ctrl+S, " + std::to_string(held) + " ms", {typed("\x13", held)}});
        if (chance(60))
            add(partline(roll(0, 100)));
        add(ending(false));
        add(giveafter("Ctrl+Q", typed("\x11")));
    } else if (kind == 2) {
        bool flow = !big || chance(50);
        if (flow) {
            add({"Ctrl+S, 1200 ms (a frame held)", {typed("\x13", 1200)}});
            if (chance(60))
                add(partline(100));
        } else {
            largest(p);
            add({"a slow reader, resize to " + sizetext(p.now) + ", 300 ms (a frame held)",
                 {reading(pace::slow), resized(p.now.first, p.now.second, 300)}});
        }
        add(stopandend());
        add(giveafter(flow ? "Ctrl+Q" : "reading at full speed",
                      flow ? typed("\x11") : reading(pace::normal)));
    } else if (kind == 3) {
        bool slow = chance(30);
        if (big) {
            largest(p);
            add({"a slow reader, resize to " + sizetext(p.now) + ", 200 ms",
                 {reading(pace::slow), resized(p.now.first, p.now.second, 200)}});
        }
        add({slow ? "a slow reader" : "no reading", {reading(slow ? pace::slow : pace::stopped)}});
        add(ending());
        add(giveafter("reading at full speed", reading(pace::normal)));
    } else if (kind == 4) {
        // Mostly in the ending's own write, so that only the ending's
        // dropping of what was typed can take it.
        event line = partline(chance(50) ? 0 : roll(0, 300)), end = ending();
        if (end.steps[0].what == step::type && chance(60)) {
            end.steps[0].bytes = line.steps[0].bytes + end.steps[0].bytes;
            end.text = line.text.substr(0, line.text.rfind(',')) + ", Ctrl+C in the same write";
        } else {
            add(line);
        }
        add(end);
    } else {
        add(keystrokes(roll(1, 4)));
        add(ending());
    }
}

// The events of one run: a few before the ending, and an ending of the
// kind the seed picks in turn, so that the first seeds of each mode go
// through every kind.
plan makeplan(const mode &m, uint64_t seed) {
    dice = seed * 7919 + static_cast<uint64_t>(m.name[0]);
    bool big = std::string(m.name) == "Big";
    plan p{};
    if (big && chance(50))
        largest(p);
    else
        p.now = chance(20) ? std::pair(40, 120) : std::pair(25, 80);
    p.rows = p.now.first;
    p.cols = p.now.second;
    int kind = static_cast<int>((seed - 1) % (m.saver ? 5 : 6));
    // The big dial's cut frame is seen in its colours where no alternate
    // screen hides it.
    p.noaltscreen = m.placed && ((big && kind == 3) || chance(25));
    for (int n = roll(0, 2); n > 0; --n)
        p.events.push_back(before(m, p));
    // The corner clock's ending is looked at in the window it started in.
    if (!m.placed && p.now != std::pair(p.rows, p.cols))
        p.events.push_back({"resize back", {resized(p.rows, p.cols, 300)}});
    if (m.saver)
        saverending(p, kind, seed);
    else
        clockending(p, kind, big);
    return p;
}

// The clock run as a shell with job control runs a job: in a process
// group of its own, in front of the terminal, its parent in the same
// session, so that SIGTSTP stops it (an orphaned group is not stopped);
// the parent ends as the job did.
const char launcher[] =
    "use POSIX; my $p = fork; if (!$p) { setpgid(0, 0); $SIG{TTOU} = 'IGNORE'; "
    "tcsetpgrp(0, $$); $SIG{TTOU} = 'DEFAULT'; exec @ARGV; exit 127 } setpgid($p, $p); "
    "waitpid($p, 0); exit(($? & 127) ? 128 + ($? & 127) : $? >> 8)";

// How the terminal reads now, when it last read slowly, and when the
// clock was seen gone (-1 not yet).
static pace readpace;
static long long lastslow, gonetime;

// Reads as the terminal does now, for ms.
void serve(terminal &t, int ms) {
    long long end = nowms() + ms;
    do {
        long long left = std::max(0LL, end - nowms());
        int slice = static_cast<int>(std::min(left, 10LL));
        char buf[4096];
        if (readpace == pace::normal) {
            vterm_input_write(t.vt, buf, takeoutput(t, slice, buf));
        } else if (readpace == pace::slow && nowms() - lastslow >= 25) {
            // About 10 kB a second.
            lastslow = nowms();
            vterm_input_write(t.vt, buf, takeoutput(t, 0, buf, 256));
            usleep(static_cast<useconds_t>(slice) * 1000);
        } else {
            usleep(static_cast<useconds_t>(slice) * 1000);
        }
        if (gonetime < 0 && reaped(t))
            gonetime = nowms();
    } while (nowms() < end);
}

// Types bytes in one write as far as the terminal takes them, reading
// meanwhile; false when it takes no more for 4 s.
bool typeall(terminal &t, const std::string &bytes) {
    size_t at = 0;
    long long stuck = nowms() + 4000;
    while (at < bytes.size() && nowms() < stuck) {
        ssize_t n = write(t.master, bytes.data() + at, bytes.size() - at);
        if (n > 0) {
            at += static_cast<size_t>(n);
            stuck = nowms() + 4000;
            continue;
        }
        pollfd p{t.master, POLLOUT, 0};
        poll(&p, 1, 2);
        serve(t, 0);
    }
    return at == bytes.size();
}

// The marks the terminal puts round a paste, where the program on it asked
// for them (bracketed paste): libvterm says so as a terminal does.
std::string pastemark(terminal &t, bool start) {
    char buf[64];
    while (vterm_output_read(t.vt, buf, sizeof buf) > 0) {
    }
    if (start)
        vterm_keyboard_start_paste(t.vt);
    else
        vterm_keyboard_end_paste(t.vt);
    return std::string(buf, vterm_output_read(t.vt, buf, sizeof buf));
}

// Where the pen's colours are the terminal's own.
bool owncolours(terminal &t) {
    VTermValue fg{}, bg{};
    VTermState *state = vterm_obtain_state(t.vt);
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &fg);
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &bg);
    return VTERM_COLOR_IS_DEFAULT_FG(&fg.color) && VTERM_COLOR_IS_DEFAULT_BG(&bg.color);
}

// The modes a new pseudo-terminal has, which the clock finds.
termios freshmodes() {
    int m = -1, s = -1;
    termios tio{};
    if (openpty(&m, &s, nullptr, nullptr, nullptr) == 0) {
        tcgetattr(s, &tio);
        close(s);
        close(m);
    }
    return tio;
}

bool samemodes(const termios &a, const termios &b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Starts the clock in the mode and waits for its first frame; returns the
// clock's process (its group, in front of the terminal), -1 when it did
// not start.
pid_t startclock(terminal &t, const mode &m) {
    std::vector<std::string> argv = {"perl", "-e", launcher, BCDCLOCK_EXE};
    argv.insert(argv.end(), m.args.begin(), m.args.end());
    start(t, argv);
    if (t.pid < 0)
        return -1;
    fcntl(t.master, F_SETFL, fcntl(t.master, F_GETFL) | O_NONBLOCK);
    readpace = pace::normal;
    lastslow = 0;
    gonetime = -1;
    pid_t clock = -1;
    for (long long end = nowms() + 5000; nowms() < end && clock <= 0; serve(t, 10)) {
        pid_t front = tcgetpgrp(t.master);
        clock = front > 0 && front != t.pid ? front : -1;
    }
    // The first frame: output, then a pause.
    long long quiet = 0;
    for (long long end = nowms() + 5000; nowms() < end && !t.ended;) {
        char buf[4096];
        size_t n = takeoutput(t, 10, buf);
        vterm_input_write(t.vt, buf, n);
        if (n)
            quiet = nowms() + 200;
        else if (quiet && nowms() > quiet)
            break;
    }
    return quiet && !t.ended ? clock : -1;
}

// Takes the plan's steps, and waits for the clock to be gone within the
// bound of its ending; returns what went wrong, empty when nothing.
std::string play(terminal &t, const plan &p, pid_t clock) {
    long long bound = -1;
    for (const event &e : p.events) {
        for (const step &s : e.steps) {
            if (gonetime >= 0 && bound < 0)
                return "the clock ended before its ending, at \"" + e.text + "\"";
            if (s.what == step::type) {
                std::string bytes = s.bytes;
                for (auto [mark, start] : {std::pair(startmark, true), std::pair(endmark, false)})
                    if (size_t at = bytes.find(mark); at != std::string::npos)
                        bytes.replace(at, std::strlen(mark), pastemark(t, start));
                if (!typeall(t, bytes))
                    return "the terminal took no more input, at \"" + e.text + "\"";
            } else if (s.what == step::signal) {
                kill(clock, s.sig);
            } else if (s.what == step::resize) {
                resize(t, s.rows, s.cols);
            } else if (s.what == step::reader) {
                readpace = s.how;
            }
            if (s.ending || (s.giving && bound >= 0))
                bound = nowms() + endbound;
            serve(t, s.ms);
        }
    }
    readpace = pace::normal;
    while (gonetime < 0 && nowms() < bound)
        serve(t, 10);
    return gonetime < 0 ? "still running " + std::to_string(endbound) + " ms after its ending" : "";
}

// What is wrong with the terminal once the clock has gone: its modes, its
// cursor, its colours, bracketed paste, a placed dial's shell's screen
// (before, in the size the clock started in), the corner clock's cursor,
// and what was typed and left for the shell, read where the shell reads.
std::string leftwrong(terminal &t, const mode &m, const plan &p, const snapshot &before,
                      int shell) {
    std::string wrong;
    termios now{};
    tcgetattr(t.master, &now);
    if (!samemodes(now, freshmodes()))
        wrong += "\nthe terminal's modes are not as found";
    if (!t.cursorvisible)
        wrong += "\nthe cursor is hidden";
    if (!owncolours(t))
        wrong += "\nthe terminal's colours are not its own";
    if (!pastemark(t, true).empty())
        wrong += "\nbracketed paste is still on";
    if (m.placed && !p.noaltscreen) {
        int changed = 0, firsty = 0;
        for (int y = 1; y <= p.rows && y <= t.rows; ++y)
            for (int x = 1; x <= p.cols && x <= t.cols; ++x)
                if (cellat(t, x, y) != before[static_cast<size_t>((y - 1) * p.cols + x - 1)] &&
                    !changed++)
                    firsty = y;
        if (changed)
            wrong += "\n" + std::to_string(changed) +
                     " cells of the shell's screen changed, from row " + std::to_string(firsty) +
                     ": '" + textat(t, 1, firsty, std::min(40, t.cols)) + "'";
    }
    int x, y;
    cursorat(t, &x, &y);
    if (!m.placed && (x != 1 || y != bigrow(cursoraftery, 1) + 1))
        wrong += "\nthe cursor at " + std::to_string(x) + "," + std::to_string(y) +
                 ", not at the start of the line below the readout";
    termios raw = now;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(shell, TCSANOW, &raw);
    char left[256];
    ssize_t n = read(shell, left, sizeof left);
    if (n > 0)
        wrong +=
            "\nleft for the shell: \"" + escaped(std::string(left, static_cast<size_t>(n))) + "\"";
    return wrong.empty() ? wrong : wrong.substr(1);
}

// Runs one plan; returns what is wrong, empty when nothing.
std::string runplan(const mode &m, const plan &p) {
    terminal t(p.rows, p.cols);
    t.noaltscreen = p.noaltscreen;
    if (!p.noaltscreen)
        vterm_screen_enable_altscreen(t.screen, 1);
    // The shell's screen: text on every row, the prompt on the last.
    std::string text = "\x1b[H";
    for (int y = 1; y < t.rows; ++y)
        text += "line " + std::to_string(y) + " of the shell's screen, before the clock\r\n";
    feed(t, text + "$ ");
    snapshot before = snap(t);
    pid_t clock = startclock(t, m);
    if (t.pid < 0)
        return "not started";
    // The shell's own hold on the terminal: what is left for it is read there.
    int shell = open(ptsname(t.master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    std::string wrong = clock > 0 ? play(t, p, clock) : "the clock did not start: " + howended(t);
    if (gonetime < 0 && clock > 0) {
        kill(clock, SIGKILL);
        stop(t, 0);
    }
    // All it wrote, read.
    for (long long end = nowms() + 5000, last = nowms(); nowms() < end && nowms() - last < 200;) {
        char buf[4096];
        size_t n = takeoutput(t, 20, buf);
        vterm_input_write(t.vt, buf, n);
        if (n)
            last = nowms();
    }
    if (wrong.empty())
        wrong = leftwrong(t, m, p, before, shell);
    close(shell);
    return wrong;
}

std::string describe(const plan &p) {
    std::string text = std::to_string(p.cols) + "x" + std::to_string(p.rows) +
                       (p.noaltscreen ? ", no alternate screen" : "");
    for (const event &e : p.events)
        text += "\n  " + e.text;
    return text;
}

int envnumber(const char *name, int otherwise) {
    const char *value = std::getenv(name);
    return value && *value ? std::atoi(value) : otherwise;
}

// How the test framework names a mode.
void PrintTo(const mode &m, std::ostream *os) {
    *os << m.name;
}

class Orders : public testing::TestWithParam<mode> {};

// Seeds in turn, for the mode's time, each run's ending checked.
TEST_P(Orders, EveryEndingGivesTheTerminalBack) {
    const mode &m = GetParam();
    int only = envnumber("BCDCLOCK_ORDERS_SEED", 0);
    long long until = nowms() + 1000LL * envnumber("BCDCLOCK_ORDERS_SECONDS", 12);
    int runs = 0;
    for (uint64_t seed = only ? static_cast<uint64_t>(only) : 1; only ? runs < 1 : nowms() < until;
         ++seed, ++runs) {
        plan p = makeplan(m, seed);
        std::string wrong = runplan(m, p);
        if (std::getenv("BCDCLOCK_ORDERS_VERBOSE"))
            std::printf("seed %d (%s), %s\n%s\n", static_cast<int>(seed), m.name,
                        describe(p).c_str(), wrong.empty() ? "passed" : wrong.c_str());
        if (!wrong.empty())
            ADD_FAILURE() << "seed " << seed << " (" << m.name << "), " << describe(p) << "\n"
                          << wrong << "\nreplay: BCDCLOCK_ORDERS_SEED=" << seed
                          << " orderstests --gtest_filter='*Orders*/" << m.name << "'";
    }
    std::printf("%d runs in %s\n", runs, m.name);
}

INSTANTIATE_TEST_SUITE_P(Modes, Orders, testing::ValuesIn(modes),
                         [](const testing::TestParamInfo<mode> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
