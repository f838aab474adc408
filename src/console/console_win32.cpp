// The console on Windows: the console API moves the cursor and sets the
// colour, out of band, while the text goes through std::cout; so the text
// written so far is flushed before every such call.
//
// A console as people have it is not a fixed 80x25 buffer whose top is in
// view: it has scrollback with the window far down it, it may be smaller
// than the dial (a split pane), it is resized and reflowed, and other
// programs write to it. So cells are counted from the top-left cell of the
// window as it stood when the clock started, only cells inside the buffer
// are written, and once a second the layer reads back the buffer's size and
// the cells it drew, to tell the clock when they are no longer what it drew.
#include "console.h"

#include "codepage.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <iostream>
#include <streambuf>

static bool onconsole;        // false when standard output is a file or a pipe
static WORD ownattribute = 7; // the console's attribute before the clock drew
static WORD wanted = 7;       // the attribute of the text written next
static COORD origin;          // the window's top-left cell when the clock started
static COORD buffersize;      // the screen buffer's size, as last read
static int cx = 1, cy = 1;    // the cell the next character goes to, from the origin

// What the clock drew, cell by cell from the origin: the character and its
// attribute; a zero character for a cell it has not drawn. The dial lies
// well inside; cells beyond are drawn but not checked.
static const int keptcols = 64, keptrows = 32;
static wchar_t keptchar[keptrows][keptcols];
static WORD keptattr[keptrows][keptcols];
static CHAR_INFO readback[keptrows * keptcols];
static DWORD lastcheck; // GetTickCount of the last read-back

// Held for every console call of the clock's, and for good by the handler
// of a console control event, so that no colour is set after the handler
// has given the console its own attribute back.
static CRITICAL_SECTION drawing;

static HANDLE output() {
    return GetStdHandle(STD_OUTPUT_HANDLE);
}

// The buffer cell of a cell counted from the origin, and whether it is
// inside the buffer.
static bool incell(int x, int y, COORD *cell) {
    cell->X = static_cast<SHORT>(origin.X + x - 1);
    cell->Y = static_cast<SHORT>(origin.Y + y - 1);
    return x >= 1 && y >= 1 && cell->X < buffersize.X && cell->Y < buffersize.Y;
}

// The buffer behind std::cout on a console: each byte goes out as the
// character it shows in code page 437, in UTF-16, so the dial looks the
// same whatever the console's code page is (UTF-8, 1252, 932...), and
// that code page is neither read nor changed. A character whose cell lies
// outside the buffer is left out, so nothing wraps or scrolls; one in the
// buffer's bottom-right cell is put there without moving the cursor, since
// writing it would scroll the buffer.
class consolebuf : public std::streambuf {
    wchar_t text[256];
    DWORD len = 0;

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        wchar_t ch = static_cast<wchar_t>(cp437char(static_cast<unsigned char>(c)));
        int x = cx++, y = cy;
        COORD cell;
        if (!incell(x, y, &cell))
            return c;
        if (x <= keptcols && y <= keptrows) {
            keptchar[y - 1][x - 1] = ch;
            keptattr[y - 1][x - 1] = wanted;
        }
        if (cell.X == buffersize.X - 1 && cell.Y == buffersize.Y - 1) {
            if (sync() != 0)
                return traits_type::eof();
            DWORD done = 0;
            EnterCriticalSection(&drawing);
            WriteConsoleOutputCharacterW(output(), &ch, 1, cell, &done);
            WriteConsoleOutputAttribute(output(), &wanted, 1, cell, &done);
            LeaveCriticalSection(&drawing);
            return c;
        }
        if (len == sizeof text / sizeof text[0] && sync() != 0)
            return traits_type::eof();
        text[len++] = ch;
        return c;
    }
    int sync() override {
        DWORD done = 0;
        EnterCriticalSection(&drawing);
        bool ok = len == 0 || (WriteConsoleW(output(), text, len, &done, nullptr) && done == len);
        LeaveCriticalSection(&drawing);
        len = 0;
        if (ok)
            return 0;
        errno = EIO;
        return -1;
    }
};

static consolebuf consolebuffer;

// Ctrl+C, Ctrl+Break, the window closed, a logoff: the console gets its
// own attribute back, even in the middle of a frame, and the system's own
// handling then ends the process while the drawing stays held.
static BOOL WINAPI onending(DWORD) {
    EnterCriticalSection(&drawing);
    SetConsoleTextAttribute(output(), ownattribute);
    return FALSE;
}

// On a console the text goes out as characters, through the buffer above.
// Redirected to a file or a pipe, the bytes go out as they are: in binary
// mode the C runtime hands them on untouched. The clock writes no
// newlines, so nothing else changes. The console's own attribute is kept
// for the end of each frame and for a control event.
void openconsole() {
    InitializeCriticalSection(&drawing);
    DWORD mode = 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleMode(output(), &mode) && GetConsoleScreenBufferInfo(output(), &info)) {
        onconsole = true;
        ownattribute = info.wAttributes;
        origin = COORD{info.srWindow.Left, info.srWindow.Top};
        buffersize = info.dwSize;
        lastcheck = GetTickCount();
        std::cout.rdbuf(&consolebuffer);
        SetConsoleCtrlHandler(onending, TRUE);
    } else {
        _setmode(_fileno(stdout), _O_BINARY);
    }
}

// The cursor is moved only to a cell inside the buffer; the characters for
// a cell outside are left out anyway. The handle is fetched anew each time.
void gotoxy(int x, int y) {
    std::cout.flush();
    cx = x;
    cy = y;
    COORD cell;
    if (!onconsole || !incell(x, y, &cell))
        return;
    EnterCriticalSection(&drawing);
    SetConsoleCursorPosition(output(), cell);
    LeaveCriticalSection(&drawing);
}

// The attribute goes to the console as it is: it already uses the console's bits.
void textcolor(int c) {
    std::cout.flush();
    wanted = static_cast<WORD>(attribute(c));
    if (!onconsole)
        return;
    EnterCriticalSection(&drawing);
    SetConsoleTextAttribute(output(), wanted);
    LeaveCriticalSection(&drawing);
}

// Between frames the console is in its own colours again, so whatever is
// written to it next (the shell once the clock has been ended) looks as it
// did before the clock. Redirected output has no colours to restore.
bool endframe() {
    if (!std::cout.flush())
        return false;
    if (onconsole) {
        EnterCriticalSection(&drawing);
        SetConsoleTextAttribute(output(), ownattribute);
        LeaveCriticalSection(&drawing);
    }
    return true;
}

// True when a cell the clock drew and can still see no longer holds what
// it drew; read in one call for the whole rectangle of kept cells.
static bool writtenover() {
    COORD corner;
    incell(1, 1, &corner);
    int cols = buffersize.X - corner.X, rows = buffersize.Y - corner.Y;
    cols = cols < keptcols ? cols : keptcols;
    rows = rows < keptrows ? rows : keptrows;
    if (cols <= 0 || rows <= 0)
        return false;
    SMALL_RECT area{corner.X, corner.Y, static_cast<SHORT>(corner.X + cols - 1),
                    static_cast<SHORT>(corner.Y + rows - 1)};
    COORD shape{static_cast<SHORT>(cols), static_cast<SHORT>(rows)};
    if (!ReadConsoleOutputW(output(), readback, shape, COORD{0, 0}, &area))
        return false;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            const CHAR_INFO &cell = readback[y * cols + x];
            if (keptchar[y][x] != 0 && (cell.Char.UnicodeChar != keptchar[y][x] ||
                                        (cell.Attributes & 0xFF) != keptattr[y][x]))
                return true;
        }
    }
    return false;
}

// A console's screen buffer keeps what was drawn on it, until it is
// resized (and perhaps reflowed) or another program writes over the dial;
// the console says nothing of either. So the buffer's size and the cells
// the clock drew are read back (two console calls) and compared with what
// it drew; any difference and the clock draws everything again. Half a
// second apart at least: the loop's pass right after a refresh comes within
// milliseconds, so this is once a second, before the second's refresh.
bool screenlost() {
    DWORD now = GetTickCount();
    if (!onconsole || now - lastcheck < 500)
        return false;
    lastcheck = now;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    EnterCriticalSection(&drawing);
    bool read = GetConsoleScreenBufferInfo(output(), &info);
    bool resized = read && (info.dwSize.X != buffersize.X || info.dwSize.Y != buffersize.Y);
    if (resized)
        buffersize = info.dwSize;
    bool lost = resized || writtenover();
    LeaveCriticalSection(&drawing);
    return lost;
}
