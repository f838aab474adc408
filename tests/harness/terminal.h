// The process under test on a pseudo-terminal: starting it there, typing
// on its keyboard, resizing its window, and how and when it ended. What it
// writes is read by the terminal emulator of screen.h.
#pragma once

#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

struct VTerm;
struct VTermScreen;

struct terminal {
    int rows = 25;
    int cols = 80;
    pid_t pid = -1; // -1 once it has been waited for
    int master = -1;
    VTerm *vt = nullptr;
    VTermScreen *screen = nullptr;
    // Report the terminal's default colours as light grey on black (palette
    // 7 on 0). Wine's console writes its own default colours, which are
    // those, that way.
    bool defaultgreyonblack = false;
    // Report them as black on white (palette 0 on 15), a light scheme as
    // xterm's and macOS Terminal's defaults are.
    bool defaultblackonwhite = false;
    // Start the clock on a terminal whose open file is non-blocking, as
    // another program sharing the terminal may have left it.
    bool nonblocking = false;
    // A terminal without an alternate screen, as the Linux console is: it
    // ignores the asking for one.
    bool noaltscreen = false;
    // Start it with the pseudo-terminal as its controlling terminal, as a
    // shell does; else in a session of its own without one, as a service
    // writing to a console is, which hears of no resize.
    bool controlling = true;
    // Where the dial is looked for: moved this many columns right and rows
    // down from its place without --center.
    int dx = 0, dy = 0;
    // The size of the dial looked for (--big): each cell inside its frame
    // a block of k by k.
    int k = 1;
    // The clock is told it draws on the Linux console (TERM=linux), which
    // has no bright background nor a dark grey one: its big lamps are then
    // full blocks, as at the dial's own size, not blanks on their colour.
    bool linuxconsole = false;
    // Output read but not yet given to the emulator (what followed a frame
    // at which watchframes stopped).
    std::string pending;
    // Whether the cursor is shown, as the process last set it.
    bool cursorvisible = true;
    // The rows the emulator pushed off the top of its screen (scrolled, or
    // on a shrink), as text, the oldest first.
    std::vector<std::string> scrollback;
    // Once the process has ended: its wait status and resource use.
    bool ended = false;
    int status = 0;
    rusage use{};

    terminal(int rows = 25, int cols = 80);
    ~terminal();
    terminal(const terminal &) = delete;
    terminal &operator=(const terminal &) = delete;
};

// Milliseconds of the monotonic clock.
long long nowms();

// Starts argv[0] with the pseudo-terminal as its standard streams, and as
// its controlling terminal unless t.controlling says otherwise; env holds
// extra "NAME=value" settings.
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

// Takes the output left over from a frame watch, or what the process writes
// within ms, into buf; returns the number of bytes, 0 for none. When the
// process has ended, it returns 0 at once and records how it ended.
size_t takeoutput(terminal &t, int ms, char (&buf)[4096]);

// The same, taking at most most bytes, as a terminal that reads slowly does.
size_t takeoutput(terminal &t, int ms, char (&buf)[4096], size_t most);

// Waits for the process if it has ended, without blocking, and keeps how
// it ended; true once it has.
bool reaped(terminal &t);

// Changes the terminal's size, as a user resizing its window does.
void resize(terminal &t, int rows, int cols);

// Writes text to the terminal as another program on it does (the shell's
// prompt, a command's output), beside the process under test.
void writeasother(terminal &t, const std::string &text);

// Types bytes on the terminal's keyboard.
void typekeys(terminal &t, const std::string &bytes);

// Ends the process with a signal (none for 0) and waits for it; returns
// its resource use, and its wait status in *status.
rusage stop(terminal &t, int sig, int *status = nullptr);

// True when the process has ended within ms; its wait status then in *status.
bool endswithin(pid_t pid, int ms, int *status);

// A wait status as text: "exited with status 1", "ended by signal 9 (Killed)".
std::string waitstatus(int status);

// How the process ended, as waitstatus says, or "still running".
std::string howended(const terminal &t);

// CPU seconds, user and system, of a finished process's resource use.
double cpuseconds(const rusage &use);

// CPU seconds a running process has had so far, from the scheduler's
// accounting (to the nanosecond, unlike the tick counts of /proc/PID/stat).
double runseconds(pid_t pid);
