// The console on a Unix terminal: cursor and colour become escape sequences
// in the same byte stream as the text, so their order is kept by
// construction, and each frame leaves in a single write. Between frames the
// terminal is left in its own colours.
//
// A terminal is only its window, unlike a console's screen buffer: it wraps
// at its right edge, scrolls at its bottom, and other programs write to it
// while the clock is stopped. So the layer draws only the cells that fit,
// and tells the clock when the screen may have lost what was drawn.
#include "console.h"

#include "box.h"
#include "codepage.h"
#include "vt.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <streambuf>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>

static char frame[8192]; // what was drawn since the last write, as UTF-8
static size_t framelen;

static const int unlimited = 1 << 20;
static int rows = unlimited, cols = unlimited; // the terminal's size, where it can be read
static int cx = 1, cy = 1;                     // the cell the next character is drawn in
static int ox, oy; // how far the drawing is moved on the screen: to its middle with --center
static int tx = -1, ty = -1;   // where the terminal's cursor stands; -1 unknown
static int lastrow = -1;       // the cursor's row when the last frame ended
static int wanted = VTDEFAULT; // the attribute the next character is drawn in
static int shown = VTDEFAULT;  // the attribute the terminal draws in

static volatile std::sig_atomic_t lost; // set by a resize or a continue
static std::time_t lastframe;           // when the last frame reached the terminal
static std::time_t wholeminute; // the minute (since the epoch) the dial was last drawn whole in

// The cells drawn since the drawing last moved, as gotoxy counts them,
// so that a move clears where the dial stood.
static bool drawn[keptrows][keptcols];

// Waits until a terminal that refuses output for now (stopped with Ctrl+S,
// its open file made non-blocking by another program) takes it again.
// select works on terminals everywhere; poll does not on macOS. False when
// even the wait fails.
static bool waitwritable() {
    fd_set out;
    FD_ZERO(&out);
    FD_SET(STDOUT_FILENO, &out);
    return select(STDOUT_FILENO + 1, nullptr, &out, nullptr, nullptr) >= 0 || errno == EINTR;
}

// Hands the frame to the terminal, waiting out a terminal that refuses it
// for a while. Any other failure drops the frame, and false tells the
// stream, which fails for good.
static bool sendframe() {
    size_t done = 0;
    while (done < framelen) {
        ssize_t n = write(STDOUT_FILENO, frame + done, framelen - done);
        if (n >= 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        bool refused = errno == EAGAIN || errno == EWOULDBLOCK;
        if ((refused && !waitwritable()) || (!refused && errno != EINTR)) {
            framelen = 0;
            return false;
        }
    }
    framelen = 0;
    return true;
}

// The terminal's size, or no limit where standard output is no terminal
// (a pipe, a file): there nothing is clipped.
static void readsize() {
    winsize ws{};
    bool known = ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0;
    rows = known ? ws.ws_row : unlimited;
    cols = known ? ws.ws_col : unlimited;
}

// Adds a character to the frame in a cell of the screen, in an attribute,
// if the cell is on the screen; a cell past the right edge or below the
// bottom is left out, so nothing wraps or scrolls. The cursor and colour
// sequences go out only before a character that is drawn, and only when
// they change something.
static bool drawat(int x, int y, unsigned ch, int attr) {
    if (x < 1 || x > cols || y < 1 || y > rows)
        return true;
    // Room for a cursor move, a colour, the character and the closing reset.
    if (framelen + 64 > sizeof frame && !sendframe())
        return false;
    if (tx != x || ty != y)
        framelen += static_cast<size_t>(std::snprintf(frame + framelen, 24, "\x1b[%d;%dH", y, x));
    framelen += static_cast<size_t>(vtcolor(shown, attr, frame + framelen));
    shown = attr;
    framelen += static_cast<size_t>(utf8(ch, frame + framelen));
    tx = x + 1;
    ty = y;
    return true;
}

// Draws a byte as the glyph it shows in code page 437, at the cursor, and
// remembers its cell.
static bool drawglyph(unsigned char c) {
    int x = cx++;
    if (x >= 1 && x <= keptcols && cy >= 1 && cy <= keptrows)
        drawn[cy - 1][x - 1] = true;
    return drawat(x + ox, cy + oy, cp437char(c), wanted);
}

// Moves the drawing to the middle of the screen as its size now is, after
// a resize from wasrows rows. The cells the dial stood on are blanked in
// the terminal's own colours, in the frame that draws it at its new place;
// the rest is left alone. A terminal shrunk below its cursor scrolls its
// lines up to keep the cursor in view, and the dial with them: it is
// blanked where that put it. A failed write here fails the frame that
// follows, which reports it.
static void placedrawing(int wasrows) {
    int dx = 0, dy = 0;
    boxshift(cols == unlimited ? 0 : cols, rows == unlimited ? 0 : rows, &dx, &dy);
    if (dx == ox && dy == oy)
        return;
    int scrolled = rows < wasrows && lastrow > rows ? lastrow - rows : 0;
    for (int y = 1; y <= keptrows; ++y) {
        for (int x = 1; x <= keptcols; ++x) {
            if (drawn[y - 1][x - 1])
                drawat(x + ox, y + oy - scrolled, ' ', VTDEFAULT);
            drawn[y - 1][x - 1] = false;
        }
    }
    ox = dx;
    oy = dy;
}

// The buffer behind std::cout: each byte becomes the glyph it shows in
// code page 437, and the frame is kept until std::cout is flushed.
class framebuf : public std::streambuf {
  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        return drawglyph(static_cast<unsigned char>(c)) ? c : traits_type::eof();
    }
    // The end of a frame: the terminal goes back to its own colours, so
    // whatever reaches it before the next frame (keys it echoes, the shell
    // once the clock has been ended from outside) is drawn in them. Those
    // may move the cursor too, so the next frame places it anew.
    int sync() override {
        framelen += static_cast<size_t>(vtcolor(shown, VTDEFAULT, frame + framelen));
        shown = VTDEFAULT;
        lastrow = ty;
        tx = ty = -1;
        if (!sendframe())
            return -1;
        lastframe = std::time(nullptr);
        return 0;
    }
};

static framebuf framebuffer;

// Only a flag is set here; the clock loop acts on it. The signal also cuts
// the clock's sleep short, so the redraw follows at once.
static void onsignal(int) {
    lost = 1;
}

// Puts the frame buffer behind std::cout, so that the drawing code keeps
// writing to the standard output stream. A resize (SIGWINCH) and a continue
// after a stop (SIGCONT) are caught, not polled for, so that the quiet
// second costs no extra system call.
void openconsole() {
    std::cout.rdbuf(&framebuffer);
    readsize();
    placedrawing(rows);
    wholeminute = std::time(nullptr) / 60;
    struct sigaction sa {};
    sa.sa_handler = onsignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGWINCH, &sa, nullptr);
    sigaction(SIGCONT, &sa, nullptr);
}

// Only remembered: the terminal's cursor moves when a glyph is drawn in
// a cell that is on the screen.
void gotoxy(int x, int y) {
    cx = x;
    cy = y;
}

// The drawing code sets a colour for every lamp; the terminal only hears
// of the colours that change.
void textcolor(int c) {
    wanted = attribute(c);
}

// The frame buffer's sync closes the frame.
bool endframe() {
    return static_cast<bool>(std::cout.flush());
}

// After a resize or a stop, or a wake far later than the clock meant to
// (the machine was suspended), the screen may hold anything: the size is
// read again and the caller draws everything anew. A terminal cannot be
// read back, and other programs write to it while the clock runs (a
// background job, wall, the kernel on a Linux console), so the dial is
// also drawn whole with the first refresh of every minute. A signal that
// comes between this test and the sleep is seen a second later.
bool screenlost() {
    std::time_t now = std::time(nullptr);
    bool late = lastframe != 0 && now - lastframe > 3;
    bool newminute = now / 60 != wholeminute;
    if (!lost && !late && !newminute)
        return false;
    lost = 0;
    wholeminute = now / 60;
    int wasrows = rows;
    readsize();
    placedrawing(wasrows);
    return true;
}
