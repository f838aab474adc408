/*
 * Boots a Linux guest in QEMU and lets the tests run commands in it, press its keys and read its
 * screen. Two Unix sockets carry the talk: on the agent's, a command goes out as one base64 line
 * and comes back as a line with @@, the exit status and the base64 output; on the QMP one, the
 * emulator itself is told to send keys, dump the screen or quit. The guest struct holds the
 * process, both sockets and the agent's unread bytes, so one caller at a time may use it.
 * bootguest comes first, and stopguest last, even after a failed boot, which leaves the process
 * and its directory behind.
 */
#include "guest.h"

#include "terminal.h"
#include "tools.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// A letter's position is its six-bit value, in both directions, so the order matters.
static const char b64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64, as the agent reads its commands.
static std::string encode(const std::string &in) {
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        // Three bytes make 24 bits and so four letters; missing bytes count as zero and their
        // letters become =. "ls", 6C 73, gives the values 27, 7 and 12 and so "bHM=". The result
        // holds no newline, so a command of several lines still travels as one.
        unsigned n = static_cast<unsigned char>(in[i]) << 16;
        if (i + 1 < in.size())
            n |= static_cast<unsigned char>(in[i + 1]) << 8;
        if (i + 2 < in.size())
            n |= static_cast<unsigned char>(in[i + 2]);
        out += b64[(n >> 18) & 63];
        out += b64[(n >> 12) & 63];
        out += i + 1 < in.size() ? b64[(n >> 6) & 63] : '=';
        out += i + 2 < in.size() ? b64[n & 63] : '=';
    }
    return out;
}

// The bytes of the agent's base64 answers.
static std::string decode(const std::string &in) {
    std::string out;
    unsigned n = 0;
    int bits = 0;
    for (char c : in) {
        const char *at = std::strchr(b64, c);
        // strchr also finds the string's closing null, hence the test of c itself. Padding and a
        // line's carriage return are skipped here.
        if (!at || !c)
            continue;
        n = (n << 6) | static_cast<unsigned>(at - b64);
        bits += 6;
        // A byte is complete once eight bits have gathered; the rest wait for the next letter. For
        // "bHM=" the two bits left at the end are filling and are dropped.
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((n >> bits) & 0xFF);
        }
    }
    return out;
}

// Connects to a Unix socket that the emulator has made, waiting for it.
static int connectto(const std::string &path, int ms) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    // The socket file appears only some time after the fork, so a refused try is repeated every 50
    // ms, each time with a new socket.
    for (long long end = nowms() + ms; nowms() < end; usleep(50000)) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
            return fd;
        close(fd);
    }
    return -1;
}

// The next line from a socket within ms, without its end; false on none.
static bool readline(int fd, std::string &pending, std::string &line, int ms) {
    // pending keeps what was read beyond the line, so calls on one socket must pass the same
    // string or lose data. It is searched before the time is checked: a line already here is
    // returned even when no time is left.
    for (long long end = nowms() + ms;;) {
        size_t nl = pending.find('\n');
        if (nl != std::string::npos) {
            line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            return true;
        }
        // Worked out anew for each read, so that bytes trickling in cannot stretch the wait beyond
        // ms.
        long long left = end - nowms();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
            return false;
        char buf[65536];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return false;
        pending.append(buf, static_cast<size_t>(n));
    }
}

// True while the emulator runs; once it has ended, its exit status is
// kept in g.ended.
static bool running(guest &g) {
    // The status can be collected only once, so -1 in g.ended marks a process not yet waited for,
    // and later calls go by the kept value.
    if (g.pid > 0 && g.ended == -1) {
        int status = 0;
        if (waitpid(g.pid, &status, WNOHANG) == g.pid)
            g.ended = status;
    }
    return g.pid > 0 && g.ended == -1;
}

// Waits for the agent to say it is ready, after a boot; gives up at once
// when the emulator has ended or closed the agent's port.
static bool agentready(guest &g, int ms) {
    std::string line;
    for (long long end = nowms() + ms; nowms() < end && running(g);) {
        // Waits in slices of at most five seconds, so that the loop's call of running notices an
        // emulator that has ended.
        if (readline(g.agent, g.pending, line, std::min(static_cast<int>(end - nowms()), 5000))) {
            if (line.find("@@ready@@") != std::string::npos)
                return true;
            continue;
        }
        // readline fails alike on a timeout and on a closed socket. This poll, which does not
        // wait, tells them apart; without it a closed port would make the loop spin until the time
        // is up.
        pollfd p{g.agent, POLLIN, 0};
        if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)))
            return false;
    }
    return false;
}

// The emulator's own answer to a QMP command, without the events it sends
// besides; empty when none came within two seconds.
static std::string askqmp(guest &g, const std::string &command) {
    std::string line, pending;
    std::string ask = "{\"execute\":\"" + command + "\"}\n";
    if (g.qmp < 0 || write(g.qmp, ask.data(), ask.size()) < 0)
        return "";
    for (long long end = nowms() + 2000; nowms() < end;)
        if (readline(g.qmp, pending, line, static_cast<int>(end - nowms())) &&
            line.find("\"return\"") != std::string::npos)
            return line;
    return "";
}

// What a guest that did not come up left to see: how the emulator ended,
// or what it says it is doing, what it wrote on its standard error, what
// the agent's port carried, and the kernel's serial console.
static std::string whatitsaw(guest &g) {
    std::string seen;
    // running has to be asked first: it is what fills g.ended, which the other branches take
    // apart.
    if (running(g))
        seen = "the emulator still runs: " + askqmp(g, "query-status") + "\n";
    else if (WIFSIGNALED(g.ended))
        seen = "the emulator was killed by signal " + std::to_string(WTERMSIG(g.ended)) +
               (WTERMSIG(g.ended) == SIGKILL ? " (the kernel's OOM killer, if no one else)" : "") +
               "\n";
    else
        seen = "the emulator exited with status " + std::to_string(WEXITSTATUS(g.ended)) + "\n";
    std::string said = output("tail -n 20 '" + g.dir + "/qemu.log'");
    seen += "its standard error:";
    seen += said.empty() ? std::string(" nothing\n") : "\n" + said;
    seen += "the agent's port, after the last answer: ";
    seen += g.pending.empty() ? std::string("nothing") : g.pending.substr(0, 400);
    seen += "\n";
    std::string log = output("tail -n 40 '" + g.dir + "/console.log'");
    seen += log.empty() ? "nothing on the kernel's serial console (the guest boots with quiet)\n"
                        : "the guest's last messages:\n" + log;
    return seen;
}

// Waits until systemd has started everything it starts at boot.
static bool booted(guest &g, std::string *why) {
    int status = -1;
    // With --wait the command returns only when the boot is over. Any answer but "running" counts
    // as failure, such as "degraded" when a unit has failed, or the empty string when no answer
    // came.
    std::string state = run(g, "systemctl is-system-running --wait", &status, 600);
    if (state == "running\n")
        return true;
    *why = "the guest did not finish booting: " + state + "\n" +
           run(g, "systemctl --failed --no-legend") + guestlog(g);
    return false;
}

bool bootguest(guest &g, const std::string &dir, const std::string &cmdline, std::string *why) {
    char tmp[] = "/tmp/bcdclock-guest-XXXXXX";
    g.dir = mkdtemp(tmp) ? tmp : "";
    g.kvm = contents(dir + "/accel") == "kvm\n";
    std::string agent = g.dir + "/agent", qmp = g.dir + "/qmp";
    // The order of the two -serial options matters: the first is the guest's ttyS0, the agent's
    // port, the second ttyS1, which the kernel's command line names as its console. -snapshot
    // sends the guest's writes to a temporary file, so disk.img stays as it was for the next boot.
    // wait=off lets the emulator start before anyone has connected.
    std::vector<std::string> args = {"qemu-system-x86_64",
                                     "-m",
                                     "768",
                                     "-smp",
                                     "2",
                                     "-nic",
                                     "none",
                                     "-display",
                                     "none",
                                     "-snapshot",
                                     "-drive",
                                     "file=" + dir + "/disk.img,format=raw,if=virtio",
                                     "-kernel",
                                     dir + "/vmlinuz",
                                     "-initrd",
                                     dir + "/initrd.img",
                                     "-append",
                                     "root=/dev/vda rw console=ttyS1,115200 console=tty0 quiet " +
                                         cmdline,
                                     "-chardev",
                                     "socket,id=agent,path=" + agent + ",server=on,wait=off",
                                     "-serial",
                                     "chardev:agent",
                                     "-serial",
                                     "file:" + g.dir + "/console.log",
                                     "-qmp",
                                     "unix:" + qmp + ",server=on,wait=off"};
    if (g.kvm)
        args.insert(args.end(), {"-enable-kvm", "-cpu", "host"});
    else // a translation cache of 128 MiB, not of a whole GiB: half the memory
        args.insert(args.end(), {"-accel", "tcg,tb-size=128"});
    g.pid = fork();
    if (g.pid == 0) {
        // execvp wants pointers to writable strings and a null at the end; they point into args,
        // which must not change from here on.
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int null = open("/dev/null", O_RDWR);
        int log = open((g.dir + "/qemu.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, 0);
        dup2(null, 1);
        // Standard error goes to the log that whatitsaw quotes when the boot fails.
        dup2(log, 2);
        execvp(argv[0], argv.data());
        // Reached only when the emulator could not be started. _exit skips the test program's exit
        // handlers and its buffered output, both of which the child has copies of.
        _exit(127);
    }
    g.agent = connectto(agent, 10000);
    g.qmp = connectto(qmp, 10000);
    if (g.agent < 0 || g.qmp < 0) {
        *why = "qemu-system-x86_64 did not start\n" + whatitsaw(g);
        return false;
    }
    std::string line;
    // QMP speaks first, with a greeting, and accepts no other command until qmp_capabilities has
    // been answered.
    readline(g.qmp, g.pending, line, 5000);
    std::string capabilities = "{\"execute\":\"qmp_capabilities\"}\n";
    if (write(g.qmp, capabilities.data(), capabilities.size()) < 0 ||
        !readline(g.qmp, g.pending, line, 5000)) {
        *why = "QMP did not answer\n" + whatitsaw(g);
        return false;
    }
    // The QMP exchange above borrowed this buffer; from here on it belongs to the agent's socket,
    // and leftovers would be taken for the agent's words.
    g.pending.clear();
    if (!agentready(g, 600000)) {
        *why = "the guest's agent never came up\n" + whatitsaw(g);
        return false;
    }
    return booted(g, why);
}

std::string run(guest &g, const std::string &command, int *status, int seconds) {
    // -1 stays when the command could not be sent or no answer came in time, which the empty
    // string alone would not tell from a command that printed nothing.
    if (status)
        *status = -1;
    std::string line = encode(command) + "\n";
    if (g.agent < 0 || write(g.agent, line.data(), line.size()) < 0)
        return "";
    for (long long end = nowms() + seconds * 1000LL; nowms() < end;) {
        if (!readline(g.agent, g.pending, line, static_cast<int>(end - nowms())))
            break;
        // The mark may stand anywhere in the line, after other text on the port. Lines without it,
        // and the agent's ready line, are no answers.
        size_t at = line.find("@@");
        if (at == std::string::npos || line.compare(at, 9, "@@ready@@") == 0)
            continue;
        // atoi stops at the space: "@@0 aGkK" gives status 0 and the output "hi" with its newline.
        int st = std::atoi(line.c_str() + at + 2);
        size_t space = line.find(' ', at);
        if (status)
            *status = st;
        return space == std::string::npos ? "" : decode(line.substr(space + 1));
    }
    return "";
}

bool rebootguest(guest &g, std::string *why, bool finished) {
    std::string line = encode("systemctl reboot") + "\n";
    // Sent without run, since the agent goes down with the guest; its next ready line is the sign
    // of return. The emulator itself keeps running, so the sockets stay connected and what the
    // guest wrote to its disk is still there.
    if (write(g.agent, line.data(), line.size()) < 0 || !agentready(g, 600000)) {
        *why = "the guest did not come back from its reboot\n" + whatitsaw(g);
        return false;
    }
    return !finished || booted(g, why);
}

void stopguest(guest &g) {
    // Asks politely first. If the request cannot be sent, or the emulator is still there after ten
    // seconds, it is killed, and waitpid then collects it so that no zombie stays.
    if (running(g)) {
        std::string quit = "{\"execute\":\"quit\"}\n";
        if (g.qmp >= 0 && write(g.qmp, quit.data(), quit.size()) < 0)
            kill(g.pid, SIGKILL);
        int status = 0;
        if (!endswithin(g.pid, 10000, &status)) {
            kill(g.pid, SIGKILL);
            waitpid(g.pid, &status, 0);
        }
    }
    // With the process and sockets marked as gone, a second call finds nothing to stop or close.
    g.pid = -1;
    for (int *fd : {&g.agent, &g.qmp})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    // Last, when the emulator no longer uses the sockets and logs in it; guestlog has nothing to
    // show after this.
    if (!g.dir.empty())
        output("rm -rf '" + g.dir + "'");
}

std::string guestlog(const guest &g) {
    return "the guest's last messages:\n" + output("tail -n 40 '" + g.dir + "/console.log'");
}

// A colour of the console's own order (blue 1, green 2, red 4) as the
// usual palette's index (red 1, green 2, blue 4), brightness kept.
static int palettecolour(int vga) {
    // Swaps bits 0 and 2 and leaves the others: 12, bright red here, becomes 9, and 14, bright
    // yellow, becomes 11.
    return ((vga & 1) << 2) | (vga & 2) | ((vga & 4) >> 2) | (vga & 8);
}

// The font's glyph for each character, from its PSF file (version 1 or 2)
// with its table; the number of glyphs in *count.
static std::map<char32_t, int> fonttable(const std::string &psf, int *count) {
    std::map<char32_t, int> table;
    // Reads past the end give 0, so a font file cut short cannot lead outside the string.
    auto byte = [&](size_t i) { return i < psf.size() ? static_cast<unsigned char>(psf[i]) : 0u; };
    auto word = [&](size_t i) {
        return byte(i) | byte(i + 1) << 8 | byte(i + 2) << 16 | byte(i + 3) << 24;
    };
    if (psf.starts_with("\x36\x04")) {
        *count = (byte(2) & 1) ? 512 : 256;
        // The table follows the 4-byte header and the glyphs: 256 glyphs of 16 bytes put it at
        // 4100.
        size_t at = 4 + static_cast<size_t>(*count) * byte(3);
        for (int glyph = 0; glyph < *count && at + 1 < psf.size(); ++glyph) {
            bool sequence = false;
            for (unsigned u; at + 1 < psf.size() && (u = byte(at) | byte(at + 1) << 8) != 0xFFFF;
                 at += 2) {
                // FFFE opens the sequences of several characters, which run to the glyph's closing
                // FFFF. They name no single character, so they are passed over.
                sequence = sequence || u == 0xFFFE;
                if (!sequence)
                    table.emplace(u, glyph);
            }
            at += 2;
        }
    } else if (psf.starts_with("\x72\xb5\x4a\x86")) {
        *count = static_cast<int>(word(16));
        size_t at = word(8) + static_cast<size_t>(*count) * word(20);
        for (int glyph = 0; glyph < *count && at < psf.size(); ++glyph) {
            bool sequence = false;
            while (at < psf.size() && byte(at) != 0xFF) {
                unsigned c = byte(at), n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
                sequence = sequence || c == 0xFE;
                // The first byte keeps fewer bits the more bytes follow, and each of those adds
                // six. For E2 95 94 n is 2, and the parts 2, 15 and 14 (hexadecimal) join to 2554,
                // the corner ╔.
                char32_t u = n ? c & (0x3F >> n) : c;
                for (unsigned k = 1; k <= n; ++k)
                    u = u << 6 | (byte(at + k) & 0x3F);
                if (!sequence && c != 0xFE)
                    table.emplace(u, glyph);
                at += c == 0xFE ? 1 : n + 1;
            }
            ++at;
        }
    }
    return table;
}

char32_t asshown(const vtscreen &s, char32_t c) {
    auto glyph = s.fontglyph.find(c);
    if (glyph == s.fontglyph.end())
        return c;
    // The map is ordered, so this is the lowest character drawn with the same glyph. Characters
    // the font cannot tell apart thus come out equal; one it does not have comes back unchanged.
    for (const auto &[u, g] : s.fontglyph)
        if (g == glyph->second)
            return u;
    return c;
}

bool readvt(guest &g, int tty, vtscreen &s) {
    std::string n = std::to_string(tty);
    // The font also decides how the kernel keeps a cell's colours: with 512
    // glyphs the framebuffer console shifts them up by one bit for the
    // ninth bit of the glyph, and VGA text mode takes the brightness for it.
    std::string command = "cat /dev/vcsa" + n + " /dev/vcsu" + n + " /dev/vcsa" + n +
                          "; [ -e /dev/fb0 ] && printf F || printf V; setfont -C /dev/tty" + n +
                          " -O /run/vtfont && cat /run/vtfont";
    for (int attempt = 0; attempt < 5; ++attempt) {
        int status = -1;
        std::string got = run(g, command, &status);
        if (got.size() < 4)
            return false;
        int rows = static_cast<unsigned char>(got[0]), cols = static_cast<unsigned char>(got[1]);
        // vcsa is four bytes (rows, columns, cursor x and y) and two for each cell, vcsu four for
        // each cell. For 25 rows of 80 that is 4004 and 8000, so the letter F or V stands at 16008
        // and the font after it.
        size_t cells = static_cast<size_t>(rows) * cols, vcsa = 4 + 2 * cells, vcsu = 4 * cells;
        if (got.size() < 2 * vcsa + vcsu + 1)
            return false;
        // The attributes are read before and after the characters. If the copies differ, the
        // screen or cursor changed in between and the parts may not belong together, so all is
        // read again, up to five times.
        if (got.compare(0, vcsa, got, vcsa + vcsu, vcsa) != 0)
            continue;
        bool fb = got[2 * vcsa + vcsu] == 'F';
        // Must come before the cells, because the number of glyphs decides how their words are
        // split.
        s.fontglyph = fonttable(got.substr(2 * vcsa + vcsu + 1), &s.fontglyphs);
        bool hi = s.fontglyphs > 256;
        s.rows = rows;
        s.cols = cols;
        s.x = static_cast<unsigned char>(got[2]);
        s.y = static_cast<unsigned char>(got[3]);
        s.glyphs.assign(cells, U' ');
        s.fg.assign(cells, 7);
        s.bg.assign(cells, 0);
        s.drawn.assign(cells, 0);
        for (size_t i = 0; i < cells; ++i) {
            unsigned word = static_cast<unsigned char>(got[4 + 2 * i]) |
                            static_cast<unsigned char>(got[5 + 2 * i]) << 8;
            // The ninth bit of a glyph of a 512 one: the framebuffer console
            // keeps it above the character, VGA text mode in the brightness.
            s.drawn[i] = static_cast<int>((word & 0xFF) |
                                          (hi ? (fb ? word & 0x100 : (word >> 3) & 0x100) : 0));
            // Here the colours start at bit 9: 1CDB is glyph DB in colour 14, which a font of 256
            // glyphs would have as 0EDB.
            if (hi && fb) {
                s.fg[i] = palettecolour((word >> 9) & 15);
                s.bg[i] = palettecolour((word >> 13) & 7);
            } else {
                // With 512 glyphs in VGA text mode the brightness bit belongs to the glyph, so
                // only three bits of colour are left.
                s.fg[i] = palettecolour(hi ? (word >> 8) & 7 : (word >> 8) & 15);
                s.bg[i] = palettecolour((word >> 12) & 7);
            }
            const unsigned char *u =
                reinterpret_cast<const unsigned char *>(got.data() + vcsa + 4 * i);
            s.glyphs[i] = static_cast<char32_t>(u[0] | u[1] << 8 | u[2] << 16 | u[3] << 24);
        }
        return true;
    }
    return false;
}

// Sends the emulator a QMP command and waits for its answer: true when it
// returned, false when it said it failed or did not answer.
static bool qmpask(guest &g, const std::string &command) {
    std::string ask = command + "\n", line, pending;
    if (write(g.qmp, ask.data(), ask.size()) < 0)
        return false;
    // Events may arrive before the answer and are read past. The ten seconds hold for each line,
    // not for the whole wait.
    do
        if (!readline(g.qmp, pending, line, 10000))
            return false;
    while (line.find("\"return\"") == std::string::npos &&
           line.find("\"error\"") == std::string::npos);
    return line.find("\"return\"") != std::string::npos;
}

bool sendkey(guest &g, const std::string &keys) {
    std::string list;
    // Each name between hyphens becomes one key, and all go in a single command, pressed together:
    // "ctrl-c" gives ctrl, then c, and at ends at 7, past the length of 6. The hyphen's own key
    // has to go by its name, minus.
    for (size_t at = 0; at <= keys.size();) {
        size_t dash = keys.find('-', at);
        if (dash == std::string::npos)
            dash = keys.size();
        list += std::string(list.empty() ? "" : ",") + "{\"type\":\"qcode\",\"data\":\"" +
                keys.substr(at, dash - at) + "\"}";
        at = dash + 1;
    }
    return qmpask(g, "{\"execute\":\"send-key\",\"arguments\":{\"keys\":[" + list + "]}}");
}

bool screendump(guest &g, picture &p) {
    std::string file = g.dir + "/screen.ppm";
    // Without this, a picture left by an earlier call could be taken for the new one.
    std::remove(file.c_str());
    if (!qmpask(g, "{\"execute\":\"screendump\",\"arguments\":{\"filename\":\"" + file + "\"}}"))
        return false;
    std::string ppm = contents(file);
    std::istringstream in(ppm);
    std::string magic;
    int depth = 0;
    if (!(in >> magic >> p.width >> p.height >> depth) || magic != "P6")
        return false;
    // Exactly one white space byte ends the header. Skipping more could eat pixels, whose bytes
    // may have the same values.
    in.get();
    p.rgb = ppm.substr(static_cast<size_t>(in.tellg()));
    // Three bytes for each pixel; a file cut short fails here.
    return p.rgb.size() == static_cast<size_t>(p.width) * p.height * 3;
}
