// The console on Windows, drawn the way the Unix terminal is: the cursor
// and the colour are only remembered, each character goes with its
// attribute into a copy of the console's cells, and at the end of a frame
// the rectangle of cells that changed goes to the console with
// WriteConsoleOutputW: in one call where it holds at most callcells cells,
// else in bands of rows that do. So drawing neither moves the console's
// cursor nor sets its attribute: the window never jumps to follow a
// cursor, and the console keeps its own colours whenever and however the
// clock is ended, with no handler to run. The cursor is moved only from a
// reading of the console made just before, and only inside the window
// that reading found, so that the window stays wherever the user scrolls
// it.
//
// A console as people have it is not a fixed 80x25 buffer whose top is in
// view: it has scrollback with the window far down it, it may be smaller
// than the dial (a split pane), it is resized and reflowed, and other
// programs write to it. So cells are counted from the top-left cell of the
// window as it stood when the clock started (or, with --center, from where
// that puts the dial in the window's middle, which may lie left of or above
// the buffer), only cells inside the buffer are read or written, and once a
// second the layer reads back the buffer's size and the cells it drew (a
// band of them a second, where they are more than one call takes), to tell
// the clock when they are no longer what it drew.
#include "console.h"

#include "box.h"
#include "codepage.h"
#include "terminal/terminal_win32.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <iostream>
#include <streambuf>

// The most cells one console call carries. Before Windows 8 a call's cells
// pass through a heap of 64 KB that the process shares with the console's
// other traffic, and a call that does not fit fails; 8,000 cells (32,000
// bytes) fit well. The big dial's largest frame is some 48,000 cells. The
// tests build a clock with a much smaller limit, to draw in many bands.
#ifndef BCDCLOCK_CALLCELLS
#define BCDCLOCK_CALLCELLS 8000
#endif
static const int callcells = BCDCLOCK_CALLCELLS;

static bool onconsole;     // false when standard output is a file or a pipe
static WORD wanted = 7;    // the attribute of the text written next
static COORD origin;       // the buffer cell of column 1, row 1, perhaps outside it
static int cx = 1, cy = 1; // the cell the next character goes to, from the origin
static bool unwritten;     // a frame's write failed while the console still answered
static bool checkdue;      // a frame has been drawn since the last read-back
static bool redrawing;     // the next frame is the whole one a lost screen asked for
static int nextband;       // the kept row (from the origin) the next read-back reads from

// The buffer's size, the window and the cursor, as last read.
static CONSOLE_SCREEN_BUFFER_INFO seen;

// The window the dial was last placed in (its top-left cell is where a
// dial that owns the window keeps the cursor), and after a change of the
// buffer's size the rows the dial owns: the window as the user scrolls it
// may be elsewhere.
static SMALL_RECT home;

// The kept cells from the origin: what the console holds there, as last
// read back or written (the cells of a frame are put here, and those that
// changed are written from here), and what the clock drew (a zero
// character where it drew nothing).
// The rectangle of the current frame's changed cells is empty while its
// left edge is past its right one.
static CHAR_INFO onscreen[keptrows][keptcols];
static CHAR_INFO drawn[keptrows][keptcols];
static SMALL_RECT changed = {keptcols, keptrows, -1, -1};

// The character of a kept cell whose content is not known, after a call
// that failed: the clock draws no such character, so that the next whole
// frame writes the cell again.
static const WCHAR unknownchar = 0xFFFF;

// The kept cells in use, from the origin: those of the box at its size,
// and of a larger box drawn since what was drawn was last forgotten. Only
// these are read back and compared each second, so that a dial at its
// own size costs what it did before the big one.
static int reachx, reachy;

// Widens the kept cells in use to the box's cells at its size now.
static void reachbox() {
    int left, top, right, bottom;
    boxcells(&left, &top, &right, &bottom);
    reachx = right > reachx ? right : reachx;
    reachy = bottom > reachy ? bottom : reachy;
}

// True when a cell counted from the origin is one the clock keeps and lies
// inside the buffer.
static bool inbuffer(int x, int y) {
    int bx = origin.X + x - 1, by = origin.Y + y - 1;
    return x >= 1 && y >= 1 && x <= keptcols && y <= keptrows && bx >= 0 && by >= 0 &&
           bx < seen.dwSize.X && by < seen.dwSize.Y;
}

// Puts a character, in an attribute, in its cell of the copy, for the
// next write to take if it changes the cell. A cell outside the buffer is
// left out, so nothing wraps or scrolls.
static void putcell(int x, int y, wchar_t ch, WORD attr) {
    if (!inbuffer(x, y))
        return;
    CHAR_INFO &there = onscreen[y - 1][x - 1];
    if (there.Char.UnicodeChar == ch && there.Attributes == attr)
        return;
    there.Char.UnicodeChar = ch;
    there.Attributes = attr;
    SHORT cellx = static_cast<SHORT>(x - 1), celly = static_cast<SHORT>(y - 1);
    changed.Left = cellx < changed.Left ? cellx : changed.Left;
    changed.Right = cellx > changed.Right ? cellx : changed.Right;
    changed.Top = celly < changed.Top ? celly : changed.Top;
    changed.Bottom = celly > changed.Bottom ? celly : changed.Bottom;
}

// The buffer behind std::cout on a console: each byte becomes the
// character it shows in code page 437, in UTF-16, so the dial looks the
// same whatever the console's code page is (UTF-8, 1252, 932...), and that
// code page is neither read nor changed. What the clock draws in the
// buffer is remembered, for the read-back to compare.
class consolebuf : public std::streambuf {
  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        wchar_t ch = static_cast<wchar_t>(cp437char(static_cast<unsigned char>(c)));
        int x = cx++;
        if (inbuffer(x, cy)) {
            drawn[cy - 1][x - 1].Char.UnicodeChar = ch;
            drawn[cy - 1][x - 1].Attributes = wanted;
        }
        putcell(x, cy, ch, wanted);
        return c;
    }
};

static consolebuf consolebuffer;

// Where the origin belongs in a window, with --center: the cell that puts
// the box (at the size the window gives it) in its middle, its top-left
// where the box does not fit. Without the option the origin stays where it
// is.
static void placeorigin(const SMALL_RECT &w, COORD *at) {
    int dx, dy;
    if (fitbox(w.Right - w.Left + 1, w.Bottom - w.Top + 1, &dx, &dy))
        *at = COORD{static_cast<SHORT>(w.Left + dx), static_cast<SHORT>(w.Top + dy)};
}

// The rows of a band of cells w wide that one console call carries: at
// least one.
static int bandrows(int w) {
    return callcells / w > 1 ? callcells / w : 1;
}

// A test build's console that fails calls as a console short of room
// does: the first BCDCLOCK_FAILWRITES writes of cells, and every read of
// them for the first BCDCLOCK_FAILREADMS milliseconds; with
// BCDCLOCK_FAILMOVES, also the write that blanks the cells of a dial that
// moves.
#ifdef BCDCLOCK_FAILWRITES
static int writesfailing = BCDCLOCK_FAILWRITES;
static const DWORD readsfailuntil = GetTickCount() + BCDCLOCK_FAILREADMS;
#endif

// The buffer cells of a rectangle of kept cells (from the origin, 0-based,
// inclusive).
static SMALL_RECT bufferrect(int left, int top, int right, int bottom) {
    return SMALL_RECT{static_cast<SHORT>(origin.X + left), static_cast<SHORT>(origin.Y + top),
                      static_cast<SHORT>(origin.X + right), static_cast<SHORT>(origin.Y + bottom)};
}

// The kept cells of a rectangle go to the console in one call; false when
// it fails.
static bool putcells(int left, int top, int right, int bottom) {
#ifdef BCDCLOCK_FAILWRITES
    if (writesfailing > 0 && writesfailing--)
        return false;
#endif
    SMALL_RECT region = bufferrect(left, top, right, bottom);
    return WriteConsoleOutputW(terminalscreen(), &onscreen[0][0], COORD{keptcols, keptrows},
                               COORD{static_cast<SHORT>(left), static_cast<SHORT>(top)}, &region);
}

// What the console holds in a rectangle of kept cells is read into them
// in one call; false when it fails.
static bool getcells(int left, int top, int right, int bottom) {
#ifdef BCDCLOCK_FAILWRITES
    if (GetTickCount() < readsfailuntil)
        return false;
#endif
    SMALL_RECT region = bufferrect(left, top, right, bottom);
    return ReadConsoleOutputW(terminalscreen(), &onscreen[0][0], COORD{keptcols, keptrows},
                              COORD{static_cast<SHORT>(left), static_cast<SHORT>(top)}, &region);
}

// Marks the kept cells the clock drew in a rectangle (from the origin,
// 0-based, inclusive) as not known, after a call on them failed, so that
// the whole frame that follows writes them again.
static void forgetkept(int left, int top, int right, int bottom) {
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (drawn[y][x].Char.UnicodeChar != 0)
                onscreen[y][x].Char.UnicodeChar = unknownchar;
}

// The box's kept cells in use that lie inside the buffer, from the origin,
// 0-based, right and bottom exclusive: a centred origin left of or above
// the buffer leaves the first kept columns or rows out. False when none
// does.
static bool keptinbuffer(int *left, int *top, int *right, int *bottom) {
    boxcells(left, top, right, bottom);
    *left = *left - 1 > -origin.X ? *left - 1 : -origin.X;
    *top = *top - 1 > -origin.Y ? *top - 1 : -origin.Y;
    *right = seen.dwSize.X - origin.X < reachx ? seen.dwSize.X - origin.X : reachx;
    *bottom = seen.dwSize.Y - origin.Y < reachy ? seen.dwSize.Y - origin.Y : reachy;
    return *left < *right && *top < *bottom;
}

// Reads back a band of kept rows, from top to last, into their places in
// the copy, in one call; a band that cannot be read is marked as not
// known. The next second's band is the one after it.
static void readband(int left, int right, int top, int last) {
    if (!getcells(left, top, right - 1, last))
        forgetkept(left, top, right - 1, last);
    nextband = last + 1;
}

// Reads back every band of the kept cells in use inside the buffer.
static void readallkept() {
    int left, top, right, bottom;
    if (!keptinbuffer(&left, &top, &right, &bottom))
        return;
    int rows = bandrows(right - left);
    for (int y = top; y < bottom; y += rows)
        readband(left, right, y, y + rows < bottom ? y + rows - 1 : bottom - 1);
}

// Reads back the next band of them, a second's one call: from the first
// row again after the last band, or when the cells in use changed.
static void readnextband() {
    int left, top, right, bottom;
    if (!keptinbuffer(&left, &top, &right, &bottom))
        return;
    int rows = bandrows(right - left);
    int from = nextband < top || nextband >= bottom ? top : nextband;
    readband(left, right, from, from + rows < bottom ? from + rows - 1 : bottom - 1);
}

// The line below the dial's box, in the window as last read: where a
// centred or wandering clock leaves the cursor when it ends, so that
// cmd's prompt comes after the dial; the window's last line where the box
// reaches it or beyond.
static COORD belowbox() {
    int left, top, right, bottom;
    boxcells(&left, &top, &right, &bottom);
    int y = origin.Y + bottom;
    y = y > seen.srWindow.Bottom ? seen.srWindow.Bottom : y;
    y = y < seen.srWindow.Top ? seen.srWindow.Top : y;
    return COORD{0, static_cast<SHORT>(y)};
}

// The rows below the box in the dial's rows, across them: what a clock on
// the console's own buffer blanks when it ends, so that cmd's prompt, which
// comes after the readout, stands on a clean line. Only remembered.
static void leaverowsbelow() {
    if (ownswindow())
        return;
    int left, top, right, bottom;
    boxcells(&left, &top, &right, &bottom);
    SHORT first = static_cast<SHORT>(origin.Y + bottom);
    leaveblank(SMALL_RECT{home.Left, first > home.Top ? first : home.Top, home.Right, home.Bottom},
               seen.wAttributes);
}

// On a console the text goes out as cells, through the buffer above, and
// what the console holds where the dial goes is read once, so that a frame
// writes only what it changes. Redirected to a file or a pipe, the bytes
// go out as they are: in binary mode the C runtime hands them on
// untouched. The clock writes no newlines, so nothing else changes.
void openconsole() {
    DWORD mode = 0;
    if (GetConsoleMode(terminalscreen(), &mode) &&
        GetConsoleScreenBufferInfo(terminalscreen(), &seen)) {
        onconsole = true;
        home = seen.srWindow;
        origin = COORD{home.Left, home.Top};
        placeorigin(home, &origin);
        reachbox();
        readallkept();
        if (ownswindow())
            leavecursor(belowbox());
        leaverowsbelow();
        std::cout.rdbuf(&consolebuffer);
    } else {
        _setmode(_fileno(stdout), _O_BINARY);
    }
}

// Only remembered: the next characters go to that cell.
void gotoxy(int x, int y) {
    cx = x;
    cy = y;
}

// Only remembered: the attribute already uses the console's bits.
void textcolor(int c) {
    wanted = static_cast<WORD>(attribute(c));
}

// A console has sixteen background colours (the BACKGROUND_* bits); a
// file or a pipe keeps the bytes alone, and with them the full block.
bool backcolor(int c) {
    if (!onconsole)
        return false;
    wanted = static_cast<WORD>(backattribute(c));
    return true;
}

// True when a cell of the buffer is inside the window as last read (by
// the read-back just made, where the cursor is moved).
static bool inwindow(COORD cell) {
    const SMALL_RECT &w = seen.srWindow;
    return cell.X >= w.Left && cell.X <= w.Right && cell.Y >= w.Top && cell.Y <= w.Bottom;
}

// The changed cells, all inside the buffer as last read, go to the
// console: in one call where they are at most callcells, else in bands of
// rows. A write to a buffer that shrank in between is clipped to it, and
// the read-back finds the new size; a write fails when the console cannot
// take it (too many cells at once for the console of an older Windows).
// The cells of a band that failed are then read back, so that the copy
// holds what the console does (or, where that fails too, marked as not
// known), and the next check draws everything again; false when the
// console no longer answers at all.
static bool writechanged() {
    if (changed.Left > changed.Right)
        return true;
    const SMALL_RECT was = changed;
    changed = SMALL_RECT{keptcols, keptrows, -1, -1};
    int rows = bandrows(was.Right - was.Left + 1);
    bool failed = false;
    for (int y = was.Top; y <= was.Bottom; y += rows) {
        int last = y + rows - 1 < was.Bottom ? y + rows - 1 : was.Bottom;
        if (putcells(was.Left, y, was.Right, last))
            continue;
        failed = true;
        if (!getcells(was.Left, y, was.Right, last))
            forgetkept(was.Left, y, was.Right, last);
    }
    if (!failed)
        return true;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(terminalscreen(), &info))
        return false;
    unwritten = true;
    return true;
}

// The frame's changed cells go to the console. The cursor is left alone
// here: the reading of the window is up to a second old, and a cursor put
// in a window the user has scrolled away since would scroll it back. A
// frame that cannot reach the console ends the clock.
bool endframe() {
    if (!onconsole)
        return static_cast<bool>(std::cout.flush());
    checkdue = !redrawing;
    redrawing = false;
    if (!writechanged()) {
        errno = EIO;
        return false;
    }
    if (ownswindow())
        leavecursor(belowbox());
    return true;
}

// Puts the cursor where the drawing left it (after the readout), or for a
// dial that owns the window at the top-left cell of the window it was
// placed in, where no shrink of the window can make the console keep the
// cursor in view at the cost of dial rows; only when it is not there
// already, and only inside the window as just read: a cursor moved
// outside the window would scroll it, and a window the user has scrolled
// away is left where it is. Called right after the read-back, so that
// the reading is a few milliseconds old at most.
static void placecursor() {
    COORD cursor{static_cast<SHORT>(origin.X + cx - 1), static_cast<SHORT>(origin.Y + cy - 1)};
    if (ownswindow())
        cursor = COORD{home.Left, home.Top};
    bool there = cursor.X == seen.dwCursorPosition.X && cursor.Y == seen.dwCursorPosition.Y;
    if (!there && inwindow(cursor) && movecursor(cursor))
        seen.dwCursorPosition = cursor;
}

// True when a cell the clock drew and can still see no longer holds what it
// drew, as last read back into the kept cells, or is not known.
static bool notasdrawn() {
    for (int y = 0; y < reachy; ++y)
        for (int x = 0; x < reachx; ++x)
            if (drawn[y][x].Char.UnicodeChar != 0 && inbuffer(x + 1, y + 1) &&
                (onscreen[y][x].Char.UnicodeChar != drawn[y][x].Char.UnicodeChar ||
                 (onscreen[y][x].Attributes & 0xFF) != drawn[y][x].Attributes))
                return true;
    return false;
}

// Forgets what the clock drew, where it no longer stands or the console
// has moved its lines: the cells the clock knew of hold something else.
// A kept cell not known is taken for a blank, since nothing draws it again.
// The cells in use are then the box's alone.
static void forgetdrawn() {
    for (int y = 0; y < reachy; ++y)
        for (int x = 0; x < reachx; ++x) {
            drawn[y][x] = CHAR_INFO{};
            if (onscreen[y][x].Char.UnicodeChar == unknownchar) {
                onscreen[y][x].Char.UnicodeChar = L' ';
                onscreen[y][x].Attributes = seen.wAttributes;
            }
        }
    reachx = reachy = 0;
    reachbox();
}

// Blanks a run of cells from a buffer cell on, row after row, in the
// console's attribute as last read: a call that carries no cells, so that
// it goes through where a write of cells does not.
static void blankrun(COORD from, DWORD cells) {
    DWORD done = 0;
    FillConsoleOutputCharacterW(terminalscreen(), L' ', cells, from, &done);
    FillConsoleOutputAttribute(terminalscreen(), seen.wAttributes, cells, from, &done);
}

// Blanks a rectangle of buffer cells, in one run for rows as wide as the
// buffer, else a run a row.
static void blankrect(const SMALL_RECT &r) {
    DWORD cols = static_cast<DWORD>(r.Right - r.Left + 1);
    if (r.Left == 0 && r.Right == seen.dwSize.X - 1) {
        blankrun(COORD{0, r.Top}, cols * static_cast<DWORD>(r.Bottom - r.Top + 1));
        return;
    }
    for (int y = r.Top; y <= r.Bottom; ++y)
        blankrun(COORD{r.Left, static_cast<SHORT>(y)}, cols);
}

// Moves the dial to another origin. The cells it drew at the old one are
// blanked in the console's attribute, in one write, from what the last
// read-back found around them; the rest is left alone. Where that write
// fails, the rectangle of those cells is blanked without it, so that no
// old dial is left beside the new one: the clock forgets the cells it drew
// there, and never compares them again.
static void moveorigin(COORD at) {
    SMALL_RECT old = {keptcols, keptrows, -1, -1};
    for (int y = 1; y <= reachy; ++y)
        for (int x = 1; x <= reachx; ++x)
            if (drawn[y - 1][x - 1].Char.UnicodeChar != 0 && inbuffer(x, y)) {
                putcell(x, y, L' ', seen.wAttributes);
                old.Left = x - 1 < old.Left ? static_cast<SHORT>(x - 1) : old.Left;
                old.Right = x - 1 > old.Right ? static_cast<SHORT>(x - 1) : old.Right;
                old.Top = y - 1 < old.Top ? static_cast<SHORT>(y - 1) : old.Top;
                old.Bottom = static_cast<SHORT>(y - 1);
            }
    forgetdrawn();
    bool failedbefore = unwritten;
    unwritten = false;
#ifdef BCDCLOCK_FAILMOVES
    writesfailing = 1;
#endif
    writechanged();
    if (unwritten && old.Left <= old.Right)
        blankrect(bufferrect(old.Left, old.Top, old.Right, old.Bottom));
    unwritten = unwritten || failedbefore;
    origin = at;
}

// True when a window stands where the dial was last placed: its top-left
// cell is that window's.
static bool athome(const SMALL_RECT &w) {
    return w.Left == home.Left && w.Top == home.Top;
}

// The first of n cells that start at a cell, moved back as far as needed
// to end inside a length of the buffer.
static SHORT fitin(int at, int n, int length) {
    at = at < length - n ? at : length - n;
    return static_cast<SHORT>(at > 0 ? at : 0);
}

// Where the dial's rows are after a change of the buffer's size: the
// window as it stands, where the user had not scrolled it away from them
// (the window stood where the dial was placed, at the reading before) and
// it shows the cursor the clock left (a console that moves the window as
// it resizes keeps the cursor with its line, and in view). Else they are
// the rows the dial was placed in, as many and as wide, moved back as far
// as needed to fit the buffer, so that the history the user is reading,
// whatever the window shows of it now, is left as it is.
static void rehome(bool scrolledaway) {
    const SMALL_RECT &w = seen.srWindow;
    if (!scrolledaway && inwindow(seen.dwCursorPosition)) {
        home = w;
        return;
    }
    int cols = home.Right - home.Left + 1, rows = home.Bottom - home.Top + 1;
    SHORT left = fitin(home.Left, cols, seen.dwSize.X), top = fitin(home.Top, rows, seen.dwSize.Y);
    int right = left + cols < seen.dwSize.X ? left + cols : seen.dwSize.X;
    int bottom = top + rows < seen.dwSize.Y ? top + rows : seen.dwSize.Y;
    home = SMALL_RECT{left, top, static_cast<SHORT>(right - 1), static_cast<SHORT>(bottom - 1)};
}

// A buffer of another size holds whatever the console made of its lines,
// old dials among them: the dial's rows are cleared, what was drawn there
// forgotten, and the dial starts again at their top-left, or in their
// middle.
static void startagain(bool scrolledaway) {
    rehome(scrolledaway);
    blankrect(home);
    forgetdrawn();
    origin = COORD{home.Left, home.Top};
    placeorigin(home, &origin);
    reachbox();
    leaverowsbelow();
}

// With --center, a window of another size in the same buffer: the dial
// moves to its middle, at the size it gives, its old cells blanked; a
// dial that owns the window has it as its rows. True when it moved.
static bool followwindow() {
    COORD at = origin;
    int wasscale = boxscale();
    placeorigin(seen.srWindow, &at);
    if (ownswindow())
        home = seen.srWindow;
    if (at.X == origin.X && at.Y == origin.Y && boxscale() == wasscale)
        return false;
    moveorigin(at);
    return true;
}

// True when the window's size differs between two readings.
static bool windowresized(const SMALL_RECT &a, const SMALL_RECT &b) {
    return a.Right - a.Left != b.Right - b.Left || a.Bottom - a.Top != b.Bottom - b.Top;
}

// A console's screen buffer keeps what was drawn on it, until it is
// resized (and perhaps reflowed) or another program writes over the dial;
// the console says nothing of either. So the buffer's size, the window and
// the cursor are read, a buffer of another size has the dial start again
// in its rows, and a window of another size has a centred dial follow it
// (a window only scrolled through the buffer moves nothing); then the
// cells the clock drew are read back (all of them after a change of size;
// where they are more than one call takes, else a band of them each
// second, so that a change there is found within as many seconds as there
// are bands) and compared with what it drew: any difference, of character
// or of colour, and the clock draws everything again. The cursor is then
// put in place, from this reading. Two console calls in a quiet second.
// Once after each frame, in the loop's pass that follows it within
// milliseconds: so once a second, and never between the start of a second
// and its refresh. Not after the whole frame that a lost screen asked for,
// so that a console that keeps changing the cells (a font that draws the
// frame twice as wide) has the dial drawn whole once a second, not again
// and again.
bool screenlost() {
    if (!onconsole || !checkdue)
        return false;
    checkdue = false;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(terminalscreen(), &info))
        return false;
    bool resized = info.dwSize.X != seen.dwSize.X || info.dwSize.Y != seen.dwSize.Y;
    bool newwindowsize = windowresized(info.srWindow, seen.srWindow);
    bool scrolledaway = !athome(seen.srWindow);
    bool lost = unwritten || resized;
    unwritten = false;
    seen = info;
    if (resized) {
        startagain(scrolledaway);
        readallkept();
    } else {
        if (newwindowsize && followwindow())
            lost = true;
        readnextband();
    }
    redrawing = notasdrawn() || lost;
    placecursor();
    return redrawing;
}

// A wandering dial moves to its new place in the window as last read; the
// cells it drew at the old one are blanked. The console is read back each
// second, so nothing else is drawn anew at the minute.
bool turnminute() {
    const SMALL_RECT &w = seen.srWindow;
    if (!onconsole || !wanderbox(w.Right - w.Left + 1, w.Bottom - w.Top + 1))
        return false;
    COORD at = origin;
    home = w;
    placeorigin(home, &at);
    moveorigin(at);
    return true;
}
