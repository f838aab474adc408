#include "terminal.h"

#include "console/codepage.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

long long nowms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// The cursor's visibility as the process sets it.
static int ontermprop(VTermProp prop, VTermValue *val, void *user) {
    if (prop == VTERM_PROP_CURSORVISIBLE)
        static_cast<terminal *>(user)->cursorvisible = val->boolean;
    return 1;
}

// A row pushed off the screen, kept as its text.
static int onpushline(int cols, const VTermScreenCell *cells, void *user) {
    std::string row;
    for (int x = 0; x < cols; ++x) {
        char out[4];
        uint32_t ch = cells[x].chars[0] ? cells[x].chars[0] : ' ';
        row.append(out, static_cast<size_t>(utf8(ch, out)));
    }
    static_cast<terminal *>(user)->scrollback.push_back(row);
    return 1;
}

static const VTermScreenCallbacks callbacks = {
    nullptr, nullptr, nullptr, ontermprop, nullptr, nullptr, onpushline, nullptr,
};

terminal::terminal(int r, int c) : rows(r), cols(c) {
    vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    // libvterm keeps this pointer and passes it to the callbacks as user, so the object must stay
    // at its address for as long as vt lives.
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_reset(screen, 1);
}

terminal::~terminal() {
    if (pid > 0)
        stop(*this, SIGKILL);
    if (master >= 0)
        close(master);
    vterm_free(vt);
}

void start(terminal &t, const std::vector<std::string> &argv, const std::vector<std::string> &env,
           bool echo) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(t.rows);
    ws.ws_col = static_cast<unsigned short>(t.cols);
    int slave = -1;
    if (openpty(&t.master, &slave, nullptr, nullptr, &ws) != 0) {
        ADD_FAILURE() << "openpty: " << std::strerror(errno);
        return;
    }
    pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        close(slave);
        return;
    }
    if (pid == 0) {
        // A session of its own, with the terminal as its controlling one
        // or with none (a terminal already open is not taken as one).
        close(t.master);
        setsid();
        if (t.controlling)
            ioctl(slave, TIOCSCTTY, 0);
        for (int fd = 0; fd <= 2; ++fd)
            dup2(slave, fd);
        if (slave > 2)
            close(slave);
        termios tio{};
        tcgetattr(STDIN_FILENO, &tio);
        if (!echo)
            tio.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &tio);
        if (t.nonblocking)
            fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
        // The clock draws its big lamps by the terminal TERM names: the
        // Linux console where the test says so, else a terminal such as
        // this emulator, whatever terminal the tests themselves run on.
        const char *term = getenv("TERM");
        if (t.linuxconsole)
            setenv("TERM", "linux", 1);
        else if (term && std::strncmp(term, "linux", 5) == 0)
            setenv("TERM", "xterm", 1);
        for (const auto &e : env)
            putenv(strdup(e.c_str()));
        std::vector<char *> args;
        for (const auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(slave);
    t.pid = pid;
    t.ended = false;
}

bool havefaketime() {
#ifdef FAKETIME_LIB
    return true;
#else
    return false;
#endif
}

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

bool reaped(terminal &t) {
    if (t.pid > 0 && wait4(t.pid, &t.status, WNOHANG, &t.use) == t.pid) {
        // Once waited for, the number may be given to another process, so it is forgotten here and
        // no later signal or wait can use it.
        t.pid = -1;
        t.ended = true;
    }
    return t.ended;
}

// Leaves out of the bytes read the asking for the alternate screen, and
// for leaving it, as a terminal without one does (libvterm would still
// save and restore the cursor with them); returns how many are left.
static size_t withoutaltscreen(char *buf, size_t n) {
    std::string bytes(buf, n);
    for (const char *asking : {"\x1b[?1049h", "\x1b[?1049l"})
        for (size_t at; (at = bytes.find(asking)) != std::string::npos;)
            bytes.erase(at, std::strlen(asking));
    return bytes.copy(buf, bytes.size());
}

size_t takeoutput(terminal &t, int ms, char (&buf)[4096]) {
    return takeoutput(t, ms, buf, sizeof buf);
}

size_t takeoutput(terminal &t, int ms, char (&buf)[4096], size_t most) {
    most = most < sizeof buf ? most : sizeof buf;
    if (!t.pending.empty()) {
        size_t n = t.pending.copy(buf, most);
        t.pending.erase(0, n);
        return n;
    }
    pollfd p{t.master, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0)
        return 0;
    ssize_t n = read(t.master, buf, most);
    if (n > 0 && t.noaltscreen)
        return withoutaltscreen(buf, static_cast<size_t>(n));
    if (n > 0)
        return static_cast<size_t>(n);
    if (n < 0 && errno == EINTR)
        return 0;
    // The other side has closed: the process has ended, or is ending. It
    // is waited for a little, at least once, so that reading a closed
    // terminal does not spin.
    int waited = 0;
    do
        usleep(10000);
    while (!reaped(t) && (waited += 10) < ms);
    return 0;
}

void resize(terminal &t, int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    // A changed size makes the kernel send SIGWINCH to the terminal's foreground process group.
    // The emulator gets the same size below, so both wrap and scroll alike.
    if (ioctl(t.master, TIOCSWINSZ, &ws) != 0)
        ADD_FAILURE() << "TIOCSWINSZ: " << std::strerror(errno);
    vterm_set_size(t.vt, rows, cols);
    t.rows = rows;
    t.cols = cols;
}

void writeasother(terminal &t, const std::string &text) {
    // O_NOCTTY keeps the test process from taking this terminal as its controlling one.
    int fd = open(ptsname(t.master), O_WRONLY | O_NOCTTY);
    if (fd < 0) {
        ADD_FAILURE() << "opening the terminal: " << std::strerror(errno);
        return;
    }
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        ADD_FAILURE() << "writing to the terminal: " << std::strerror(errno);
    close(fd);
}

void typekeys(terminal &t, const std::string &bytes) {
    // Bytes written to the master arrive as keyboard input, passing through the terminal's line
    // settings such as echo.
    if (write(t.master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        ADD_FAILURE() << "typing on the terminal: " << std::strerror(errno);
}

// With sig 0 nothing is sent and the call blocks until the process ends by itself. If it was
// already reaped, the status and usage stored then are returned.
rusage stop(terminal &t, int sig, int *status) {
    if (t.pid > 0) {
        if (sig)
            kill(t.pid, sig);
        if (wait4(t.pid, &t.status, 0, &t.use) == t.pid)
            t.ended = true;
        t.pid = -1;
    }
    if (status)
        *status = t.status;
    return t.use;
}

bool endswithin(pid_t pid, int ms, int *status) {
    // With ms at 100 it looks six times, at 0, 20 and so on up to 100. On false the process has
    // not been waited for, so the caller still has to.
    for (int waited = 0; waited <= ms; waited += 20) {
        if (waitpid(pid, status, WNOHANG) == pid)
            return true;
        usleep(20000);
    }
    return false;
}

std::string waitstatus(int status) {
    if (WIFEXITED(status))
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    return "wait status " + std::to_string(status);
}

std::string howended(const terminal &t) {
    return t.ended ? waitstatus(t.status) : "still running";
}

double cpuseconds(const rusage &use) {
    return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

double runseconds(pid_t pid) {
    long long ns = 0;
    // The first number in schedstat is the time spent on the CPU in nanoseconds. If the file
    // cannot be read, ns stays 0 and so does the result.
    std::ifstream("/proc/" + std::to_string(pid) + "/schedstat") >> ns;
    return static_cast<double>(ns) / 1e9;
}
