// The clock as a screensaver: in a pseudo-terminal whose emulator keeps an
// alternate screen, as terminal emulators do, each way it can end gives
// the screen and the terminal's modes back as found; Ctrl+Z and fg; and
// for real as tmux's lock command and GNU screen's blanker, set up with
// the README's lines.
#include "harness/golden.h"
#include "harness/shown.h"
#include "harness/tmux.h"
#include "harness/tools.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// A terminal that keeps the screen it showed behind the alternate one.
static void withaltscreen(terminal &t) {
    vterm_screen_enable_altscreen(t.screen, 1);
}

// Text on the screen before the clock, over where the dial goes too.
static void textbefore(terminal &t) {
    std::string row(80, 'x');
    feed(t, "\x1b[1;1H$ before the clock\x1b[8;1H" + row + "\x1b[14;30Hunder the dial" +
                "\x1b[24;1H$ ");
}

// The process a shell started: the clock, run by a wrapper script.
static pid_t childof(pid_t pid) {
    pid_t child = 0;
    std::ifstream("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children") >>
        child;
    return child;
}

// Reads the terminal until the file exists, up to ms; true once it does.
static bool pumpuntil(terminal &t, const std::string &file, int ms) {
    for (long long end = nowms() + ms; nowms() < end; pump(t, 10))
        if (exists(file))
            return true;
    return exists(file);
}

// The process's state letter in /proc (T when stopped).
static char stateof(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string pidfield, name;
    char state = '?';
    in >> pidfield >> name >> state;
    return state;
}

// Every way the clock can end, the centred screensaver on an 80x25
// terminal: while it runs the text that was on the screen is hidden and
// only the dial shows, of its time, and keys are neither echoed nor held
// for a line; afterwards the screen is as it was,
// cell for cell, the terminal's modes (stty -g: every field of termios)
// and its open file's flags are those found, and no key is left unread.
// A wrapper shell records the modes and flags before and after the clock, its exit status, and what
// the terminal still holds to be read.
TEST(Saver, EveryEndingGivesBackTheScreenAndTheModesAsFound) {
    const struct {
        const char *how;
        int sig;          // sent to the clock; 0 for the key or Ctrl+C typed
        const char *keys; // typed to end it
        int gap;          // milliseconds after which the rest of the key comes
        const char *rest;
        const char *redirect;
        int status;
        const char *message;
    } cases[] = {
        {"an arrow key", 0, "\x1b[A", 0, "", "", 0, ""},
        {"an arrow key in two writes 5 ms apart", 0, "\x1b", 5, "[A", "", 0, ""},
        {"an arrow key in two writes 30 ms apart", 0, "\x1b[", 30, "A", "", 0, ""},
        {"an arrow key in two writes 100 ms apart", 0, "\x1bO", 100, "A", "", 0, ""},
        {"F1 on the Linux console, 100 ms apart", 0, "\x1b[[", 100, "A", "", 0, ""},
        {"a letter of two bytes in two writes", 0, "\xc3", 100, "\xa9", "", 0, ""},
        {"a letter of four bytes in writes of three and one", 0, "\xf0\x9f\x98", 100, "\x80", "", 0,
         ""},
        {"a letter of four bytes, its last 300 ms after the rest", 0, "\xf0\x9f\x98", 300, "\x80",
         "", 0, ""},
        {"a lone Escape", 0, "\x1b", 0, "", "", 0, ""},
        {"an Escape, then a marked paste that pauses", 0, "\x1b\x1b[200~echo pasted", 400,
         " and more\r\x1b[201~", "", 0, ""},
        {"a letter", 0, "q", 0, "", "", 0, ""},
        {"a letter and another struck with it, 100 ms later", 0, "q", 100, "w", "", 0, ""},
        {"a letter and another struck with it, 150 ms later", 0, "q", 150, "w", "", 0, ""},
        {"Ctrl+S, a key like any other", 0, "\x13", 0, "", "", 0, ""},
        {"a paste longer than a read", 0,
         "qwertyuiopasdfghjklzxcvbnmqwertyuiopasdfghjklzxcvbnmqwertyuiopasdfghjklzxcvbnmqwertyu", 0,
         "", "", 0, ""},
        {"Ctrl+C", 0, "\x03", 0, "", "", 128 + SIGINT, ""},
        // A signal's ending, as every other signal's is checked below.
        {"SIGTERM", SIGTERM, "", 0, "", "", 128 + SIGTERM, ""},
        {"output to a file, refused", 0, "", 0, "", ">out", 2,
         "bcdclock: -s needs a terminal on standard input and output\n"},
    };
    // The terminal's open file with an owner and a signal of its own for
    // the input it announces (F_SETOWN 8, F_SETSIG 10; read back with 9
    // and 11), as another program may have left them: the clock gives
    // them back as found.
    const std::string setowner = "perl -e 'fcntl(STDIN, 8, $ARGV[0] + 0); fcntl(STDIN, 10, 12)' $$";
    const std::string owner = "perl -e 'printf \"owner %d, signal %d\\n\", fcntl(STDIN, 9, 0), "
                              "fcntl(STDIN, 11, 0)'";
    std::string dir = scratchfolder("endings");
    for (auto c : cases) {
        SCOPED_TRACE(c.how);
        for (const char *f : {"/before", "/after", "/status", "/left", "/err", "/done", "/out"})
            std::remove((dir + f).c_str());
        terminal t;
        withaltscreen(t);
        textbefore(t);
        snapshot before = snap(t), blank = snap(terminal());
        // The shell runs its trap on Ctrl+C only once the clock has ended,
        // and says how the clock ended where it is not seen.
        std::string script =
            "trap : INT; ulimit -c 0; cd '" + dir + "'; " + setowner +
            "; stty -g >before; grep flags /proc/$$/fdinfo/0 >>before; " + owner +
            " >>before; { \"$0\" \"$@\" 2>err " + c.redirect +
            "; } 2>/dev/null; echo $? >status; stty -g >after; grep flags /proc/$$/fdinfo/0 "
            ">>after; " +
            owner +
            " >>after; stty -icanon min 0 time 3; dd bs=64 count=1 2>/dev/null >left; : >done";
        start(t, {"sh", "-c", script, BCDCLOCK_EXE, "-sc"});
        t.dx = 10;
        t.dy = 3;
        bool drawn = !*c.redirect;
        if (drawn) {
            ASSERT_TRUE(nextframe(t, 5000));
            EXPECT_EQ(compareshown(t, readout(t), blank), "") << "beside the dial";
            ASSERT_TRUE(nextframe(t, 1500));
            // No echo of the key to come, no wait for a line, Ctrl+C a signal.
            termios modes{};
            ASSERT_EQ(tcgetattr(t.master, &modes), 0);
            EXPECT_EQ(modes.c_lflag & (ECHO | ICANON), 0u) << "the clock's modes";
            EXPECT_NE(modes.c_lflag & ISIG, 0u) << "the clock's modes";
        }
        pid_t clock = childof(t.pid);
        long long from = nowms();
        if (c.sig && clock > 0)
            kill(clock, c.sig);
        if (*c.keys)
            typekeys(t, c.keys);
        if (*c.rest) {
            usleep(static_cast<useconds_t>(c.gap) * 1000);
            typekeys(t, c.rest);
        }
        ASSERT_TRUE(pumpuntil(t, dir + "/status", 5000)) << "the clock did not end";
        long long took = nowms() - from;
        // At once, not at the next second: after the key's last byte, and
        // the pause of 200 ms that ends what is dropped with it; a lone
        // Escape half a second after it is pressed, the wait for the rest
        // of an escape sequence counting as that pause.
        if (*c.keys && !c.status && std::string(c.keys) == "\x1b") {
            EXPECT_LT(took, 650) << "ms for a lone Escape";
        } else if (*c.keys && !c.status) {
            EXPECT_LT(took, c.gap + 450) << "a key ends the clock at once, not at the next second";
        }
        EXPECT_EQ(contents(dir + "/out"), "") << "written to the file";
        ASSERT_TRUE(pumpuntil(t, dir + "/done", 5000));
        pump(t, 100);
        EXPECT_EQ(contents(dir + "/status"), std::to_string(c.status) + "\n");
        // The shell names the signal that ended the clock there too.
        std::string err = contents(dir + "/err");
        if (*c.message)
            EXPECT_EQ(err, c.message);
        else
            EXPECT_EQ(err.find("bcdclock"), std::string::npos) << err;
        EXPECT_EQ(contents(dir + "/after"), contents(dir + "/before"));
        EXPECT_EQ(contents(dir + "/left"), "") << "left unread";
        EXPECT_EQ(diffscreen(80, 25,
                             [&](int x, int y) {
                                 cell want = before[static_cast<size_t>((y - 1) * 80 + x - 1)];
                                 cell got = cellat(t, x, y);
                                 return got == want
                                            ? ""
                                            : "want " + describe(want) + ", got " + describe(got);
                             }),
                  "")
            << "the screen after the clock";
        stop(t, 0);
    }
    std::filesystem::remove_all(dir);
}

// Over about three seconds the clock redraws each second and costs
// next to no CPU: it waits, and spins on nothing.
static void expectidle(terminal &t) {
    double from = runseconds(t.pid);
    int frames = 0;
    for (int i = 0; i < 3; ++i)
        frames += nextframe(t, 1500);
    EXPECT_GE(frames, 2) << "the clock should redraw every second";
    EXPECT_LT(runseconds(t.pid) - from, 0.2) << "CPU seconds over about three seconds";
}

// Ctrl+Z under a shell with job control (set -m), which runs the clock in
// a process group of its own, as an interactive shell does, twice: while
// the clock is stopped, and after bg, the shell has its screen and its
// modes back (in the background the clock waits, stopped by the terminal);
// after fg the modes are the clock's again (no echo, no line) and the
// whole dial is drawn on its own screen; a key then ends it with the
// modes as first found.
TEST(Saver, CtrlZGivesTheShellItsScreenAndFgTakesItAgain) {
    std::string dir = scratchfolder("stop");
    terminal t;
    withaltscreen(t);
    textbefore(t);
    snapshot before = snap(t), blank = snap(terminal());
    std::string script =
        "set -m; exec 2>/dev/null; cd '" + dir +
        "'; w() { until [ -e $1 ]; do sleep 0.02; done; }; stty -g >before; \"$0\" \"$@\"; "
        "stty -g >stopped; w go1; bg >/dev/null; sleep 1; stty -g >background; w go2; "
        "fg >/dev/null; stty -g >stopped2; w go3; fg >/dev/null; stty -g >after; : >done";
    start(t, {"sh", "-c", script, BCDCLOCK_EXE, "--screensaver", "--center"});
    t.dx = 10;
    t.dy = 3;
    ASSERT_TRUE(nextframe(t, 5000));
    pid_t clock = childof(t.pid);
    typekeys(t, "\x1a");
    ASSERT_TRUE(pumpuntil(t, dir + "/stopped", 3000)) << "the clock did not stop";
    pump(t, 100);
    EXPECT_EQ(stateof(clock), 'T');
    EXPECT_EQ(contents(dir + "/stopped"), contents(dir + "/before"));
    EXPECT_EQ(snap(t), before) << "the shell's screen while the clock is stopped";

    std::ofstream(dir + "/go1"); // the shell goes on: bg
    ASSERT_TRUE(pumpuntil(t, dir + "/background", 4000)) << "bg did not return";
    pump(t, 100);
    EXPECT_EQ(stateof(clock), 'T') << "the clock in the background waits for fg";
    EXPECT_EQ(contents(dir + "/background"), contents(dir + "/before"));
    EXPECT_EQ(snap(t), before) << "the shell's screen while the clock is in the background";

    for (const char *go : {"/go2", "/go3"}) {
        SCOPED_TRACE(go);
        std::ofstream(dir + go); // the shell goes on: fg
        ASSERT_TRUE(nextframe(t, 3000)) << "no frame after fg";
        EXPECT_EQ(compareshown(t, readout(t), blank), "") << "the whole dial after fg";
        termios modes{};
        ASSERT_EQ(tcgetattr(t.master, &modes), 0);
        EXPECT_EQ(modes.c_lflag & (ECHO | ICANON), 0u) << "the clock's modes after fg";
        EXPECT_NE(modes.c_lflag & ISIG, 0u);
        if (exists(dir + "/stopped2"))
            break;
        typekeys(t, "\x1a");
        ASSERT_TRUE(pumpuntil(t, dir + "/stopped2", 3000)) << "the clock did not stop again";
        pump(t, 100);
        EXPECT_EQ(contents(dir + "/stopped2"), contents(dir + "/before"));
        EXPECT_EQ(snap(t), before) << "the shell's screen while the clock is stopped again";
    }
    typekeys(t, "q");
    ASSERT_TRUE(pumpuntil(t, dir + "/done", 3000)) << "the key did not end the clock";
    EXPECT_EQ(contents(dir + "/after"), contents(dir + "/before"));
    stop(t, 0);
    std::filesystem::remove_all(dir);
}

// Ctrl+Z while the terminal holds a frame's write (a big dial's whole
// frame, larger than the terminal takes before it is read): the stop cuts
// the frame and its rest is dropped, so it never lands on the shell's
// screen, while the clock is stopped or after fg.
TEST(Saver, AStopDuringAHeldFrameWaitsForItsEnd) {
    std::string dir = scratchfolder("heldstop");
    terminal t(70, 240);
    withaltscreen(t);
    textbefore(t);
    snapshot before = snap(t);
    std::string script = "set -m; exec 2>/dev/null; cd '" + dir +
                         "'; \"$0\" \"$@\"; : >stopped; until [ -e go ]; do sleep 0.02; done; "
                         "fg >/dev/null; : >done";
    start(t, {"sh", "-c", script, BCDCLOCK_EXE, "--screensaver", "--big"});
    usleep(500000); // the whole frame is held: nothing is read
    typekeys(t, "\x1a");
    ASSERT_TRUE(pumpuntil(t, dir + "/stopped", 5000)) << "the clock did not stop";
    pump(t, 200);
    EXPECT_EQ(snap(t), before) << "the shell's screen while the clock is stopped";
    std::ofstream(dir + "/go");
    pump(t, 1500);
    typekeys(t, "q");
    ASSERT_TRUE(pumpuntil(t, dir + "/done", 5000)) << "the key did not end the clock";
    pump(t, 200);
    EXPECT_EQ(snap(t), before) << "the shell's screen after the clock";
    stop(t, 0);
    std::filesystem::remove_all(dir);
}

// kill %1 from bash with job control, as shell users end a job (its
// messages on the terminal, where bash keeps its job control): the
// screensaver started in the background, killed at several points of its
// start, takes nothing from the terminal, so the shell's modes stay as
// they were every time, and it writes nothing; stopped with Ctrl+Z and
// killed, it ends at once (bash sends SIGTERM, then SIGCONT), not at the
// next fg, and the shell has its modes. bash reaps its jobs as it likes,
// so the clock's end is seen in its process, not in an exit status.
TEST(Saver, KilledAsAShellJobItLeavesTheShellItsTerminal) {
    std::string dir = scratchfolder("jobs");
    terminal t;
    std::string script =
        "set -m; cd '" + dir +
        "'; stty -g >before; for d in 0 0 0.01 0.05 0.1 0.3 0.6 1; do \"$0\" \"$@\" & "
        "sleep $d; kill %1; wait; stty -g >>background; done; : >killed; "
        "until [ -e go ]; do sleep 0.02; done; \"$0\" \"$@\"; stty -g >stopped; p=$(jobs -p %1); "
        "kill %1; "
        "for i in $(seq 300); do kill -0 $p 2>/dev/null && sleep 0.01; done; "
        "stty -g >after; "
        ": >done";
    start(t, {"bash", "-c", script, BCDCLOCK_EXE, "--screensaver", "--center"});
    std::string written;
    for (long long end = nowms() + 15000; nowms() < end && !exists(dir + "/killed");) {
        char buf[4096];
        written.append(buf, takeoutput(t, 10, buf));
    }
    ASSERT_TRUE(exists(dir + "/killed")) << "a clock in the background lived on";
    EXPECT_EQ(written.find('\x1b'), std::string::npos) << "written from the background:\n"
                                                       << written;
    std::string modes = contents(dir + "/before");
    std::string eight;
    for (int i = 0; i < 8; ++i)
        eight += modes;
    EXPECT_EQ(contents(dir + "/background"), eight) << "the shell's modes after each kill";

    std::ofstream(dir + "/go");
    t.dx = 10;
    t.dy = 3;
    ASSERT_TRUE(nextframe(t, 5000)) << "the clock in the foreground";
    pid_t clock = childof(t.pid);
    typekeys(t, "\x1a");
    ASSERT_TRUE(pumpuntil(t, dir + "/done", 6000)) << "the stopped clock was not ended";
    char state = stateof(clock);
    EXPECT_TRUE(state == '?' || state == 'Z') << "the killed clock's state " << state;
    EXPECT_EQ(contents(dir + "/stopped"), modes);
    EXPECT_EQ(contents(dir + "/after"), modes);
    stop(t, 0);
    std::filesystem::remove_all(dir);
}

// Standard input gone while the output still works (its terminal hung up,
// the screen another one): the screensaver waits only for the time then,
// drawing each second at no more cost than before, and still ends on a
// signal with its screen given back.
TEST(Saver, InputGoneWhileOutputWorksCostsNoCore) {
    int keyboard = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(keyboard, 0);
    fcntl(keyboard, F_SETFD, FD_CLOEXEC); // the clock must not hold it open
    ASSERT_EQ(grantpt(keyboard), 0);
    ASSERT_EQ(unlockpt(keyboard), 0);
    std::string keys = ptsname(keyboard);
    terminal t;
    withaltscreen(t);
    textbefore(t);
    snapshot before = snap(t);
    start(t, {"sh", "-c", "exec \"$0\" --screensaver <" + keys, BCDCLOCK_EXE});
    ASSERT_TRUE(nextframe(t, 5000));
    close(keyboard); // the keyboard's terminal hangs up
    ASSERT_TRUE(nextframe(t, 1500));
    expectidle(t);
    kill(t.pid, SIGTERM);
    pump(t, 500);
    EXPECT_EQ(snap(t), before) << "the screen after the clock";
    int status = 0;
    stop(t, 0, &status);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << waitstatus(status);
}

// Settings that find the built clock on the PATH, as an installed one is.
static std::vector<std::string> pathwithclock(std::vector<std::string> extra) {
    std::string bin = std::filesystem::path(BCDCLOCK_EXE).parent_path().string();
    extra.push_back("PATH=" + bin + ":" + std::getenv("PATH"));
    extra.push_back("TERM=xterm-256color");
    return extra;
}

// Reads the terminal until a row starts with the text, up to ms.
static bool showsrow(terminal &t, int row, const std::string &text, int ms) {
    for (long long end = nowms() + ms; nowms() < end; pump(t, 20))
        if (textat(t, 1, row, static_cast<int>(text.size())) == text)
            return true;
    return false;
}

// Runs a shell command when the test ends, however it ends: a
// multiplexer's server outlives its client, and is told to quit, and its
// files are removed.
struct atend {
    std::string command;
    ~atend() {
        output(command);
    }
};

// How the screen differs from a snapshot of the shell's screen, where the
// dial stood: the shell's screen after a multiplexer has ended, which
// writes its last words at the top or on the prompt's row (24) and below.
static std::string shelldiff(const terminal &t, const snapshot &shell) {
    return diffscreen(80, 25, [&](int x, int y) -> std::string {
        cell want = shell[static_cast<size_t>((y - 1) * 80 + x - 1)], got = cellat(t, x, y);
        if (y == 1 || y >= 24 || got == want)
            return "";
        return "want " + describe(want) + ", got " + describe(got);
    });
}

// A multiplexer's window, showing its text on the first row, blanked by
// the command, which runs the clock over it, centred: the dial of its time
// on a blank screen; a key typed there ends the clock, and the window is
// shown again as it was, without the key.
static void blankandgiveback(terminal &t, const std::string &command, const std::string &window,
                             const std::string &text) {
    pump(t, 500);
    snapshot before = snap(t);
    snapshot blank = snap(terminal());
    output(command);
    t.dx = 10;
    t.dy = 3;
    ASSERT_TRUE(nextframe(t, 5000)) << "no dial over the " << window;
    ASSERT_TRUE(nextframe(t, 1500));
    EXPECT_EQ(compareshown(t, readout(t), blank), "");
    typekeys(t, "k");
    EXPECT_TRUE(showsrow(t, 1, text, 3000)) << "the " << window << " did not come back";
    pump(t, 500);
    EXPECT_EQ(snap(t), before) << "the " << window << " after the clock";
}

// tmux with the README's ~/.tmux.conf lines: lock-session runs the clock
// in the client's terminal, centred; a key typed there ends it, and the
// client shows its pane again as it was, without the key. The shell's
// screen behind tmux has none of the dial on it once tmux has ended.
TEST(Saver, LocksATmuxClientAndAKeyGivesThePaneBack) {
    NEED(have("tmux"), "needs tmux (scripts/deps installs it)");
    std::string conf = scratch("tmux.conf"), socket = "bcdclock-saver-" + std::to_string(getpid());
    std::string lines = readmeblock(contents(SOURCE_DIR "/README.md"), "~/.tmux.conf");
    ASSERT_NE(lines.find("set -g lock-command \"bcdclock --screensaver --center\"\n"),
              std::string::npos)
        << lines;
    std::ofstream(conf) << lines;
    std::string tmux = "tmux -L " + socket + " ";
    atend quit{tmux + "kill-server; rm -f '" + conf + "' '" + tmuxsocket(socket) + "'"};
    terminal t;
    withaltscreen(t);
    textbefore(t);
    snapshot shell = snap(t);
    start(t, {"tmux", "-L", socket, "-f", conf, "new-session", "printf 'pane text\\n'; exec cat"},
          pathwithclock({}));
    ASSERT_TRUE(showsrow(t, 1, "pane text", 10000)) << "no tmux client";
    output(tmux + "set -g status off");
    ASSERT_NO_FATAL_FAILURE(blankandgiveback(t, tmux + "lock-session", "pane", "pane text"));
    EXPECT_EQ(output(tmux + "display-message -p '#{client_flags}'").find("locked"),
              std::string::npos);
    output(tmux + "kill-server");
    stop(t, 0);
    pump(t, 200);
    EXPECT_EQ(shelldiff(t, shell), "") << "the shell's screen after tmux";
}

// GNU screen with the README's ~/.screenrc lines: blanker runs the clock
// over the window, centred; a key gives the window back as it was,
// without the key, and the shell's screen behind screen has none of the
// dial on it once screen has ended. (The test's screenrc also turns the start-up message
// off, which would wait for a key of its own.)
TEST(Saver, BlanksAGnuScreenWindowAndAKeyGivesItBack) {
    NEED(have("screen"), "needs GNU screen (scripts/deps installs it)");
    std::string rc = scratch("screenrc"), dir = scratch("screendir"),
                name = "bcdclock-saver-" + std::to_string(getpid());
    std::string lines = readmeblock(contents(SOURCE_DIR "/README.md"), "~/.screenrc");
    ASSERT_NE(lines.find("blankerprg bcdclock --screensaver --center\n"), std::string::npos)
        << lines;
    std::ofstream(rc) << lines << "startup_message off\n";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    chmod(dir.c_str(), 0700);
    std::string screen = "SCREENDIR='" + dir + "' screen -S " + name + " ";
    atend quit{screen + "-X quit; rm -rf '" + rc + "' '" + dir + "'"};
    terminal t;
    withaltscreen(t);
    textbefore(t);
    snapshot shell = snap(t);
    start(t, {"screen", "-c", rc, "-S", name, "sh", "-c", "printf 'window text\\n'; exec cat"},
          pathwithclock({"SCREENDIR=" + dir}));
    ASSERT_TRUE(showsrow(t, 1, "window text", 10000)) << "no screen window";
    ASSERT_NO_FATAL_FAILURE(blankandgiveback(t, screen + "-X blanker", "window", "window text"));
    output(screen + "-X quit");
    stop(t, 0);
    pump(t, 200);
    EXPECT_EQ(shelldiff(t, shell), "") << "the shell's screen after screen";
}

// Every signal whose default ends a process, sent to a centred
// screensaver and to a centred clock, each in a terminal of its own, all
// at once: each ends the clock by that signal, with the terminal's modes
// as a terminal's are before any program (the harness sets none), and the
// shell's screen given back cell for cell (the centred clock's too: it
// draws on the alternate screen), the cursor shown where the shell left
// it. The signals are signal(7)'s, the real-time ones among them.
TEST(Saver, EverySignalThatEndsTheClockGivesTheTerminalBackFirst) {
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                                SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,  SIGIO,   SIGPWR};
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        signals.push_back(sig);
    rlimit nocore{0, 0};
    setrlimit(RLIMIT_CORE, &nocore);
    termios fresh{};
    {
        terminal t;
        start(t, {"true"});
        stop(t, 0);
        ASSERT_EQ(tcgetattr(t.master, &fresh), 0);
    }
    const char *modes[] = {"-sc", "-c"};
    std::vector<std::unique_ptr<terminal>> clocks;
    for (int sig : signals)
        for (const char *mode : modes) {
            clocks.push_back(std::make_unique<terminal>());
            terminal &t = *clocks.back();
            withaltscreen(t);
            textbefore(t);
            t.dx = 10;
            t.dy = 3;
            start(t, {BCDCLOCK_EXE, mode});
            (void)sig;
        }
    snapshot before = snap(*clocks[0]);
    for (auto &t : clocks)
        ASSERT_TRUE(nextframe(*t, 10000));
    for (size_t i = 0; i < clocks.size(); ++i)
        kill(clocks[i]->pid, signals[i / 2]);
    for (size_t i = 0; i < clocks.size(); ++i) {
        terminal &t = *clocks[i];
        int sig = signals[i / 2];
        SCOPED_TRACE(std::string(strsignal(sig)) + " (" + std::to_string(sig) + ") to " +
                     modes[i % 2]);
        for (long long end = nowms() + 5000; !reaped(t) && nowms() < end;)
            pump(t, 20);
        pump(t, 50);
        ASSERT_TRUE(t.ended) << "the clock did not end";
        EXPECT_TRUE(WIFSIGNALED(t.status) && WTERMSIG(t.status) == sig) << waitstatus(t.status);
        termios now{};
        ASSERT_EQ(tcgetattr(t.master, &now), 0);
        EXPECT_EQ(now.c_lflag, fresh.c_lflag) << "local modes";
        EXPECT_EQ(now.c_iflag, fresh.c_iflag) << "input modes";
        EXPECT_EQ(snap(t), before) << "the screen after the clock";
        int x, y;
        cursorat(t, &x, &y);
        EXPECT_EQ(x * 100 + y, 3 * 100 + 24) << "the cursor after the shell's prompt";
        EXPECT_TRUE(t.cursorvisible) << "the cursor is shown again";
    }
}

// A key typed before the screensaver has taken the terminal, while the
// shell still ran: it is there to be read once the clock looks, and ends
// the clock at once, though no signal announced it.
TEST(Saver, AKeyTypedBeforeItStartsEndsItAtOnce) {
    std::string dir = scratchfolder("typedbefore");
    terminal t;
    std::string script = "cd '" + dir + "'; sleep 0.5; \"$0\" \"$@\"; echo $? >status";
    start(t, {"sh", "-c", script, BCDCLOCK_EXE, "--screensaver"}, {}, false);
    usleep(100000);
    typekeys(t, "q");
    bool ended = pumpuntil(t, dir + "/status", 2000);
    EXPECT_TRUE(ended) << "the key typed before did not end it";
    EXPECT_EQ(contents(dir + "/status"), "0\n");
    if (!ended)
        kill(childof(t.pid), SIGKILL);
    stop(t, 0);
    std::filesystem::remove_all(dir);
}

// A terminal that sends a long paste in pieces, each only once the
// program has written (as mlterm does): the key and the paste's first
// piece end the screensaver, and the next piece, sent as soon as the
// shell's screen is back, is dropped too.
TEST(Saver, APasteWhosePiecesWaitForOutputIsDroppedWhole) {
    std::string dir = scratchfolder("pieces");
    terminal t;
    withaltscreen(t);
    std::string script = "cd '" + dir +
                         "'; \"$0\" \"$@\"; echo $? >status; stty -icanon min 0 time 5; "
                         "cat >left; : >done";
    start(t, {"sh", "-c", script, BCDCLOCK_EXE, "--screensaver"});
    ASSERT_TRUE(nextframe(t, 5000));
    typekeys(t, "echo first piece\r");
    std::string out;
    char buf[4096];
    for (long long end = nowms() + 3000;
         out.find("\x1b[?1049l") == std::string::npos && nowms() < end;)
        out.append(buf, takeoutput(t, 20, buf));
    ASSERT_NE(out.find("\x1b[?1049l"), std::string::npos) << "the screen was not given back";
    typekeys(t, "echo second piece\r");
    ASSERT_TRUE(pumpuntil(t, dir + "/done", 5000)) << "the clock did not end";
    EXPECT_EQ(contents(dir + "/status"), "0\n");
    EXPECT_EQ(contents(dir + "/left"), "") << "left for the shell";
    stop(t, 0);
    std::filesystem::remove_all(dir);
}

// What follows the key that ends the screensaver: keys that go on coming
// 100 ms apart, with the terminal resized among them (its signal cuts the
// wait short), are all dropped, none left for the shell; a key held down
// (repeating every 35 ms) ends it within two seconds and a little all the
// same, as on Windows, the shell getting the repeats after that.
TEST(Saver, WhatFollowsTheKeyIsDroppedThroughAResizeForTwoSecondsAtMost) {
    const struct {
        const char *what;
        int every, fors;     // a key every so many ms, for so many ms after the first
        bool resized, ended; // resized 350 ms in; ended while the keys still come
    } cases[] = {{"keys 100 ms apart, resized among them", 100, 1200, true, false},
                 {"a key held down", 35, 4000, false, true}};
    std::string dir = scratch("dropped");
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        terminal t;
        std::string script = "cd '" + dir +
                             "'; \"$0\" \"$@\"; echo $? >status; stty -icanon min 0 time 5; "
                             "cat >left; : >done";
        start(t, {"sh", "-c", script, BCDCLOCK_EXE, "--screensaver"});
        ASSERT_TRUE(nextframe(t, 5000));
        long long from = nowms(), ended = -1;
        bool resized = false;
        for (long long at = from; at - from <= c.fors; at += c.every) {
            while (nowms() < at)
                pump(t, static_cast<int>(at - nowms()));
            typekeys(t, "q");
            if (c.resized && !resized && at - from >= 350) {
                resize(t, 30, 100);
                kill(childof(t.pid), SIGWINCH); // as a shell's job hears it
                resized = true;
            }
            if (ended < 0 && exists(dir + "/status"))
                ended = nowms() - from;
        }
        ASSERT_TRUE(pumpuntil(t, dir + "/done", 5000)) << "the clock did not end";
        EXPECT_EQ(contents(dir + "/status"), "0\n");
        if (c.ended) {
            EXPECT_TRUE(ended >= 1800 && ended < 2600) << "ended " << ended << " ms after the key";
        } else {
            EXPECT_EQ(ended, -1) << "ended while the keys still came";
            EXPECT_EQ(contents(dir + "/left"), "") << "left for the shell";
        }
        stop(t, 0);
    }
    std::filesystem::remove_all(dir);
}

// A paste of 250 kB into the screensaver, marked as terminals mark one
// (bracketed paste), and the same unmarked, as from a terminal that marks
// none: the first bytes end it, and none of the rest is left for the
// shell, which reads whatever is left for half a second after the clock.
TEST(Saver, APasteEndsItAndIsDroppedWhole) {
    std::string lines;
    for (int i = 0; lines.size() < 250000; ++i)
        lines += "echo pasted line " + std::to_string(i) + "\n";
    const struct {
        const char *how;
        std::string paste;
    } cases[] = {
        {"marked", "\x1b[200~" + lines + "\x1b[201~"},
        {"unmarked", lines},
    };
    std::string dir = scratch("paste");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        terminal t;
        withaltscreen(t);
        std::string script = "cd '" + dir +
                             "'; \"$0\" \"$@\"; echo $? >status; stty -icanon min 0 time 5; "
                             "cat >left; : >done";
        start(t, {"sh", "-c", script, BCDCLOCK_EXE, "--screensaver"});
        ASSERT_TRUE(nextframe(t, 5000));
        // Written a piece at a time, the screen read meanwhile, so that a
        // clock that stops reading cannot hold the test.
        fcntl(t.master, F_SETFL, fcntl(t.master, F_GETFL) | O_NONBLOCK);
        size_t sent = 0;
        for (long long end = nowms() + 20000; sent < c.paste.size() && nowms() < end;) {
            ssize_t n = write(t.master, c.paste.data() + sent, c.paste.size() - sent);
            if (n > 0)
                sent += static_cast<size_t>(n);
            else
                pump(t, 5);
        }
        EXPECT_EQ(sent, c.paste.size()) << "the paste was not taken within 20 s";
        ASSERT_TRUE(pumpuntil(t, dir + "/done", 10000)) << "the clock did not end";
        EXPECT_EQ(contents(dir + "/status"), "0\n");
        std::string left = contents(dir + "/left");
        EXPECT_EQ(left.size(), 0u)
            << "bytes of the paste left for the shell, from: " << left.substr(0, 80);
        stop(t, 0);
    }
    std::filesystem::remove_all(dir);
}

// A stop the clock cannot see (kill -STOP) under a shell with job
// control, after which the shell puts its own modes back, as an
// interactive bash does: fg has the screensaver take the terminal again, its modes and its
// own screen with the whole dial; bg has it give the shell its screen
// and its open file's flags back and draw nothing over it, stopped until
// the next fg; a key then
// ends it with the modes as first found.
TEST(Saver, AfterKillStopFgTakesTheTerminalAgainAndBgGivesItBack) {
    std::string dir = scratchfolder("sigstop");
    terminal t;
    withaltscreen(t);
    textbefore(t);
    snapshot before = snap(t), blank = snap(terminal());
    std::string script = "set -m; exec 2>/dev/null; cd '" + dir +
                         "'; w() { until [ -e $1 ]; do sleep 0.02; done; }; stty -g >before; "
                         "grep flags /proc/$$/fdinfo/0 >flags; \"$0\" \"$@\"; "
                         "stty \"$(cat before)\"; : >stopped; w go1; fg >/dev/null; "
                         "stty \"$(cat before)\"; : >stopped2; w go2; bg >/dev/null; sleep 0.3; "
                         "grep flags /proc/$$/fdinfo/0 >bgflags; : >background; w go3; "
                         "fg >/dev/null; stty -g >after; : >done";
    start(t, {"sh", "-c", script, BCDCLOCK_EXE, "--screensaver", "--center"});
    t.dx = 10;
    t.dy = 3;
    ASSERT_TRUE(nextframe(t, 5000));
    pid_t clock = childof(t.pid);
    auto ownmodes = [&] {
        termios modes{};
        EXPECT_EQ(tcgetattr(t.master, &modes), 0);
        return (modes.c_lflag & (ECHO | ICANON)) == 0;
    };
    kill(clock, SIGSTOP);
    ASSERT_TRUE(pumpuntil(t, dir + "/stopped", 3000)) << "the clock did not stop";
    std::ofstream(dir + "/go1"); // fg
    ASSERT_TRUE(nextframe(t, 3000)) << "no frame after fg";
    EXPECT_EQ(compareshown(t, readout(t), blank), "") << "the whole dial after fg";
    EXPECT_TRUE(ownmodes()) << "the clock's modes after fg";
    kill(clock, SIGSTOP);
    ASSERT_TRUE(pumpuntil(t, dir + "/stopped2", 3000)) << "the clock did not stop again";
    std::ofstream(dir + "/go2"); // bg
    ASSERT_TRUE(pumpuntil(t, dir + "/background", 3000));
    pump(t, 1500);
    EXPECT_EQ(snap(t), before) << "the shell's screen with the clock in the background";
    EXPECT_EQ(stateof(clock), 'T') << "the clock in the background waits for fg";
    EXPECT_EQ(contents(dir + "/bgflags"), contents(dir + "/flags"))
        << "the terminal's open file (O_ASYNC is 020000) with the clock in the background";
    std::ofstream(dir + "/go3"); // fg
    ASSERT_TRUE(nextframe(t, 3000)) << "no frame after the second fg";
    EXPECT_EQ(compareshown(t, readout(t), blank), "") << "the whole dial after fg";
    EXPECT_TRUE(ownmodes()) << "the clock's modes after the second fg";
    typekeys(t, "q");
    ASSERT_TRUE(pumpuntil(t, dir + "/done", 3000)) << "the key did not end the clock";
    EXPECT_EQ(contents(dir + "/after"), contents(dir + "/before"));
    stop(t, 0);
    std::filesystem::remove_all(dir);
}

// Types bytes in pieces of at most `piece` while reading what the clock
// draws, so that neither side waits on the other, as a terminal pasting
// does; stops once the clock has ended.
static void typewhilereading(terminal &t, const std::string &bytes, size_t piece) {
    int flags = fcntl(t.master, F_GETFL);
    fcntl(t.master, F_SETFL, flags | O_NONBLOCK);
    for (size_t at = 0; at < bytes.size() && !reaped(t);) {
        ssize_t put = write(t.master, bytes.data() + at, std::min(piece, bytes.size() - at));
        at += put > 0 ? static_cast<size_t>(put) : 0;
        pump(t, put > 0 ? 0 : 5);
    }
    fcntl(t.master, F_SETFL, flags);
}

// True once the clock has ended within ms, reading what it writes meanwhile.
static bool endsreading(terminal &t, int ms) {
    for (long long end = nowms() + ms; nowms() < end && !reaped(t);)
        pump(t, 10);
    return reaped(t);
}

// Reads the clock's raw output for ms, at most `rate` bytes a second (a
// slow link), onto out; stops early once out holds `until` (when not
// empty) after `from`.
static void readslowly(terminal &t, std::string *out, int ms, int rate,
                       const std::string &until = "", size_t from = 0) {
    char buf[4096];
    for (long long end = nowms() + ms; nowms() < end;) {
        if (!until.empty() && out->find(until, from) != std::string::npos)
            return;
        size_t n = takeoutput(t, 10, buf);
        out->append(buf, n);
        usleep(static_cast<useconds_t>(n * 1000000 / static_cast<size_t>(rate)));
    }
}

const char *const placedmodes[] = {nullptr, "--center", "--wander", "--big"};

// A paste of 5 kB to 125 kB with Ctrl+C as its last byte, written in 4 kB
// pieces as terminals paste, in every mode: the clock reads what is typed
// as it comes, so that the terminal reaches the Ctrl+C and ends it within
// a second, by SIGINT.
TEST(Ending, CtrlCLastInAPasteOfAnySizeEndsTheClock) {
    const size_t sizes[] = {5300, 8500, 22000, 70000, 125000};
    for (const char *mode : placedmodes) {
        for (size_t size : sizes) {
            SCOPED_TRACE(std::string(mode ? mode : "in its corner") + ", " + std::to_string(size) +
                         " bytes");
            terminal t;
            std::vector<std::string> argv = {BCDCLOCK_EXE};
            if (mode)
                argv.push_back(mode);
            start(t, argv);
            ASSERT_TRUE(nextframe(t, 5000));
            std::string paste;
            while (paste.size() < size - 1)
                paste += "a pasted line " + std::to_string(paste.size()) + " of text\n";
            paste.resize(size - 1);
            typewhilereading(t, paste + "\x03", 4096);
            bool ended = endsreading(t, 1000);
            EXPECT_TRUE(ended) << "still running a second after the paste";
            if (!ended) {
                stop(t, SIGKILL);
                continue;
            }
            EXPECT_TRUE(WIFSIGNALED(t.status) && WTERMSIG(t.status) == SIGINT)
                << waitstatus(t.status);
        }
    }
}

// Output stopped with Ctrl+S, then a kill from outside, in every mode: the
// clock ends within a second, and its giving back reaches the terminal
// (its output started again), so that after Ctrl+Q the shell's screen is
// back cell for cell with its cursor shown, or for the corner clock the
// cursor shown at the start of the line below the dial.
TEST(Ending, AKillWhileOutputIsStoppedGivesTheShellItsScreenBack) {
    for (const char *mode : placedmodes) {
        SCOPED_TRACE(mode ? mode : "in its corner");
        terminal t;
        withaltscreen(t);
        textbefore(t);
        snapshot before = snap(t);
        std::vector<std::string> argv = {BCDCLOCK_EXE};
        if (mode)
            argv.push_back(mode);
        start(t, argv);
        ASSERT_TRUE(nextframe(t, 5000));
        typekeys(t, "\x13");
        pump(t, 1200); // the next frame held
        kill(t.pid, SIGTERM);
        bool ended = endsreading(t, 1000);
        EXPECT_TRUE(ended) << "still running a second after SIGTERM";
        if (!ended)
            stop(t, SIGKILL);
        typekeys(t, "\x11");
        pump(t, 300);
        EXPECT_TRUE(t.cursorvisible) << "the cursor after the clock";
        int x, y;
        cursorat(t, &x, &y);
        if (mode)
            EXPECT_EQ(snap(t), before) << "the shell's screen after the clock";
        else
            EXPECT_EQ(x * 100 + y, 100 + cursoraftery + 1) << "the cursor at " << x << "," << y;
    }
}

// The clock with its output to a pipe, and a reader reading the terminal
// as a pager does: every line typed reaches the reader, and the
// terminal's modes are never touched.
TEST(Ending, WithItsOutputToAPipeTheTerminalIsLeftAlone) {
    std::string dir = scratchfolder("pipe");
    terminal t;
    std::string script = "cd '" + dir +
                         "'; stty -g >before; sh -c 'echo $$ >pid; exec \"$0\" --center' \"$0\" | "
                         "{ for i in 1 2 3; do IFS= read -r l </dev/tty; echo \"$l\" >>lines; "
                         "done; : >read; cat >/dev/null; }; stty -g >after; : >done";
    start(t, {"sh", "-c", script, BCDCLOCK_EXE});
    ASSERT_TRUE(pumpuntil(t, dir + "/pid", 3000));
    pump(t, 500);
    termios modes{};
    ASSERT_EQ(tcgetattr(t.master, &modes), 0);
    EXPECT_EQ(modes.c_lflag & (ECHO | ICANON), tcflag_t(ECHO | ICANON))
        << "the terminal's modes while the clock runs";
    for (const char *line : {"one\r", "two\r", "three\r"}) {
        typekeys(t, line);
        pump(t, 200);
    }
    EXPECT_TRUE(pumpuntil(t, dir + "/read", 3000)) << "the reader did not get three lines";
    EXPECT_EQ(contents(dir + "/lines"), "one\ntwo\nthree\n");
    kill(std::stoi(contents(dir + "/pid")), SIGTERM);
    EXPECT_TRUE(pumpuntil(t, dir + "/done", 3000));
    EXPECT_EQ(contents(dir + "/after"), contents(dir + "/before"));
    stop(t, SIGKILL);
    std::filesystem::remove_all(dir);
}

// Ctrl+Z (SIGTSTP from the shell's job control) during a frame of the big
// dial at 400x160 on a link of some 100 kB/s: nothing of that frame
// reaches the terminal between the clock's giving back and its taking
// again after fg; the rest of the frame is dropped, not sent later.
TEST(Ending, AStopOnASlowLinkSendsNoFrameToTheShellsScreen) {
    std::string dir = scratchfolder("slowstop");
    terminal t(160, 400);
    std::string script = "set -m; exec 2>/dev/null; cd '" + dir +
                         "'; w() { until [ -e $1 ]; do sleep 0.02; done; }; \"$0\" --big; "
                         ": >stopped; w go; fg >/dev/null";
    start(t, {"sh", "-c", script, BCDCLOCK_EXE});
    std::string out;
    for (long long end = nowms() + 5000; out.size() < 16384 && nowms() < end;)
        readslowly(t, &out, 10, 100000);
    ASSERT_GE(out.size(), 16384u) << "the first frame did not begin";
    kill(childof(t.pid), SIGTSTP);
    for (long long end = nowms() + 5000; !exists(dir + "/stopped") && nowms() < end;)
        readslowly(t, &out, 10, 100000);
    ASSERT_TRUE(exists(dir + "/stopped")) << "the clock did not stop";
    readslowly(t, &out, 1500, 100000);
    size_t given = out.find("\x1b[?1049l");
    ASSERT_NE(given, std::string::npos) << "no giving back";
    std::ofstream(dir + "/go");
    readslowly(t, &out, 5000, 100000, "\x1b[?1049h", given);
    size_t taken = out.find("\x1b[?1049h", given);
    ASSERT_NE(taken, std::string::npos) << "not taken again after fg";
    std::string between = out.substr(given, taken - given);
    EXPECT_LT(between.size(), 32u) << "bytes between the giving back and the retake: "
                                   << testing::PrintToString(between.substr(0, 64));
    stop(t, SIGKILL);
    std::filesystem::remove_all(dir);
}

// Started with SIGALRM blocked (a mask inherited from its parent), with
// its output stopped by Ctrl+S while a frame is on its way: SIGTERM ends
// the clock within a second all the same.
TEST(Ending, AnEndingWithSigalrmBlockedNeverWaitsOnAStoppedTerminal) {
    NEED(have("perl"), "perl is not installed");
    terminal t;
    start(t, {"perl", "-e",
              "use POSIX; sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGALRM)); exec @ARGV",
              BCDCLOCK_EXE, "--big"});
    ASSERT_TRUE(nextframe(t, 5000));
    typekeys(t, "\x13");
    pump(t, 1200); // the next frame held
    kill(t.pid, SIGTERM);
    int status = 0;
    bool ended = endswithin(t.pid, 1000, &status);
    EXPECT_TRUE(ended) << "still running a second after SIGTERM";
    if (ended) {
        t.pid = -1;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << waitstatus(status);
    }
    typekeys(t, "\x11");
}

// The corner clock ended by Ctrl+C over lines of old text: from the line
// below its readout to the end of the screen all is clear, where bash's
// newline and its prompt land.
TEST(Ending, TheCornerClocksEndingClearsWhereTheShellsNextLinesLand) {
    terminal t;
    for (int row = 17; row <= 25; ++row)
        feed(t, "\x1b[" + std::to_string(row) + ";1Hold text on row " + std::to_string(row));
    start(t, {BCDCLOCK_EXE});
    ASSERT_TRUE(nextframe(t, 5000));
    typekeys(t, "\x03");
    stop(t, 0);
    pump(t, 200);
    int x, y;
    cursorat(t, &x, &y);
    EXPECT_EQ(x * 100 + y, 100 + cursoraftery + 1) << "the cursor at " << x << "," << y;
    for (int row = cursoraftery + 1; row <= 25; ++row)
        EXPECT_EQ(textat(t, 1, row, 80), std::string(80, ' ')) << "row " << row;
}

// A part line typed with no Return, with Ctrl+C right behind it, in
// every mode, while a frame is held by output stopped with Ctrl+S: none
// of it is left for the shell.
TEST(Ending, APartLineTypedBeforeAnEndingIsDropped) {
    std::string dir = scratch("partline");
    for (const char *mode : placedmodes) {
        SCOPED_TRACE(mode ? mode : "in its corner");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        terminal t;
        std::string script = "trap : INT; cd '" + dir +
                             "'; \"$0\" \"$@\"; stty -icanon min 0 time 0; cat >left; : >done";
        std::vector<std::string> argv = {"sh", "-c", script, BCDCLOCK_EXE};
        if (mode)
            argv.push_back(mode);
        start(t, argv);
        ASSERT_TRUE(nextframe(t, 5000));
        typekeys(t, "\x13"); // the next frame held: the clock reads nothing meanwhile
        pump(t, 1200);
        typekeys(t, "echo LEFT FOR THE SHELL\x03");
        ASSERT_TRUE(pumpuntil(t, dir + "/done", 3000));
        EXPECT_EQ(contents(dir + "/left"), "");
        stop(t, 0);
    }
    std::filesystem::remove_all(dir);
}

// SIGTSTP, then SIGTERM 100 ms later, while output is stopped with a frame
// on its way, under a shell with job control: the clock stops with the
// shell's screen back, and once fg continues it, ends by the SIGTERM,
// giving the screen back again.
TEST(Ending, AnEndingThatFollowsAStopIsKeptWhileStopped) {
    std::string dir = scratchfolder("stopterm");
    terminal t;
    withaltscreen(t);
    textbefore(t);
    snapshot before = snap(t);
    std::string script = "set -m; exec 2>/dev/null; cd '" + dir +
                         "'; w() { until [ -e $1 ]; do sleep 0.02; done; }; \"$0\" --big; "
                         ": >stopped; w go; fg >/dev/null; echo $? >status";
    start(t, {"sh", "-c", script, BCDCLOCK_EXE});
    ASSERT_TRUE(nextframe(t, 5000));
    pid_t clock = childof(t.pid);
    typekeys(t, "\x13");
    pump(t, 1200); // the next frame held
    kill(clock, SIGTSTP);
    usleep(100000);
    kill(clock, SIGTERM);
    typekeys(t, "\x11");
    ASSERT_TRUE(pumpuntil(t, dir + "/stopped", 3000)) << "the clock did not stop";
    pump(t, 200);
    EXPECT_EQ(snap(t), before) << "the shell's screen with the clock stopped";
    std::ofstream(dir + "/go");
    ASSERT_TRUE(pumpuntil(t, dir + "/status", 1000)) << "the clock runs on after fg";
    EXPECT_EQ(contents(dir + "/status"), "143\n") << "fg's status: SIGTERM's 128 + 15";
    pump(t, 200);
    EXPECT_EQ(snap(t), before) << "the shell's screen after the clock";
    stop(t, SIGKILL);
    std::filesystem::remove_all(dir);
}

// The screensaver asks for pastes to be marked as it takes the terminal,
// and gives that up as it gives the screen back, so that the shell's own
// reading of pastes is as before.
TEST(Ending, TheScreensaverMarksPastesOnlyWhileItRuns) {
    terminal t;
    withaltscreen(t);
    start(t, {BCDCLOCK_EXE, "--screensaver"});
    std::string out;
    char buf[4096];
    for (long long end = nowms() + 5000; out.find("hh") == std::string::npos && nowms() < end;)
        out.append(buf, takeoutput(t, 50, buf));
    size_t asked = out.find("\x1b[?2004h");
    EXPECT_NE(asked, std::string::npos) << "pastes not asked to be marked";
    typekeys(t, "q");
    for (long long end = nowms() + 3000; !reaped(t) && nowms() < end;)
        out.append(buf, takeoutput(t, 50, buf));
    ASSERT_TRUE(reaped(t)) << "a key did not end it";
    EXPECT_NE(out.rfind("\x1b[?2004l"), std::string::npos) << "the marking not given up";
    EXPECT_GT(out.rfind("\x1b[?2004l"), out.rfind("\x1b[?2004h"));
}

// An arrow key's SS3 sequence (Escape O A) whose last byte comes 300 ms
// after the rest ends the screensaver whole: nothing of it is left for
// the shell.
TEST(Ending, AnArrowKeySplitAfterItsEscapeOIsReadWhole) {
    std::string dir = scratchfolder("ss3");
    terminal t;
    withaltscreen(t);
    std::string script = "cd '" + dir +
                         "'; \"$0\" --screensaver; until [ -e go ]; do sleep 0.02; done; "
                         "stty -icanon min 0 time 0; cat >left; : >done";
    start(t, {"sh", "-c", script, BCDCLOCK_EXE});
    ASSERT_TRUE(nextframe(t, 5000));
    typekeys(t, "\x1bO");
    usleep(300000);
    typekeys(t, "A");
    pump(t, 300);
    std::ofstream(dir + "/go");
    ASSERT_TRUE(pumpuntil(t, dir + "/done", 3000));
    EXPECT_EQ(contents(dir + "/left"), "");
    stop(t, 0);
    std::filesystem::remove_all(dir);
}

// The big dial's frame cut by SIGTERM on a terminal without an alternate
// screen that reads slowly: the terminal is left in its own colours, so
// that the shell's prompt after it is drawn in them.
TEST(Ending, ACutFrameLeavesTheTerminalInItsOwnColours) {
    terminal t(70, 240);
    t.noaltscreen = true;
    start(t, {BCDCLOCK_EXE, "--big"});
    std::string out;
    for (long long end = nowms() + 5000; out.size() < 8192 && nowms() < end;)
        readslowly(t, &out, 10, 50000);
    ASSERT_GE(out.size(), 8192u) << "the first frame did not begin";
    kill(t.pid, SIGTERM);
    for (long long end = nowms() + 3000; !reaped(t) && nowms() < end;)
        readslowly(t, &out, 10, 50000);
    ASSERT_TRUE(reaped(t)) << "SIGTERM did not end the clock";
    readslowly(t, &out, 300, 1000000);
    feed(t, out);
    writeasother(t, "$ prompt");
    pump(t, 100);
    int x, y;
    cursorat(t, &x, &y);
    for (int col = 1; col <= 8; ++col)
        EXPECT_EQ(cellat(t, col, y), (cell{textat(t, col, y, 1), -1, -1})) << "column " << col;
}

// Output stopped with Ctrl+S while a frame is on its way, then a paste of
// 5 kB, more than the terminal's input holds, with Ctrl+C as its last
// byte, in every mode: the clock reads what is typed while its frame
// waits, so that the terminal reaches the Ctrl+C and ends it within a
// second, by SIGINT.
TEST(Ending, CtrlCBehindAPasteEndsTheClockWhileOutputIsStopped) {
    for (const char *mode : placedmodes) {
        SCOPED_TRACE(mode ? mode : "in its corner");
        terminal t;
        std::vector<std::string> argv = {BCDCLOCK_EXE};
        if (mode)
            argv.push_back(mode);
        start(t, argv);
        ASSERT_TRUE(nextframe(t, 5000));
        typekeys(t, "\x13");
        pump(t, 1200); // the next frame held
        std::string paste;
        while (paste.size() < 5299)
            paste += "a pasted line " + std::to_string(paste.size()) + " of text\n";
        paste.resize(5299);
        typewhilereading(t, paste + "\x03", 4096);
        bool ended = endsreading(t, 1000);
        EXPECT_TRUE(ended) << "still running a second after the paste";
        typekeys(t, "\x11");
        if (!ended) {
            stop(t, SIGKILL);
            continue;
        }
        EXPECT_TRUE(WIFSIGNALED(t.status) && WTERMSIG(t.status) == SIGINT) << waitstatus(t.status);
    }
}
