// A Debian 12 system booted under qemu-system-x86_64 for the boot tests:
// its disk made by tests/scripts/bootroot.sh, booted with no network from
// a copy-on-write view of it, commands run as root through the agent on
// its first serial port, its consoles read back through /dev/vcsa* and
// /dev/vcsu*, and its screen through the emulator's own dump (QMP).
#pragma once

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

struct guest {
    pid_t pid = -1;
    int ended = -1;           // the emulator's wait status once it has ended
    int agent = -1, qmp = -1; // the sockets of the agent's serial port and of QMP
    std::string dir;          // the sockets and the kernel's log (the second serial port)
    std::string pending;      // what the agent sent after the last answer
    bool kvm = false;
};

// Boots the disk in dir (disk.img, vmlinuz, initrd.img, and accel, which
// says kvm where KVM runs a guest here, else software emulation) with extra words on
// the kernel's command line, and waits until systemd has finished
// starting it. False, with why in *why, when it did not come up.
bool bootguest(guest &g, const std::string &dir, const std::string &cmdline, std::string *why);

// Runs a shell command on the guest as root; its output (standard output
// and error) and its exit status in *status, -1 when no answer came in
// time.
std::string run(guest &g, const std::string &command, int *status = nullptr, int seconds = 120);

// Reboots the guest and waits until its agent answers again, and unless
// told otherwise, until systemd has finished starting it.
bool rebootguest(guest &g, std::string *why, bool finished = true);

// Powers the guest off, or ends the emulator when it does not go.
void stopguest(guest &g);

// The last lines of the kernel's and systemd's messages on the guest's
// second serial port, for a failure's report.
std::string guestlog(const guest &g);

// One virtual console as the kernel keeps it: its size, its cursor, each
// cell's character and colours (indexes of the usual 16-colour palette),
// and its font's glyph for each character it has one for.
struct vtscreen {
    int rows = 0, cols = 0, x = 0, y = 0; // the cursor, 0-based
    std::vector<char32_t> glyphs;
    std::vector<int> fg, bg;
    std::vector<int> drawn;            // the font's glyph each cell shows
    int fontglyphs = 0;                // 256 or 512
    std::map<char32_t, int> fontglyph; // character -> glyph
};

// The character the kernel answers for c on this console: the lowest one
// that its font draws with c's glyph. A font may draw several with one
// (the double lines of the frame with the single ones), and the kernel
// gives back characters written before /dev/vcsu was first read that way.
char32_t asshown(const vtscreen &s, char32_t c);

// Reads console tty (1 for tty1) whole: its cells read twice, around its
// characters, agreeing (so no frame was drawn in between). False when it
// cannot be read.
bool readvt(guest &g, int tty, vtscreen &s);

// What the emulator shows: width, height and the RGB bytes of each pixel.
struct picture {
    int width = 0, height = 0;
    std::string rgb;
};

// The emulator's screen dump (QMP screendump) of what it shows now.
bool screendump(guest &g, picture &p);

// Presses keys on the emulator's keyboard, as its monitor's sendkey does:
// one key by its QEMU name ("a", "ret", "f2"), or keys held together
// ("alt-f2"). The console in front gets them. False when the emulator
// refused.
bool sendkey(guest &g, const std::string &keys);
