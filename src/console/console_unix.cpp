// The console on a Unix terminal: cursor and colour become escape sequences
// in the same byte stream as the text, so their order is kept by
// construction, and each frame leaves in a single write. Between frames the
// terminal is left in its own colours.
//
// A terminal is only its window, unlike a console's screen buffer: it wraps
// at its right edge, scrolls at its bottom, moves its lines as it likes
// when its size changes, and other programs write to it while the clock is
// stopped. So the layer draws only the cells that fit, clears the screen
// when its size has changed, and tells the clock when the screen may have
// lost what was drawn.
#include "console.h"

#include "box.h"
#include "codepage.h"
#include "terminal/terminal_unix.h"
#include "vt.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <streambuf>
#include <string_view>
#include <unistd.h>

// What was drawn since the last write, as UTF-8: room for the whole big
// dial at its largest (some 155 kB with its lamps), so that every frame
// leaves in one write.
static char frame[192 * 1024];
static size_t framelen;

static const int unlimited = 1 << 20;
static int rows = unlimited, cols = unlimited; // the size last read; unlimited off a terminal
static int penx = 1, peny = 1; // the cell the next character is drawn in, as gotoxy counts it
static int shiftx, shifty;     // how far the drawing is moved: to the middle with --center
static int cursorx = -1, cursory = -1; // where the terminal's cursor stands; -1 unknown
static int wantedattr = VTDEFAULT;     // the attribute the next character is drawn in
static int shownattr = VTDEFAULT;      // the attribute the terminal draws in
static bool eightbackgrounds;          // the Linux console: no bright background, nor dark grey

static bool asksize;   // no resize signal reaches the clock: the size is asked for each second
static bool sentsince; // a frame has gone out since the last test for a lost screen
static std::time_t lastsent; // when the last frame reached the terminal

// Hands what was drawn so far to the terminal's owner, which sends it.
// A failure drops the frame, and false tells the stream, which fails for
// good.
static bool sendframe() {
    bool sent = writeframe(frame, framelen);
    framelen = 0;
    return sent;
}

// The terminal's size, or no limit where standard output is no terminal
// (a pipe, a file): there nothing is clipped.
static void readsize() {
    if (!terminalsize(&cols, &rows))
        rows = cols = unlimited;
}

// Moves the terminal's cursor to a cell, as short as the move can be.
// After a cell in the last column terminals differ in where the cursor
// stands (there, or past the edge waiting to wrap): the move is then made
// from nowhere known.
static void moveto(int x, int y) {
    bool known = cursorx <= cols;
    framelen += static_cast<size_t>(
        vtmove(known ? cursorx : -1, known ? cursory : -1, x, y, frame + framelen));
    cursorx = x;
    cursory = y;
}

// Has the terminal draw in an attribute from here on, saying only what
// changes.
static void colour(int attr) {
    framelen += static_cast<size_t>(vtcolor(shownattr, attr, frame + framelen));
    shownattr = attr;
}

// Adds a character to the frame in a cell of the screen, in an attribute,
// if the cell is on the screen; a cell past the right edge or below the
// bottom is left out, so nothing wraps or scrolls. The cursor and colour
// sequences go out only before a character that is drawn, only when they
// change something, and as short as they can be.
static bool drawat(int x, int y, unsigned ch, int attr) {
    if (x < 1 || x > cols || y < 1 || y > rows)
        return true;
    // Room for a cursor move, a colour, the character and the closing reset.
    if (framelen + 64 > sizeof frame && !sendframe())
        return false;
    moveto(x, y);
    colour(attr);
    framelen += static_cast<size_t>(utf8(ch, frame + framelen));
    ++cursorx;
    return true;
}

// Draws a byte as the glyph it shows in code page 437, at the cursor.
static bool drawglyph(unsigned char c) {
    return drawat(penx++ + shiftx, peny + shifty, cp437char(c), wantedattr);
}

// Where no resize signal reaches the clock, the size is asked for once a
// second instead, one ioctl, before the refresh, so that no refresh lands
// outside a new size; where the signal does come, the quiet second asks
// nothing. Chosen again after every signal and minute.
static void choosesizepolling() {
    asksize = rows != unlimited && !resizeheard();
}

// Places the drawing for the terminal's size as last read: in its middle
// with --center, else where gotoxy counts from; and tells the terminal's
// owner the line below the box, where the cursor goes at the end (the
// last line where that one is out of view).
static void placedrawing() {
    if (cols == unlimited || !fitbox(cols, rows, &shiftx, &shifty))
        shiftx = shifty = 0;
    int left, top, right, bottom;
    boxcells(&left, &top, &right, &bottom);
    int below = bottom + shifty + 1;
    promptrow(below < 1 ? 1 : below > rows ? rows : below);
}

// After a change of size the screen holds whatever the terminal made of
// it: terminals rewrap their lines when the width changes, pull lines
// back from their history when they grow, keep their top rows or their
// bottom ones when they shrink, each in its own way, and the dial's old
// cells end up anywhere. The frame that draws the dial anew therefore
// begins by clearing the screen, in the terminal's own colours (the reset
// first, in case another program left colours set), so that the dial
// stands alone. Many terminals (VTE's, alacritty, Konsole's, tmux) push
// the whole screen into their history when it is erased from its first
// cell, which would leave a frozen dial there at every resize: so all
// below the first row is erased from the second, then the first row
// alone. The history above the screen is left alone.
static void clearscreen() {
    static const char clear[] = "\x1b[0m\x1b[2H\x1b[J\x1b[H\x1b[2K";
    for (char c : clear)
        if (c)
            frame[framelen++] = c;
    shownattr = VTDEFAULT;
    cursorx = cursory = -1;
}

// Leaves the cursor where the drawing left it, after the readout, where
// that cell is on the screen; else on the screen's last row, outside the
// dial's box, not on its frame or mask. A dial that owns the whole window
// leaves its hidden cursor at the start of the last row: terminals keep
// the cursor's row in view when they shrink, and some (xterm, st) resize
// the shell's screen behind the alternate one around that row too, which
// keeps the shell's lines there as it does for `less`.
static void parkcursor() {
    int x = penx + shiftx, y = peny + shifty;
    if (ownswindow()) {
        x = 1;
        y = rows == unlimited ? 1 : rows;
    } else if (x < 1 || x > cols || y < 1 || y > rows) {
        x = besidebox(cols, shiftx);
        y = rows;
    }
    moveto(x, y);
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
        if (framelen + 64 > sizeof frame && !sendframe())
            return -1;
        parkcursor();
        colour(VTDEFAULT);
        cursorx = cursory = -1;
        bool sent = sendframe();
        closeframe();
        if (!sent)
            return -1;
        lastsent = std::time(nullptr);
        sentsince = true;
        return 0;
    }
};

static framebuf framebuffer;

// True on the Linux console, as TERM names it (linux, or a variant such
// as linux-16color): the one terminal in use whose backgrounds are only
// the eight normal colours. Only the colours drawn depend on it, so it is
// asked here, once, not of the terminal's owner.
static bool linuxconsole() {
    const char *term = std::getenv("TERM");
    std::string_view name = term ? term : "";
    return name == "linux" || name.starts_with("linux-");
}

// Puts the frame buffer behind std::cout, so that the drawing code keeps
// writing to the standard output stream.
void openconsole() {
    std::cout.rdbuf(&framebuffer);
    eightbackgrounds = linuxconsole();
    readsize();
    placedrawing();
    choosesizepolling();
}

// Reads the size again; true when it has changed.
static bool newsize() {
    int wasrows = rows, wascols = cols;
    readsize();
    return rows != wasrows || cols != wascols;
}

// After a new size the drawing is placed anew, and the frame begins by
// clearing the screen.
static void placeafresh() {
    placedrawing();
    clearscreen();
}

// Moves a wandering dial to its place for the minute: its old cells are
// blanked first, a row at a time (erased, not overwritten), in the
// terminal's own colours, and nothing else is touched.
static void wander() {
    int left, top, right, bottom;
    boxcells(&left, &top, &right, &bottom);
    colour(VTDEFAULT);
    for (int y = top + shifty; y <= bottom + shifty; ++y) {
        int from = left + shiftx < 1 ? 1 : left + shiftx;
        int to = right + shiftx > cols ? cols : right + shiftx;
        if (y < 1 || y > rows || from > to)
            continue;
        moveto(from, y);
        framelen +=
            static_cast<size_t>(std::snprintf(frame + framelen, 16, "\x1b[%dX", to - from + 1));
    }
    placedrawing();
}

// A terminal cannot be read back, and other programs write to it while
// the clock runs (a background job, wall, the kernel on a Linux console),
// so the dial is drawn whole with the first refresh of every minute;
// nothing else is cleared, so that what others wrote outside it stays. A
// wandering dial moves in that frame.
bool turnminute() {
    bool resized = newsize();
    if (resized)
        placeafresh();
    choosesizepolling();
    if (!resized && cols != unlimited && wanderbox(cols, rows))
        wander();
    return true;
}

// Only remembered: the terminal's cursor moves when a glyph is drawn in
// a cell that is on the screen.
void gotoxy(int x, int y) {
    penx = x;
    peny = y;
}

// The drawing code sets a colour for every lamp; the terminal only hears
// of the colours that change.
void textcolor(int c) {
    wantedattr = attribute(c);
}

// A terminal takes any of the sixteen colours as a background (SGR 40 to
// 47 and 100 to 107), but the Linux console only the first eight.
bool backcolor(int c) {
    if (eightbackgrounds)
        return false;
    wantedattr = backattribute(c);
    return true;
}

// The frame buffer's sync closes the frame.
bool endframe() {
    return static_cast<bool>(std::cout.flush());
}

// After a resize or a stop, or a wake far later than the clock meant to
// (the machine was suspended), the screen may hold anything: the size is
// read again and the caller draws everything anew, on a cleared screen
// when the size has changed. A signal that comes between this test and
// the sleep ends the sleep at once, and the next pass sees it. Where no
// resize signal comes, the size is asked for in the pass before each
// second's refresh, not in the one right after it.
bool screenlost() {
    std::time_t now = std::time(nullptr);
    bool late = lastsent != 0 && now - lastsent > 3;
    bool asking = asksize && !sentsince;
    bool lost = terminalstirred() || late;
    sentsince = false;
    if (!lost && !asking)
        return false;
    bool resized = newsize();
    if (resized)
        placeafresh();
    if (!lost && !resized)
        return false;
    choosesizepolling();
    return true;
}
