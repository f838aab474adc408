// Test harness: the built clock in a pseudo-terminal, its output read by a
// real terminal emulator (libvterm), and the screen compared cell by cell.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

// A test that lacks a tool is skipped on a user's machine; in CI, where the
// set-up installs every tool, it fails instead, so that nothing is skipped
// there unnoticed.
#define NEED(condition, why)                                                                       \
    if (!(condition)) {                                                                            \
        if (const char *ci = std::getenv("CI"); ci && std::string(ci) == "true")                   \
            FAIL() << why;                                                                         \
        GTEST_SKIP() << why;                                                                       \
    }

struct VTerm;
struct VTermScreen;

// One cell as the terminal shows it. Colours are the terminal's palette
// indexes, or -1 for the terminal's default colour.
struct cell {
    std::string glyph; // UTF-8, a space for an empty cell
    int fg = -1;
    int bg = -1;
    bool operator==(const cell &) const = default;
};

using snapshot = std::vector<cell>; // rows * cols cells, row by row

struct terminal {
    int rows = 25;
    int cols = 80;
    pid_t pid = -1;
    int master = -1;
    VTerm *vt = nullptr;
    VTermScreen *screen = nullptr;
    // Report the terminal's default colours as light grey on black (palette
    // 7 on 0). Wine's console writes its own default colours, which are
    // those, that way.
    bool defaultgreyonblack = false;
    // Start the clock on a terminal whose open file is non-blocking, as
    // another program sharing the terminal may have left it.
    bool nonblocking = false;
    // Output read but not yet given to the emulator (what followed a frame
    // at which watchframes stopped).
    std::string pending;

    terminal(int rows = 25, int cols = 80);
    ~terminal();
    terminal(const terminal &) = delete;
    terminal &operator=(const terminal &) = delete;
};

// Puts text on the emulated screen as if it had been there before the clock.
void feed(terminal &t, const std::string &bytes);

// Starts argv[0] with the pseudo-terminal as its controlling terminal and
// its standard streams; env holds extra "NAME=value" settings.
void start(terminal &t, const std::vector<std::string> &argv,
           const std::vector<std::string> &env = {}, bool echo = true);

// True when libfaketime is installed.
bool havefaketime();

// Settings that load libfaketime into the clock, with its monotonic clock
// left real as the system's own is when the wall clock is set; extra
// settings (FAKETIME=..., FAKETIME_TIMESTAMP_FILE=...) are appended.
std::vector<std::string> fakedenv(std::vector<std::string> extra);

// Starts the built clock with libfaketime set to the given FAKETIME value.
// False when libfaketime is not installed.
bool startfaked(terminal &t, const std::string &faketime, bool echo = true);

// Reads the clock's output into the emulator for ms milliseconds.
void pump(terminal &t, int ms);

// Waits up to ms for the next complete refresh: new output has arrived,
// the output has paused and the cursor is back after the readout.
bool nextframe(terminal &t, int ms);

// Reads the clock's output for up to ms, one byte at a time into the
// emulator, and calls onframe at the end of each refresh (when the cursor
// arrives after the readout), however the output was split into reads.
// Stops early when onframe returns false. Returns the number of frames.
int watchframes(terminal &t, int ms, const std::function<bool()> &onframe);

// Changes the terminal's size, as a user resizing its window does.
void resize(terminal &t, int rows, int cols);

// Types bytes on the terminal's keyboard.
void typekeys(terminal &t, const std::string &bytes);

// Ends the clock with a signal and returns its resource use.
rusage stop(terminal &t, int sig, int *status = nullptr);

// CPU seconds, user and system, of a finished process's resource use.
double cpuseconds(const rusage &use);

// CPU seconds a running process has had so far, from the scheduler's
// accounting (to the nanosecond, unlike the tick counts of /proc/PID/stat).
double runseconds(pid_t pid);

cell cellat(const terminal &t, int x, int y); // 1-based column and row
snapshot snap(const terminal &t);
std::string textat(const terminal &t, int x, int y, int n);
void cursorat(const terminal &t, int *x, int *y); // 1-based

// The readout below the dial as "h:m:s" (e.g. "12:5:9"), empty when absent.
std::string readout(const terminal &t);

// The same from the sixteen readout cells as text, one byte a cell.
std::string readoutfrom(const std::string &cells);

// A golden screen of the dial area, columns 18 to 43 and rows 4 to 16: each
// cell's glyph (UTF-8) and colour letter: r red, y yellow, w light grey,
// d dark grey, g green, all on black; '.' for a cell the clock leaves alone.
struct goldencell {
    std::string glyph;
    char colour = '.';
};
struct golden {
    goldencell cells[13][26];
};

// Reads a golden file; false when it cannot be read or is malformed.
bool readgolden(const std::string &file, golden &g);

// The golden cell at a 1-based column and row; null outside the dial area.
const goldencell *goldenat(const golden &g, int x, int y);

// Calls differ for every cell of a cols x rows screen; it describes how the
// cell differs from what it should be, or returns "" when it does not.
// Returns the first ten descriptions, with their cells, and a count of the rest.
std::string diffscreen(int cols, int rows, const std::function<std::string(int x, int y)> &differ);

// Compares the screen with a golden file of the dial area (columns 18 to 43,
// rows 4 to 16); every other cell, and each one the file marks as left
// alone, must be as in before. With dialonly, the lamps and the readout row
// are not compared, only what never changes. Returns a description of the
// differences, empty when there are none.
std::string comparegolden(const terminal &t, const std::string &file, const snapshot &before,
                          bool dialonly = false);

// The time the lamps show, as "h:m:s", from each lamp's state at its cell:
// lit(x, y) is 1 for lit, 0 for dark, -1 for neither, which gives "?".
std::string decodelamps(const std::function<int(int x, int y)> &lit);

// The time the terminal's lamps show, decoded from their colours; "?" when
// a lamp is neither green nor dark grey on black.
std::string lampreading(const terminal &t);

// The sixteen cells of the readout row, as they stand.
std::string readoutcells(const terminal &t);

// The readout cells as the clock lays out a shown time such as "12:5:9":
// each field two cells, a one-digit value followed by a blank.
std::string readoutlayout(const std::string &shown);

// Seconds since midnight of a shown time "h:m:s".
int secondsofday(const std::string &shown);

// Seconds since midnight that the clock should show now, UTC + 2 hours, with
// the system clock set off by offset seconds.
int shownnow(int offset = 0);

// How many seconds the shown time is from what the clock should show,
// either way, across midnight.
int secondsoff(const std::string &shown, int offset = 0);

// True when the path exists.
bool exists(const std::string &path);

// True when a command of this name is on the PATH.
bool have(const std::string &tool);

// What a shell command prints on standard output and standard error; its
// exit status in *status, -1 when it did not exit.
std::string output(const std::string &command, int *status = nullptr);

// Settings that run Wine in the given prefix, quietly, with no display, in
// the locale whose OEM code page is 437 (as tests/wineprefix.sh makes it).
std::vector<std::string> wineenv(const std::string &prefix);

// The whole of what a file holds, byte for byte; empty when it cannot be read.
std::string contents(const std::string &path);

// Path of a golden file for a shown time such as "12:5:9" (tests/screens/120509.screen).
std::string goldenfor(const std::string &shown);
