/*
 * Runs a program on a pseudo-terminal and feeds its output to libvterm, so that tests can compare
 * the screen it draws cell by cell. start forks the child and keeps its pid and the master side;
 * takeoutput is the one reader of that side, and pump, nextframe and watchframes pass its bytes to
 * the emulator. cellat reads the emulated screen back, and the snapshots, the readout, the lamps
 * and the golden comparison all build on it. Columns and rows are 1-based here and 0-based in
 * libvterm. A snapshot for comparegolden has to be taken before the program's output is read in.
 */
#include "terminal.h"

#include "console/codepage.h"

#include <vterm.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

// Monotonic, so that a deadline does not move when the system's wall clock is set.
static long long nowms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// The screen layer belongs to vt, so the destructor frees vt alone.
terminal::terminal(int r, int c) : rows(r), cols(c) {
    vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
}

terminal::~terminal() {
    // stop sets pid to -1, so a child that a test has already ended is not signalled again.
    // SIGKILL cannot be caught, so the wait inside stop does end.
    if (pid > 0)
        stop(*this, SIGKILL);
    if (master >= 0)
        close(master);
    vterm_free(vt);
}

void feed(terminal &t, const std::string &bytes) {
    vterm_input_write(t.vt, bytes.data(), bytes.size());
}

// Returns in the parent without waiting for the exec, so a program that could not be run shows up
// only later, as exit status 127.
void start(terminal &t, const std::vector<std::string> &argv, const std::vector<std::string> &env,
           bool echo) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(t.rows);
    ws.ws_col = static_cast<unsigned short>(t.cols);
    pid_t pid = forkpty(&t.master, nullptr, nullptr, &ws);
    if (pid == 0) {
        termios tio{};
        tcgetattr(STDIN_FILENO, &tio);
        // The terminal is set up before the exec, so the program finds it this way from its first
        // instruction. Without ECHO, typed keys do not turn up in the output by themselves.
        if (!echo)
            tio.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &tio);
        // The flag belongs to the open file, which forkpty shares between the three standard
        // streams, so input becomes non-blocking too.
        if (t.nonblocking)
            fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
        // putenv keeps the pointer it is given, hence a copy that is never freed; the exec
        // replaces the whole process anyway. A later entry replaces an earlier one of the same
        // name.
        for (const auto &e : env)
            putenv(strdup(e.c_str()));
        std::vector<char *> args;
        for (const auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails. _exit leaves out the exit handlers and the buffered
        // output that the child inherited from the test program.
        _exit(127);
    }
    t.pid = pid;
}

bool havefaketime() {
#ifdef FAKETIME_LIB
    return true;
#else
    return false;
#endif
}

// The library's settings go in front, so a caller's setting of the same name is put in later by
// start and wins. Without the library, extra comes back unchanged.
std::vector<std::string> fakedenv(std::vector<std::string> extra) {
#ifdef FAKETIME_LIB
    // A sanitized build must not refuse to start behind the preloaded library.
    extra.insert(extra.begin(), {"LD_PRELOAD=" FAKETIME_LIB, "FAKETIME_DONT_FAKE_MONOTONIC=1",
                                 "ASAN_OPTIONS=verify_asan_link_order=0"});
#endif
    return extra;
}

bool startfaked(terminal &t, const std::string &faketime, bool echo) {
    if (!havefaketime())
        return false;
    start(t, {BCDCLOCK_EXE}, fakedenv({"FAKETIME=" + faketime}), echo);
    return true;
}

// Takes the output left over from watchframes, or what the clock writes
// within ms, into buf; returns the number of bytes, 0 for none.
static size_t takeoutput(terminal &t, int ms, char (&buf)[4096]) {
    // Left-over bytes are older than anything still in the pseudo-terminal, so they must go to the
    // emulator first. They are handed out at once, without waiting.
    if (!t.pending.empty()) {
        size_t n = t.pending.copy(buf, sizeof buf);
        t.pending.erase(0, n);
        return n;
    }
    pollfd p{t.master, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0)
        return 0;
    ssize_t n = read(t.master, buf, sizeof buf);
    if (n <= 0) {
        // Once the child's side is closed, poll reports that at once and read fails. Sleeping for
        // the time allowed keeps the callers' loops from spinning until their deadline.
        if (n == 0 || errno != EINTR)
            usleep(static_cast<useconds_t>(ms) * 1000); // the other side has gone
        return 0;
    }
    return static_cast<size_t>(n);
}

// Reads what is there within ms into the emulator; returns the number of bytes.
static size_t readsome(terminal &t, int ms) {
    char buf[4096];
    size_t n = takeoutput(t, ms, buf);
    vterm_input_write(t.vt, buf, n);
    return n;
}

// The time left is worked out afresh after each read, so the total stays near ms however many
// pieces the output comes in.
void pump(terminal &t, int ms) {
    long long end = nowms() + ms;
    for (long long left = ms; left > 0; left = end - nowms())
        readsome(t, static_cast<int>(left));
}

// The first wait may take all the time left; once output has come, a silence of 30 ms counts as
// the pause after a refresh. If the cursor is elsewhere at that pause, the refresh is unfinished
// and the loop reads on. Refreshes less than 30 ms apart are taken as one.
bool nextframe(terminal &t, int ms) {
    long long end = nowms() + ms;
    bool fresh = false;
    for (long long left = ms; left > 0; left = end - nowms()) {
        if (readsome(t, fresh ? 30 : static_cast<int>(left)) > 0) {
            fresh = true;
            continue;
        }
        int x, y;
        cursorat(t, &x, &y);
        // The readout fills columns 23 to 38 of row 16, so the cursor rests at column 39 after it.
        if (fresh && x == 39 && y == 16)
            return true;
    }
    return false;
}

int watchframes(terminal &t, int ms, const std::function<bool()> &onframe) {
    long long end = nowms() + ms;
    int frames = 0;
    int x, y;
    cursorat(t, &x, &y);
    // If the cursor already rests after the readout, that refresh was over before the call and
    // must not be counted; only an arrival from elsewhere counts.
    bool after = x == 39 && y == 16;
    for (long long left = ms; left > 0; left = end - nowms()) {
        char buf[4096];
        size_t n = takeoutput(t, static_cast<int>(left), buf);
        for (size_t i = 0; i < n; ++i) {
            // One byte at a time, since a single read can hold the end of one refresh and the
            // start of the next, and the cursor's stop between them would go unseen.
            vterm_input_write(t.vt, buf + i, 1);
            cursorat(t, &x, &y);
            bool now = x == 39 && y == 16;
            if (now && !after) {
                ++frames;
                if (!onframe()) {
                    // The screen stays as it was at this frame, and the rest waits for the next
                    // reader: with n = 100 and i = 40, the 59 bytes from buf + 41. Such a
                    // remainder is under 4096 bytes, so takeoutput empties it in one call.
                    t.pending.assign(buf + i + 1, n - i - 1);
                    return frames;
                }
            }
            after = now;
        }
    }
    return frames;
}

// Setting the size on the master makes the kernel send SIGWINCH to the terminal's foreground
// processes. The emulator and t must change with it, since snap and comparegolden go by t.rows and
// t.cols. A snapshot taken before has the old row length and no longer fits.
void resize(terminal &t, int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(t.master, TIOCSWINSZ, &ws);
    vterm_set_size(t.vt, rows, cols);
    t.rows = rows;
    t.cols = cols;
}

// The bytes pass through the terminal's line settings as real keys do: while ISIG is on, byte 3
// (Ctrl-C) arrives as SIGINT.
void typekeys(terminal &t, const std::string &bytes) {
    ssize_t n = write(t.master, bytes.data(), bytes.size());
    (void)n;
}

// Blocks until the child has ended, so sig must be one that ends it. wait4 gives the use of this
// child alone. A second call finds no pid and returns zeroes.
rusage stop(terminal &t, int sig, int *status) {
    rusage use{};
    int st = 0;
    // The check matters: kill with a pid of -1 would signal every process the user may signal.
    if (t.pid > 0) {
        kill(t.pid, sig);
        wait4(t.pid, &st, 0, &use);
        t.pid = -1;
    }
    if (status)
        *status = st;
    return use;
}

double cpuseconds(const rusage &use) {
    return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// The first number in schedstat is the time spent on the CPU in nanoseconds. When the file cannot
// be read, ns stays 0.
double runseconds(pid_t pid) {
    long long ns = 0;
    std::ifstream("/proc/" + std::to_string(pid) + "/schedstat") >> ns;
    return static_cast<double>(ns) / 1e9;
}

// The default is tested first, because libvterm marks it with a flag beside the colour's own kind.
// RGB values start at 1000, past the 256 palette indexes, so they never equal one.
static int colourindex(const VTermColor &c, bool fg) {
    if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
        return -1;
    if (VTERM_COLOR_IS_INDEXED(&c))
        return c.indexed.idx;
    return 1000 + (c.rgb.red << 16 | c.rgb.green << 8 | c.rgb.blue); // never expected
}

// A cell's character as UTF-8; an empty cell is a blank.
static std::string glyphof(uint32_t ch) {
    char out[4];
    return std::string(out, static_cast<size_t>(utf8(ch ? ch : ' ', out)));
}

cell cellat(const terminal &t, int x, int y) {
    VTermScreenCell vc{};
    vterm_screen_get_cell(t.screen, VTermPos{y - 1, x - 1}, &vc);
    cell c{glyphof(vc.chars[0]), colourindex(vc.fg, true), colourindex(vc.bg, false)};
    if (t.defaultgreyonblack) {
        c.fg = c.fg == -1 ? 7 : c.fg;
        c.bg = c.bg == -1 ? 0 : c.bg;
    }
    return c;
}

// Cell (x, y) lands at (y - 1) * cols + x - 1, the index comparegolden uses.
snapshot snap(const terminal &t) {
    snapshot s;
    for (int y = 1; y <= t.rows; ++y)
        for (int x = 1; x <= t.cols; ++x)
            s.push_back(cellat(t, x, y));
    return s;
}

// n counts cells, not bytes: a glyph outside ASCII makes the result longer than n.
std::string textat(const terminal &t, int x, int y, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += cellat(t, x + i, y).glyph;
    return s;
}

void cursorat(const terminal &t, int *x, int *y) {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(t.vt), &pos);
    *x = pos.col + 1;
    *y = pos.row + 1;
}

std::string readout(const terminal &t) {
    return readoutfrom(readoutcells(t));
}

// "12  :  5   :  9 " gives "12:5:9". The length is in bytes, so a glyph outside ASCII in the row
// gives "" as well. Only the fields are looked at, not the separators; three blank fields leave
// "::", which counts as no readout.
std::string readoutfrom(const std::string &cells) {
    if (cells.size() != 16)
        return "";
    // Each field's two cells start at 0, 7 and 14, between the separators.
    std::string s;
    for (size_t field : {0, 7, 14}) {
        if (field > 0)
            s += ':';
        for (size_t i = field; i < field + 2; ++i)
            if (cells[i] != ' ')
                s += cells[i];
    }
    return s == "::" ? "" : s;
}

// Gives -1 unless three numbers are found. There is no range check, so the leap second 23:59:60 is
// 86400, distinct from 0:0:0.
int secondsofday(const std::string &shown) {
    int h = -1, m = -1, s = -1;
    if (std::sscanf(shown.c_str(), "%d:%d:%d", &h, &m, &s) != 3)
        return -1;
    return h * 3600 + m * 60 + s;
}

int shownnow(int offset) {
    return static_cast<int>((std::time(nullptr) + offset + 2 * 3600) % 86400);
}

// Adding a day keeps the difference from going negative, and more than half a day is counted the
// other way round. With 0:0:1 due and 23:59:59 shown, 1 - 86399 + 86400 is 2; with the two
// swapped, 86398 folds to 2 as well.
int secondsoff(const std::string &shown, int offset) {
    int d = (shownnow(offset) - secondsofday(shown) + 86400) % 86400;
    return d > 43200 ? 86400 - d : d;
}

bool exists(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// The name goes into the shell command unquoted, so it must be a plain word.
bool have(const std::string &tool) {
    return system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string output(const std::string &command, int *status) {
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    std::string out;
    if (!p)
        return out;
    // Reads to the end before pclose, so that the command is not cut off while still writing.
    for (char buf[4096]; size_t n = fread(buf, 1, sizeof buf, p);)
        out.append(buf, n);
    int st = pclose(p);
    if (status)
        *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

// The empty override turns mscoree and mshtml off, which keeps Wine from offering to install Mono
// and Gecko.
std::vector<std::string> wineenv(const std::string &prefix) {
    return {"WINEPREFIX=" + prefix, "WINEDEBUG=-all",
            "WINEDLLOVERRIDES=mscoree,mshtml=", "LC_ALL=C.UTF-8", "DISPLAY="};
}

std::string contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "12:5:9" is 43509 seconds, which gives 120509.screen; the leap second 23:59:60 gives
// 240000.screen, not the name of midnight.
std::string goldenfor(const std::string &shown) {
    int t = secondsofday(shown);
    char name[32];
    std::snprintf(name, sizeof name, "%02d%02d%02d.screen", t / 3600, t / 60 % 60, t % 60);
    return std::string(SCREENS_DIR) + "/" + name;
}

// Splits a UTF-8 line into one string per character.
static std::vector<std::string> characters(const std::string &line) {
    std::vector<std::string> out;
    for (unsigned char c : line) {
        // Bytes of the form 10xxxxxx continue a character: "█" is E2 96 88, where E2 opens a
        // string and the other two join it. The empty check keeps back() valid when a line starts
        // with such a byte.
        if ((c & 0xC0) != 0x80 || out.empty())
            out.emplace_back();
        out.back() += static_cast<char>(c);
    }
    return out;
}

// Terminal palette index of each colour letter of the golden files.
static int letterindex(char c) {
    switch (c) {
    case 'r': return 9;  // bright red
    case 'y': return 11; // bright yellow
    case 'w': return 7;  // light grey
    case 'd': return 8;  // dark grey
    case 'g': return 10; // bright green
    }
    // No cell ever has colour -2, so an unknown letter shows up as a difference instead of
    // passing.
    return -2;
}

static std::string describe(const cell &c) {
    return "'" + c.glyph + "' fg " + std::to_string(c.fg) + " bg " + std::to_string(c.bg);
}

// Lines starting with # are skipped even within a section, so no row of glyphs may start with one.
// Blank lines in a section count as rows. On false, g may be partly filled.
bool readgolden(const std::string &file, golden &g) {
    std::ifstream in(file);
    if (!in)
        return false;
    std::vector<std::string> glyphs, colours, *section = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("#"))
            continue;
        if (line == "[glyphs]" || line == "[colours]") {
            section = line == "[glyphs]" ? &glyphs : &colours;
            continue;
        }
        if (section)
            section->push_back(line);
    }
    if (glyphs.size() != 13 || colours.size() != 13)
        return false;
    for (size_t y = 0; y < 13; ++y) {
        auto row = characters(glyphs[y]);
        // Colour rows must be full, while a glyph row may be shorter and is filled up with spaces,
        // so trailing blanks can be left out of the file.
        if (colours[y].size() != 26)
            return false;
        for (size_t x = 0; x < 26; ++x) {
            g.cells[y][x].glyph = x < row.size() ? row[x] : " ";
            g.cells[y][x].colour = colours[y][x];
        }
    }
    return true;
}

// Column 18, row 4 is cells[0][0], and column 43, row 16 is cells[12][25].
const goldencell *goldenat(const golden &g, int x, int y) {
    if (x < 18 || x > 43 || y < 4 || y > 16)
        return nullptr;
    return &g.cells[y - 4][x - 18];
}

std::string diffscreen(int cols, int rows, const std::function<std::string(int x, int y)> &differ) {
    std::string diff;
    int differing = 0;
    for (int y = 1; y <= rows; ++y) {
        for (int x = 1; x <= cols; ++x) {
            std::string d = differ(x, y);
            // Counts each differing cell but describes only the first ten: 13 of them give ten
            // lines and "... 3 more".
            if (!d.empty() && differing++ < 10)
                diff +=
                    "column " + std::to_string(x) + " row " + std::to_string(y) + ": " + d + "\n";
        }
    }
    if (differing > 10)
        diff += "... " + std::to_string(differing - 10) + " more cells differ\n";
    return diff;
}

std::string comparegolden(const terminal &t, const std::string &file, const snapshot &before,
                          bool dialonly) {
    golden g;
    if (!readgolden(file, g))
        return "cannot read " + file + ", or it is not 13 rows of 26 glyphs and colours";
    return diffscreen(t.cols, t.rows, [&](int x, int y) -> std::string {
        // The expected cell starts as the one in before and is replaced only where the golden file
        // gives a colour, so all other cells are checked for being untouched. before must come
        // from a screen of the same width.
        cell want = before[static_cast<size_t>((y - 1) * t.cols + x - 1)];
        if (const goldencell *gc = goldenat(g, x, y)) {
            if (dialonly && (gc->glyph == "█" || y == 16))
                return "";
            if (gc->colour != '.')
                want = cell{gc->glyph, letterindex(gc->colour), 0};
        }
        cell got = cellat(t, x, y);
        return got == want ? "" : "want " + describe(want) + ", got " + describe(got);
    });
}

std::string decodelamps(const std::function<int(int x, int y)> &lit) {
    // Column of each digit (hours tens to seconds units) and row of each weight.
    const int columns[6] = {23, 26, 29, 32, 35, 38};
    const int rows[4] = {7, 9, 11, 13}, weights[4] = {8, 4, 2, 1};
    int digits[6] = {};
    for (int d = 0; d < 6; ++d) {
        for (int r = 0; r < 4; ++r) {
            bool tens = d % 2 == 0;
            // Tens of minutes and seconds go up to 5 and need no 8; tens of hours go up to 2 and
            // need no 4 either. Hours of 19 are the tens lamp in row 13 and the units lamps in
            // rows 7 and 13, 8 + 1.
            if (tens && (weights[r] == 8 || (d == 0 && weights[r] == 4)))
                continue; // no lamp there
            int state = lit(columns[d], rows[r]);
            if (state < 0)
                return "?";
            digits[d] += state * weights[r];
        }
    }
    return std::to_string(digits[0] * 10 + digits[1]) + ":" +
           std::to_string(digits[2] * 10 + digits[3]) + ":" +
           std::to_string(digits[4] * 10 + digits[5]);
}

std::string lampreading(const terminal &t) {
    return decodelamps([&](int x, int y) {
        cell c = cellat(t, x, y);
        // Glyph and background must match too, so a lamp that was never drawn reads as "?" and not
        // as dark.
        if (c.glyph != "█" || (c.fg != 10 && c.fg != 8) || c.bg != 0)
            return -1;
        return c.fg == 10 ? 1 : 0;
    });
}

std::string readoutcells(const terminal &t) {
    return textat(t, 23, 16, 16);
}

std::string readoutlayout(const std::string &shown) {
    int v[3] = {};
    std::sscanf(shown.c_str(), "%d:%d:%d", &v[0], &v[1], &v[2]);
    std::string s;
    for (int i = 0; i < 3; ++i) {
        // The added blank is cut off again after two digits: "12 " becomes "12", while "5 " stays.
        // Two separators of five cells make up the sixteen that readoutfrom expects.
        std::string field = std::to_string(v[i]) + " ";
        s += field.substr(0, 2) + (i < 2 ? "  :  " : "");
    }
    return s;
}
