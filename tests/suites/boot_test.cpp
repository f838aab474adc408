// The wall clock on a booted system: a Debian 12 made by debootstrap,
// booted under qemu-system-x86_64 with no network, the built Debian package
// installed with apt, and the unit run by systemd as the README says to.
// The consoles are read back from the kernel (/dev/vcsa*, /dev/vcsu*), the
// cursor and the colours from the emulator's screen dump. Each test boots
// its own copy of the disk, so none sees what another changed.
#include "harness/golden.h"
#include "harness/guest.h"
#include "harness/screen.h"
#include "harness/tools.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <unistd.h>

// Why bootroot_create made no disk, as it says; where it did not say, what
// it needs.
static std::string nodisk() {
    std::string why = contents(BOOT_DIR "/nodisk");
    if (why.ends_with("\n"))
        why.pop_back();
    return why.empty() ? "no guest disk: the boot tests need root, debootstrap and "
                         "qemu-system-x86 (scripts/deps installs them; bootroot_create makes the "
                         "disk)"
                       : why;
}

#define NEED_DISK() NEED(getuid() == 0 && exists(BOOT_DIR "/disk.img"), nodisk())

// The framebuffer console's cursor drawn steadily, not blinking, so that
// a screen dump shows it whenever it is visible (until the next boot).
static const std::string steadycursor =
    "{ [ ! -e /dev/fb0 ] || echo 0 >/sys/class/graphics/fbcon/cursor_blink; }";

// A booted guest with the package installed, powered off when the test ends.
struct booted {
    guest g;
    std::string why;
    bool up = false;
    explicit booted(const std::string &cmdline) {
        up = bootguest(g, BOOT_DIR, cmdline, &why);
        int status = -1;
        std::string said;
        if (up)
            said = run(g, "apt-get install -y -q /root/bcdclock_1.0_amd64.deb && " + steadycursor,
                       &status, 300);
        if (up && status != 0) {
            up = false;
            why = "the package did not install:\n" + said;
        }
    }
    ~booted() {
        stopguest(g);
    }
};

// Every test's guest blanks its consoles after 5 minutes, as a system
// that someone set up to save its screen does.
#define BOOT(name, cmdline)                                                                        \
    booted name("consoleblank=300 " cmdline);                                                      \
    ASSERT_TRUE(name.up) << name.why

// The characters of a code point, as the harness's screens keep them.
static std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c ? c : ' ');
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 63));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 63));
        s += static_cast<char>(0x80 | (c & 63));
    }
    return s;
}

// The code point of a character given in UTF-8.
static char32_t firstchar(const std::string &u) {
    unsigned char c = u.empty() ? ' ' : static_cast<unsigned char>(u[0]);
    int n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t out = n ? c & (0x3F >> n) : c;
    for (int k = 1; k <= n && k < static_cast<int>(u.size()); ++k)
        out = out << 6 | (static_cast<unsigned char>(u[k]) & 0x3F);
    return out;
}

// The console's text, row by row.
static std::string textof(const vtscreen &s) {
    std::string text;
    for (int y = 0; y < s.rows; ++y) {
        for (int x = 0; x < s.cols; ++x)
            text += utf8(s.glyphs[y * s.cols + x]);
        text += "\n";
    }
    return text;
}

// The cells whose glyph is not the one the console's font has for their
// character, as when a font was set after they were drawn (the kernel
// keeps each cell's glyph number, not its character); empty when none.
static std::string glyphfault(const vtscreen &s) {
    std::string fault;
    for (size_t i = 0; i < s.glyphs.size(); ++i) {
        auto glyph = s.fontglyph.find(s.glyphs[i]);
        if (glyph != s.fontglyph.end() && glyph->second != s.drawn[i])
            fault += "row " + std::to_string(i / s.cols + 1) + " column " +
                     std::to_string(i % s.cols + 1) + ": " + utf8(s.glyphs[i]) + " in glyph " +
                     std::to_string(s.drawn[i]) + ", not the font's " +
                     std::to_string(glyph->second) + "\n";
    }
    return fault;
}

// Where the dial stands on the console, by its frame's top-left corner as
// the font shows it: how far its box is moved from its own cells.
static bool placeof(const vtscreen &s, int *dx, int *dy) {
    for (int y = 0; y < s.rows; ++y)
        for (int x = 0; x < s.cols; ++x)
            if (asshown(s, s.glyphs[static_cast<size_t>(y) * s.cols + x]) == asshown(s, U'╔')) {
                *dx = x + 1 - (boxleft + 2);
                *dy = y + 1 - (boxtop + 1);
                return true;
            }
    return false;
}

// Where the wall clock's dial stands: as large as the console holds it,
// in the middle (the unit's own --big); at its own size in the middle
// (--center); at its own size, wandering (--wander).
enum dialplace { big, centred, wandering };

// What is wrong with the console as the clock leaves it: the dial whole in
// the middle (or where it wandered to), at its size, its lamps agreeing
// with its readout, and nothing else on the screen but blanks, each cell
// in its character's glyph of the console's font. Empty when it is so.
// The cells are put on a test terminal of the console's size, each with
// its colours: those that are not blank, and those of the dial's area
// that the clock draws.
static std::string dialfault(const vtscreen &s, dialplace place = big) {
    terminal t(s.rows, s.cols);
    snapshot blank = snap(t);
    t.linuxconsole = true; // its big lamps are full blocks
    t.k = place == big ? bigfits(s.cols, s.rows) : 1;
    t.dx = (s.cols - bigcols(t.k)) / 2 - 17;
    t.dy = (s.rows - bigrows(t.k)) / 2 - 3;
    if (place == wandering && !placeof(s, &t.dx, &t.dy))
        return "no dial; the console shows\n" + textof(s);
    golden dial;
    if (!readgolden(goldenfor("0:0:0"), dial))
        return "no golden screen";
    std::string glyphs = glyphfault(s);
    if (!glyphs.empty())
        return glyphs + "the console shows\n" + textof(s);
    std::string bytes;
    for (int y = 0; y < s.rows; ++y)
        for (int x = 0; x < s.cols; ++x) {
            size_t i = static_cast<size_t>(y) * s.cols + x;
            const goldencell *drawn = goldenat(dial, x + 1 - t.dx, y + 1 - t.dy, t.k);
            if ((s.glyphs[i] == U' ' || !s.glyphs[i]) && !(drawn && drawn->colour != '.'))
                continue;
            // The dial's character where the console shows its glyph.
            std::string glyph = utf8(s.glyphs[i]);
            if (drawn && asshown(s, firstchar(drawn->glyph)) == asshown(s, s.glyphs[i]))
                glyph = drawn->glyph;
            bytes += "\x1b[" + std::to_string(y + 1) + ";" + std::to_string(x + 1) + "H\x1b[38;5;" +
                     std::to_string(s.fg[i]) + ";48;5;" + std::to_string(s.bg[i]) + "m" + glyph;
        }
    feed(t, bytes);
    std::string shown = readout(t);
    if (shown.empty())
        return "no readout; the console shows\n" + textof(s);
    std::string diff = compareshown(t, shown, blank);
    return diff.empty() ? "" : diff + "the console shows\n" + textof(s);
}

// Waits up to seconds for the clock to stand whole on console tty.
static std::string waitfordial(guest &g, int tty, int seconds = 20, dialplace place = big) {
    std::string fault;
    for (long long end = nowms() + seconds * 1000LL; nowms() < end; usleep(500000)) {
        vtscreen s;
        if (!readvt(g, tty, s))
            return "console " + std::to_string(tty) + " cannot be read";
        fault = dialfault(s, place);
        if (fault.empty())
            return "";
    }
    return fault;
}

// Waits up to seconds for console tty to show its login prompt.
static bool waitforprompt(guest &g, int tty, int seconds = 20) {
    for (long long end = nowms() + seconds * 1000LL; nowms() < end; usleep(500000)) {
        vtscreen s;
        if (readvt(g, tty, s) && textof(s).find(" login: ") != std::string::npos)
            return true;
    }
    return false;
}

// True when the console in front shows its cursor: with blinking off the
// framebuffer console draws it as a line across the bottom of its cell,
// which is blank here (after the readout, or after the prompt).
static bool cursorshows(guest &g, int tty) {
    vtscreen s;
    picture p;
    if (!readvt(g, tty, s) || !screendump(g, p) || !s.cols || !s.rows)
        return false;
    int w = p.width / s.cols, h = p.height / s.rows;
    for (int y = (s.y + 1) * h - h / 4; y < (s.y + 1) * h; ++y)
        for (int x = s.x * w; x < (s.x + 1) * w; ++x)
            for (int c = 0; c < 3; ++c)
                if (p.rgb[(static_cast<size_t>(y) * p.width + x) * 3 + c] != 0)
                    return true;
    return false;
}

// The console's time to blanking, in seconds, as the kernel has it.
static std::string blanking(guest &g) {
    return run(g, "cat /sys/module/kernel/parameters/consoleblank");
}

// The clock's process as systemd started it for console tty.
static std::string mainpid(guest &g, int tty) {
    return run(g, "systemctl show -P MainPID bcdclock@tty" + std::to_string(tty));
}

// Installed, the package enables nothing; enabled on tty1, the clock takes
// it from its login prompt, keeps it through a reboot with nothing of the
// boot left on it and no conflict with the getty in the journal, and is
// started again when it is killed, with either signal.
TEST(Boot, TheClockHoldsTty1ThroughARebootAndKills) {
    NEED_DISK();
    BOOT(b, "");
    guest &g = b.g;
    EXPECT_EQ(run(g, "find /etc/systemd -name '*bcdclock*'"), "") << "installing enabled it";
    EXPECT_TRUE(waitforprompt(g, 1)) << "no login prompt on tty1 before the clock";

    int status = -1;
    std::string said = run(g, "systemctl enable --now bcdclock@tty1", &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_EQ(waitfordial(g, 1), "");
    EXPECT_EQ(run(g, "systemctl is-active getty@tty1"), "inactive\n");
    EXPECT_EQ(blanking(g), "0\n");
    EXPECT_FALSE(cursorshows(g, 1));

    std::string why;
    ASSERT_TRUE(rebootguest(g, &why)) << why;
    run(g, steadycursor);
    EXPECT_EQ(run(g, "systemctl is-active bcdclock@tty1 getty@tty1"), "active\ninactive\n");
    EXPECT_EQ(waitfordial(g, 1), "") << "after the reboot";
    EXPECT_FALSE(cursorshows(g, 1)) << "after the reboot";
    EXPECT_EQ(blanking(g), "0\n");
    // Neither this boot nor the shutdown before it has a word of trouble
    // about the clock or the console's getty.
    EXPECT_EQ(run(g, "for boot in -1 0; do journalctl -q -o cat -b $boot --no-pager -p warning | "
                     "grep -Ei 'bcdclock|getty'; done; journalctl -q -o cat -b 0 --no-pager | grep "
                     "-i conflict"),
              "");

    for (const char *signal : {"KILL", "TERM"}) {
        SCOPED_TRACE(signal);
        std::string before = mainpid(g, 1);
        run(g, "kill -" + std::string(signal) + " " + before);
        std::string after;
        for (long long end = nowms() + 20000; nowms() < end; usleep(500000)) {
            after = mainpid(g, 1);
            if (after != before && after != "0\n")
                break;
        }
        EXPECT_NE(after, before);
        EXPECT_EQ(waitfordial(g, 1), "");
        EXPECT_FALSE(cursorshows(g, 1));
    }
    EXPECT_EQ(run(g, "systemctl is-active bcdclock@tty1"), "active\n");
}

// Keys typed on the console where the clock runs show nowhere on it (the
// unit's standard input is null, so nothing reads them, and the console
// would echo them beside the dial, to stay there): 30 letters, three
// Returns and 10 letters more, typed on tty1 through the emulator's
// keyboard. Switching consoles with Alt+F2 and Alt+F1 still works, and
// the stopped clock leaves the console's modes as it found them.
TEST(Boot, KeysTypedOnTheClocksConsoleShowNowhere) {
    NEED_DISK();
    BOOT(b, "");
    guest &g = b.g;
    int status = -1;
    // No getty takes the console after the clock, so that its modes are
    // the ones the clock left.
    std::string found = run(g,
                            "systemctl mask -q --runtime getty@tty1 && systemctl stop getty@tty1 "
                            "&& stty -g -F /dev/tty1",
                            &status);
    ASSERT_EQ(status, 0) << found;
    std::string said = run(g, "systemctl start bcdclock@tty1", &status);
    ASSERT_EQ(status, 0) << said;
    ASSERT_EQ(waitfordial(g, 1), "");
    std::string modes = run(g, "stty -g -F /dev/tty1");
    const std::string typed = "qwertyuiopqwertyuiopqwertyuiop\n\n\nzxcvbnlkjg";
    for (char c : typed)
        ASSERT_TRUE(sendkey(g, c == '\n' ? "ret" : std::string(1, c)));
    // Alt+F2 comes after every key typed: once tty2 is in front, tty1 has
    // had them all.
    for (int tty : {2, 1}) {
        ASSERT_TRUE(sendkey(g, "alt-f" + std::to_string(tty)));
        std::string front;
        for (long long end = nowms() + 20000; nowms() < end && front != std::to_string(tty) + "\n";
             usleep(200000))
            front = run(g, "fgconsole");
        EXPECT_EQ(front, std::to_string(tty) + "\n") << "Alt+F" << tty;
        vtscreen s;
        ASSERT_TRUE(readvt(g, 1, s));
        std::string shown;
        for (char32_t c : s.glyphs)
            if (c < 0x80 && std::isalpha(static_cast<int>(c)) &&
                typed.find(static_cast<char>(c)) != std::string::npos)
                shown += static_cast<char>(c);
        EXPECT_EQ(shown, "") << "typed letters on tty1, with tty" << tty << " in front";
        EXPECT_EQ(dialfault(s), "");
    }
    said = run(g, "systemctl stop bcdclock@tty1 && stty -g -F /dev/tty1", &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_EQ(said, found) << "while it ran: " << modes;
}

// A second clock started behind the console in front hides its own
// cursor, and blanking stays off while either runs; disabled, each gives
// its console back with its login prompt at once, and the last one gives
// back the blanking time it found.
TEST(Boot, AClockBehindTty1HasNoCursorAndStoppedClocksGiveTheirConsolesBack) {
    NEED_DISK();
    BOOT(b, "");
    guest &g = b.g;
    EXPECT_EQ(blanking(g), "300\n");
    int status = -1;
    std::string said = run(g, "systemctl enable --now bcdclock@tty1 bcdclock@tty2", &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_EQ(waitfordial(g, 1), "");
    EXPECT_EQ(waitfordial(g, 2), "");
    EXPECT_EQ(run(g, "fgconsole"), "1\n");
    EXPECT_EQ(blanking(g), "0\n");
    run(g, "chvt 2");
    EXPECT_FALSE(cursorshows(g, 2)) << "the clock started behind tty1";

    said = run(g, "systemctl disable --now bcdclock@tty2", &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_TRUE(waitforprompt(g, 2)) << "no login prompt on tty2 after disable --now";
    EXPECT_TRUE(cursorshows(g, 2)) << "the cursor is not back on tty2";
    EXPECT_EQ(blanking(g), "0\n") << "the clock on tty1 still runs";

    run(g, "chvt 1");
    said = run(g, "systemctl disable --now bcdclock@tty1", &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_TRUE(waitforprompt(g, 1)) << "no login prompt on tty1 after disable --now";
    EXPECT_TRUE(cursorshows(g, 1)) << "the cursor is not back on tty1";
    EXPECT_EQ(blanking(g), "300\n");
    EXPECT_EQ(run(g, "systemctl is-active getty@tty1 getty@tty2"), "active\nactive\n");
}

// After a font change on the clock's console (which sends the clock no
// signal: it is not the console's controlling process) the dial stands
// whole in the middle of the new size within a second, with no cell of it
// left where it stood (read 1.5 s after setfont: the clock looks once a
// second, and the emulated machine draws slowly). The Terminus font the
// README suggests halves the columns and rows of the framebuffer console.
TEST(Boot, AFontChangeMovesTheWholeDialToTheNewMiddleWithinASecond) {
    NEED_DISK();
    BOOT(b, "");
    guest &g = b.g;
    int status = -1;
    std::string said = run(g, "systemctl enable --now bcdclock@tty1", &status);
    ASSERT_EQ(status, 0) << said;
    ASSERT_EQ(waitfordial(g, 1), "");
    vtscreen before, after;
    ASSERT_TRUE(readvt(g, 1, before));
    said = run(g,
               "setfont -C /dev/tty1 /usr/share/consolefonts/Uni3-TerminusBold32x16.psf.gz && "
               "sleep 1.5",
               &status);
    ASSERT_EQ(status, 0) << said;
    ASSERT_TRUE(readvt(g, 1, after));
    EXPECT_EQ(after.cols, before.cols / 2);
    EXPECT_EQ(after.rows, before.rows / 2);
    EXPECT_EQ(dialfault(after), "") << "1.5 s after the font change";
    EXPECT_EQ(waitfordial(g, 1, 5), "");
}

// The boot's font and character map set after the clock could first draw,
// as on a slow machine, each of the two ways a Debian boot sets them, held
// back here until the test lets them go: on the first boot (nothing cached
// yet) by console-setup.service; on a later one by udev's rule for the
// console, from console-setup's cache, when the framebuffer console
// appears. The clock waits for them: from the font on, the dial shows
// whole or not yet, and then whole, each cell in the new font's glyph of
// its character. (The clock sees no sign of a font of the same cell size:
// drawn before it, the dial would show the old font's glyph numbers in the
// new font until the minute's redraw.)
TEST(Boot, AClockEnabledOnTty1DrawsInTheFontTheBootSets) {
    NEED_DISK();
    BOOT(b, "");
    guest &g = b.g;
    int status = -1;
    std::string said = run(g, "systemctl enable bcdclock@tty1", &status);
    ASSERT_EQ(status, 0) << said;
    const std::string hold = "while [ ! -e /run/font-go ]; do sleep 0.2; done";
    const struct {
        const char *name;
        std::string setup; // holds the font back at the next boot
        std::string held;  // true once the boot has gone as far as it can without it
        std::string set;   // true once the font is set
    } boots[] = {
        {"the first boot: console-setup.service",
         "rm -f /etc/console-setup/cached_setup_font.sh "
         "/etc/console-setup/cached_setup_terminal.sh && mkdir -p "
         "/etc/systemd/system/console-setup.service.d && printf "
         "'[Service]\\nTimeoutStartSec=infinity\\nExecStartPre=/bin/sh -c \"" +
             hold + "\"\\n' >/etc/systemd/system/console-setup.service.d/hold.conf",
         "[ \"$(systemctl list-jobs --no-legend | awk '$4 == \"running\" { print $2 }')\" = "
         "console-setup.service ]",
         "systemctl -q is-active console-setup"},
        {"a later boot: udev's rule",
         "rm -r /etc/systemd/system/console-setup.service.d && setupcon --save-only && "
         "cd /etc/console-setup && mv cached_setup_font.sh cached_setup_font.real && printf "
         "'#!/bin/sh\\n" +
             hold +
             "\\nexec /etc/console-setup/cached_setup_font.real \"$@\"\\n' "
             ">cached_setup_font.sh && chmod 755 cached_setup_font.sh",
         "systemctl -q is-active bcdclock@tty1 || systemctl list-jobs --no-legend | "
         "grep -q 'bcdclock@tty1.service *start *running'",
         "[ -e /run/console-setup/font-loaded ]"},
    };
    for (const auto &boot : boots) {
        SCOPED_TRACE(boot.name);
        said = run(g, boot.setup, &status);
        ASSERT_EQ(status, 0) << said;
        std::string why;
        ASSERT_TRUE(rebootguest(g, &why, false)) << why;
        said = run(g, "for i in $(seq 600); do " + boot.held + " && exit; sleep 0.5; done; exit 1",
                   &status, 330);
        ASSERT_EQ(status, 0) << run(g, "systemctl list-jobs");
        // Time enough for a clock that does not wait to draw.
        sleep(3);
        said = run(g,
                   "touch /run/font-go && until " + boot.set + "; do sleep 0.1; done && " +
                       steadycursor,
                   &status, 300);
        ASSERT_EQ(status, 0) << said;
        // From the font on, the dial is either not drawn yet (no readout)
        // or whole, until it is whole.
        std::string fault = "no dial";
        for (long long end = nowms() + 20000; nowms() < end && !fault.empty(); usleep(500000)) {
            vtscreen s;
            ASSERT_TRUE(readvt(g, 1, s));
            fault = dialfault(s);
            if (!fault.empty() && !fault.starts_with("no readout"))
                break;
        }
        EXPECT_EQ(fault, "") << "after the font was set";
        EXPECT_EQ(run(g, "systemctl is-system-running --wait", nullptr, 600), "running\n");
        EXPECT_FALSE(cursorshows(g, 1));
    }
}

// systemctl isolate rescue.target with the clock on tty1: the clock is
// stopped and the rescue shell stays (its getty would end it), with the
// system in maintenance; nothing starts the getty, nor the clock.
TEST(Boot, IsolatingRescueWithTheClockOnTty1KeepsTheRescueShell) {
    NEED_DISK();
    BOOT(b, "");
    guest &g = b.g;
    int status = -1;
    std::string said = run(g, "systemctl enable --now bcdclock@tty1", &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_EQ(waitfordial(g, 1), "");
    said = run(g, "systemctl isolate rescue.target", &status, 300);
    ASSERT_EQ(status, 0) << said;
    // A getty started after the isolate ends the rescue shell within moments.
    sleep(10);
    EXPECT_EQ(run(g, "systemctl is-system-running"), "maintenance\n")
        << run(g, "journalctl -q -o short-monotonic -b --no-pager | grep -Ei 'rescue|getty'");
    EXPECT_EQ(run(g, "systemctl is-active rescue.service getty@tty1 bcdclock@tty1"),
              "active\ninactive\ninactive\n");
}

// Upgraded to a package of a higher version (the same one repacked, since
// dpkg replaces every file of it), a clock that runs is restarted onto the
// new program: its process is a new one, whose program is not the deleted
// old one, and the dial stands whole again; the console goes to no getty.
TEST(Boot, AnUpgradeRestartsTheRunningClockOntoTheNewProgram) {
    NEED_DISK();
    BOOT(b, "");
    guest &g = b.g;
    int status = -1;
    std::string said = run(g, "systemctl enable --now bcdclock@tty1", &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_EQ(waitfordial(g, 1), "");
    std::string before = mainpid(g, 1);
    said = run(g,
               "cd /root && dpkg-deb -R bcdclock_1.0_amd64.deb up && "
               "sed -i 's/^Version: .*/Version: 1.0+up1/' up/DEBIAN/control && "
               "dpkg-deb -b up bcdclock_up.deb && apt-get install -y -q ./bcdclock_up.deb && "
               "dpkg-query -W -f '${Version}' bcdclock",
               &status, 300);
    ASSERT_EQ(status, 0) << said;
    ASSERT_TRUE(said.ends_with("\n1.0+up1")) << said;
    std::string after;
    for (long long end = nowms() + 20000; nowms() < end; usleep(500000)) {
        after = mainpid(g, 1);
        if (after != before && after != "0\n")
            break;
    }
    EXPECT_NE(after, before);
    EXPECT_EQ(run(g, "readlink /proc/" + after.substr(0, after.size() - 1) + "/exe"),
              "/usr/bin/bcdclock\n");
    EXPECT_EQ(run(g, "ls -l /proc/[0-9]*/exe 2>/dev/null | grep deleted"), "");
    EXPECT_EQ(waitfordial(g, 1), "");
    EXPECT_FALSE(cursorshows(g, 1));
    EXPECT_EQ(run(g, "systemctl is-active bcdclock@tty1 getty@tty1"), "active\ninactive\n");
}

// The README's drop-ins for the wall clock, each written as its `systemctl
// edit` would and the clock restarted: with the first the clock on tty1
// shows the dial at its own size in the middle of the console; with the
// second it stands whole at a place of the console, alone on it, and
// after the next whole minute whole at another.
TEST(Boot, TheReadmesDropInsShowTheDialAtItsOwnSizeAndMakeItWander) {
    NEED_DISK();
    std::string readme = contents(SOURCE_DIR "/README.md");
    std::string own = readmeblock(readme, "For the dial at its own size");
    std::string wander = readmeblock(readme, "For a wandering wall clock");
    ASSERT_NE(own.find("--center"), std::string::npos) << "no drop-in in the README: " << own;
    ASSERT_NE(wander.find("--wander"), std::string::npos) << "no drop-in in the README: " << wander;
    BOOT(b, "");
    guest &g = b.g;
    int status = -1;
    auto dropin = [&](const std::string &lines) {
        return run(g,
                   "mkdir -p /etc/systemd/system/bcdclock@.service.d && printf '%s' '" + lines +
                       "' >/etc/systemd/system/bcdclock@.service.d/override.conf && "
                       "systemctl daemon-reload && systemctl enable -q bcdclock@tty1 && "
                       "systemctl restart bcdclock@tty1",
                   &status);
    };
    std::string said = dropin(own);
    ASSERT_EQ(status, 0) << said;
    EXPECT_EQ(waitfordial(g, 1, 20, centred), "");
    said = dropin(wander);
    ASSERT_EQ(status, 0) << said;
    // The places of the dial as it stands whole, minute by minute.
    std::vector<std::pair<int, int>> places;
    std::string fault = "console 1 cannot be read";
    for (long long end = nowms() + 90000; nowms() < end && places.size() < 2; usleep(500000)) {
        vtscreen s;
        if (!readvt(g, 1, s))
            continue;
        fault = dialfault(s, wandering);
        int dx = 0, dy = 0;
        if (!fault.empty() || !placeof(s, &dx, &dy))
            continue;
        if (places.empty() || places.back() != std::make_pair(dx, dy))
            places.emplace_back(dx, dy);
    }
    ASSERT_FALSE(places.empty()) << fault;
    EXPECT_EQ(places.size(), 2u) << "no other place after a minute; " << fault;
    EXPECT_EQ(run(g, "systemctl is-active bcdclock@tty1"), "active\n");
}

// Removing the package stops every clock it runs, with no restart loop,
// and their consoles show their login prompts; purging it leaves nothing
// of it under /etc/systemd.
TEST(Boot, RemovingThePackageStopsItsClocksAndPurgingLeavesNothing) {
    NEED_DISK();
    BOOT(b, "");
    guest &g = b.g;
    int status = -1;
    std::string said = run(g, "systemctl enable --now bcdclock@tty1 bcdclock@tty3", &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_EQ(waitfordial(g, 1), "");
    EXPECT_EQ(waitfordial(g, 3), "");

    said = run(g, "apt-get remove -y -q bcdclock", &status, 300);
    ASSERT_EQ(status, 0) << said;
    sleep(5);
    // No process of the program, and no unit of it starting one again.
    EXPECT_EQ(run(g, "ls -l /proc/[0-9]*/exe 2>/dev/null | grep bcdclock; "
                     "systemctl list-units --no-legend 'bcdclock@*'"),
              "");
    EXPECT_TRUE(waitforprompt(g, 1)) << "no login prompt on tty1 after apt remove";
    EXPECT_TRUE(waitforprompt(g, 3)) << "no login prompt on tty3 after apt remove";

    said = run(g, "apt-get purge -y -q bcdclock", &status, 300);
    ASSERT_EQ(status, 0) << said;
    EXPECT_EQ(run(g, "find /etc/systemd -name '*bcdclock*'"), "");
}

// The colours of the sixteen colour numbers as the emulator shows them on
// console 1 in front: a full block in each, drawn at its top left.
static std::set<std::string> coloursshown(guest &g) {
    std::string blocks = "printf '\\033[H\\033[2J";
    for (int c = 0; c < 16; ++c)
        blocks += "\\033[" + std::to_string(c < 8 ? 30 + c : 82 + c) + "m\\342\\226\\210";
    run(g, blocks + "\\033[0m' >/dev/tty1; sleep 1");
    vtscreen s;
    picture p;
    std::set<std::string> seen;
    if (!readvt(g, 1, s) || !screendump(g, p) || !s.cols || !s.rows)
        return seen;
    int w = p.width / s.cols, h = p.height / s.rows;
    for (int c = 0; c < 16; ++c)
        seen.insert(p.rgb.substr((static_cast<size_t>(h / 2) * p.width + c * w + w / 2) * 3, 3));
    return seen;
}

// In VGA text mode (no graphics driver: nomodeset) Debian's default
// console font, of 512 glyphs, leaves 8 foreground colours: the ninth bit
// of each glyph takes the brightness. A font of 256 glyphs (the Lat15
// ones, which have the dial's characters) keeps all 16, as the README
// says, and the clock's dial shows in its own colours, each cell's.
TEST(Boot, InVgaTextModeAFontOf256GlyphsShowsTheDialInItsSixteenColours) {
    NEED_DISK();
    BOOT(b, "nomodeset");
    guest &g = b.g;
    vtscreen s;
    ASSERT_TRUE(readvt(g, 1, s));
    EXPECT_EQ(s.cols, 80);
    EXPECT_EQ(s.fontglyphs, 512) << "the console font Debian sets up";
    EXPECT_EQ(coloursshown(g).size(), 8u);
    int status = -1;
    std::string said =
        run(g, "setfont -C /dev/tty1 /usr/share/consolefonts/Lat15-Fixed16.psf.gz", &status);
    ASSERT_EQ(status, 0) << said;
    ASSERT_TRUE(readvt(g, 1, s));
    EXPECT_EQ(s.fontglyphs, 256);
    EXPECT_EQ(coloursshown(g).size(), 16u);
    said = run(g, "systemctl start bcdclock@tty1", &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_EQ(waitfordial(g, 1), "");
    ASSERT_TRUE(readvt(g, 1, s));
    EXPECT_EQ(dialfault(s), "") << "the dial's colours";
}
