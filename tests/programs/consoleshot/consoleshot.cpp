// consoleshot: the Windows side of the console tests. It sets its console
// up as a scenario asks, puts text on it, starts the clock in the same
// console and writes what the console's screen buffer holds at the
// scenario's moments (the byte of every cell in the output code page, its
// character and its attribute), where the cursor and the window stand,
// the console's attribute between frames and after the clock has been
// ended, and the UTC and local time of the last reading, to a file the
// tests read. The console's attribute is ATTRIBUTE (hexadecimal) when the
// clock starts; OPTION, when given, is the clock's one argument (--local,
// --utc, --center, --wander, --big). Cells of a reading are told from the
// dial's origin, the cell of its column 1, row 1: the window's top-left
// cell when the clock started, with --center where that puts the dial's
// box in the window's middle (with --big the box of the big dial's size
// in the window), and with --wander wherever a whole frame of
// the dial is found.
//   consoleshot SCENARIO CODEPAGE ATTRIBUTE OUTFILE CLOCK [OPTION]
// The scenarios:
//   plain       an 80x25 console; one whole frame in the middle of a second
//   scrollback  a buffer of 300 lines of history, its window at lines
//               101 to 125; one whole frame
//   small       a 30x10 buffer; what the clock drew after 2.5 s, then the
//               buffer grown to 80x25 and a whole frame 1.5 s later
//   written     another program's 30 lines scroll the console while the
//               clock runs; the screen right after, and a whole frame 1.5 s
//               later
//   tall        a 10-row window at lines 101 to 110 of a 300-line buffer:
//               where the window stands for 3 s, and one whole frame
//   narrow      a 30-column window in a 120-column buffer: the same
//   scrolled    the scrollback buffer, its window scrolled to the top 2 s
//               after the clock started: the same
//   shrunk      the scrollback buffer, its window scrolled to the top,
//               shrunk to 50 lines, which no longer hold the dial: the
//               screen right after, and a whole frame 1.5 s later, the
//               dial's origin at line 26
//   resize-CxR-CxR  a console of the first size, in columns and rows, then
//               resized to the second: one whole frame at each ("first"
//               and, 1.5 s after the change, "after")
//   window-CxR-CxR  a window of the first size at the top-left of a
//               120x40 buffer, then of the second: the same
//   narrowgrown the narrow console's buffer grown to 120x40, its window
//               left as it is: the same
//   letters-CxR a console of that size full of letters: one whole frame
//               ("first"); the letters written over the whole console
//               again ("written"), and a whole frame 1.5 s later
//   wander      an 80x100 buffer full of letters, its window the top 25
//               lines, the test build that reads the clock ahead (with
//               --wander), its minute turning 12 s after its start ("shift",
//               the seconds it reads ahead): the dial found wherever it
//               stands ("first"); the window scrolled 40 lines down, and
//               1.5 s later ("scrolled"); the dial found at another place
//               after that minute ("moved"); the window made 60x20, and
//               1.5 s later ("resized"); the buffer resized to 70x22, and
//               1.5 s later ("after")
//   recoloured  the clock's rows recoloured by another program, characters
//               unchanged ("recoloured"), and a whole frame 1.5 s later
//   recolouredlow  the same, rows 9 to 14 alone
//   saver       the clock with --screensaver: the input's mode before it,
//               while it runs and after it; one whole frame of the buffer
//               then active, and its cursor; whether it still runs 1.5 s
//               after a key's release and a focus event were written into
//               the input; after a key went down with more keys behind it
//               in the same write, its exit code, the events left in the
//               input, the console's own cursor, its own buffer ("ended")
//               and the one active then ("active")
//   saverctrl   the same, ended by Ctrl+C in place of the keys
//   saverkeys   the screensaver in the scrollback buffer, ended by three
//               keys typed 1, 30 and 100 ms apart, three times each: the
//               events left in the input after each, the clock's buffer's
//               size, its window's and its cursor while it ran, and the
//               console's own buffer and window after it
//   placed      the clock with --center, --wander, --big or none in the
//               scrollback buffer, in front of text of consoleshot's;
//               placed-CxR in a console of that size: the input's mode,
//               the console's own cursor and window; while it runs, the
//               buffer active then, its size, window and cursor, the
//               input's mode and the dial found in it ("running"); then
//               three keys typed at it and Ctrl+C: how soon it ended,
//               the events left in the input, its mode, the active
//               buffer, the console's own cursor, window and cells
//               ("ended")
//   placedstart the clock with its option in the scrollback buffer, a key
//               typed before it, ended by Ctrl+C sent as soon as the
//               console shows anything taken, and 2 to 20 ms after, 20
//               times: after each, what was not as the console had it
//   saverrace   the screensaver ended by the Ctrl key going down and a
//               Ctrl+C sent at once, 24 times, each time in a clock of its
//               own (Wine sends no Ctrl+Break to a console's processes, nor
//               any event to a process group): after each, what
//               was not as the console had it ("ok" for nothing): the
//               clock still running, the input's mode, the active buffer
//               (not the console's own), the console's own cursor
//   saverstart  the same, 48 times, a key's release waiting in the input,
//               ended by a Ctrl+C sent while the screensaver takes the
//               console: as soon as the input's mode changes; and the
//               events left in the input
//   scrolls     the scrollback buffer, its window scrolled ten times while
//               the clock runs, each in the middle of a second, far from
//               where it was: whether it still stands there 300 ms into
//               the next second
//   scrolledresize  the scrollback buffer, its window scrolled back to
//               lines 41 to 65 while the clock runs, then the buffer made
//               100 columns wide: a whole frame 1.5 s later
//   recolouring the clock's rows recoloured by another program every 50 ms
//               for four seconds
//   early       an 80x25 console: what it holds 1.5 s after the clock
//               started, with no wait for a whole frame ("early")
//   scrolledgrow-CxR-N  the scrollback buffer, its window scrolled back N
//               lines while the clock runs, then the buffer made C columns
//               wide and the window CxR, where it stands: a whole frame
//               1.5 s later
//   placednul   the placed scenario, the clock's standard input NUL
//   saverback   the screensaver ended by one key, then another ended by a
//               key held down a second (repeated every 30 ms): the
//               milliseconds from each key to the console's own buffer
//               being active again ("saver_backms", "saver_heldms")
//   cornerend   40 lines of 72 letters in an 80x300 buffer, the window
//               the 25 lines down to the cursor, below them; the clock
//               ended by Ctrl+C: the console's own buffer before the
//               clock ("start") and after it ("ended")
#include "harness/dial.h"
#include "harness/shown.h"

#include <windows.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

static const int maxcells = 200 * 150;
static CHAR_INFO bytes[maxcells]; // a reading, in the output code page
static CHAR_INFO chars[maxcells]; // the same cells as UTF-16
static FILE *report;
static HANDLE out;
static COORD origin;   // the window's top-left cell, then the dial's origin
static bool centred;   // the clock runs with --center, or --big
static bool big;       // the clock runs with --big
static int scale = 1;  // the big dial's size in the window as it is now
static bool placed;    // with --center, --wander or --big: the dial owns the window
static bool anycursor; // a frame counts as finished wherever the cursor stands
static bool nulinput;  // the clock's standard input is NUL, not the console

// Text that stood on the console before the clock, in a colour the clock
// never uses.
static const WORD other =
    FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY | BACKGROUND_BLUE;

static CONSOLE_SCREEN_BUFFER_INFO consoleinfo() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(out, &info);
    return info;
}

// Writes text at a 1-based cell counted from the window's top-left, in the
// given attribute.
static void put(int x, int y, const char *text, WORD attr) {
    SetConsoleCursorPosition(
        out, COORD{static_cast<SHORT>(origin.X + x - 1), static_cast<SHORT>(origin.Y + y - 1)});
    SetConsoleTextAttribute(out, attr);
    DWORD n = 0;
    WriteConsoleA(out, text, static_cast<DWORD>(lstrlenA(text)), &n, nullptr);
}

// Puts text partly where the dial goes, and some beside it.
static void putbefore(int cols) {
    char row[201] = {};
    for (int x = 0; x < cols && x < 200; ++x)
        row[x] = 'x';
    put(1, 1, "before the clock", other);
    for (int y : {4, 6, 16})
        put(1, y, row, other);
    put(5, 20, "left alone", other);
}

// Fills the whole buffer with letters, a different one in each cell of a
// row, in the colour the clock never uses.
static void putletters() {
    COORD size = consoleinfo().dwSize;
    for (int y = 0; y < size.Y && y * size.X < maxcells; ++y)
        for (int x = 0; x < size.X; ++x) {
            CHAR_INFO &c = bytes[y * size.X + x];
            c.Char.AsciiChar = static_cast<char>('a' + (x + y) % 26);
            c.Attributes = other;
        }
    SMALL_RECT all{0, 0, static_cast<SHORT>(size.X - 1), static_cast<SHORT>(size.Y - 1)};
    WriteConsoleOutputA(out, bytes, size, COORD{0, 0}, &all);
}

// Half of a margin, rounded down also when it is negative (a window
// smaller than the box).
static int halfmargin(int margin) {
    return margin >= 0 ? margin / 2 : -((1 - margin) / 2);
}

// Where the dial's origin stands in the window as it is now: its top-left
// cell, or with --center where the dial's box has its margins left and
// right, and above and below, one apart at most, the one after the box
// the larger; in a window smaller than the box the margins are negative,
// and the box is cut off on every side.
static COORD dialorigin() {
    SMALL_RECT w = consoleinfo().srWindow;
    int cols = w.Right - w.Left + 1, rows = w.Bottom - w.Top + 1, dx = 0, dy = 0;
    scale = big ? bigfits(cols, rows) : 1;
    if (centred) {
        dx = halfmargin(cols - bigcols(scale)) - (boxleft - 1);
        dy = halfmargin(rows - bigrows(scale)) - (boxtop - 1);
    }
    return COORD{static_cast<SHORT>(w.Left + dx), static_cast<SHORT>(w.Top + dy)};
}

// Reads the whole screen buffer, as bytes and as characters.
static COORD readscreen() {
    COORD size = consoleinfo().dwSize;
    if (size.X * size.Y > maxcells)
        size.Y = static_cast<SHORT>(maxcells / size.X);
    SMALL_RECT all{0, 0, static_cast<SHORT>(size.X - 1), static_cast<SHORT>(size.Y - 1)};
    ReadConsoleOutputA(out, bytes, size, COORD{0, 0}, &all);
    all = SMALL_RECT{0, 0, static_cast<SHORT>(size.X - 1), static_cast<SHORT>(size.Y - 1)};
    ReadConsoleOutputW(out, chars, size, COORD{0, 0}, &all);
    return size;
}

// Writes the last reading as a named screen.
static void writescreen(const char *name, COORD size) {
    std::fprintf(report, "screen %s %d %d\n", name, size.X, size.Y);
    for (int y = 0; y < size.Y; ++y) {
        for (int x = 0; x < size.X; ++x) {
            int i = y * size.X + x;
            std::fprintf(report, "%s%02x:%02x:%04x", x ? " " : "",
                         static_cast<unsigned char>(bytes[i].Char.AsciiChar), bytes[i].Attributes,
                         chars[i].Char.UnicodeChar);
        }
        std::fprintf(report, "\n");
    }
}

static void shot(const char *name) {
    writescreen(name, readscreen());
}

// The cell after the readout, where a refresh leaves the cursor when the
// window shows that cell (the console counts from 0).
static COORD cursorafter() {
    return COORD{static_cast<SHORT>(origin.X + bigcursorx(scale) - 1),
                 static_cast<SHORT>(origin.Y + bigrow(cursoraftery, scale) - 1)};
}

static bool inwindow(const CONSOLE_SCREEN_BUFFER_INFO &info, COORD cell) {
    const SMALL_RECT &w = info.srWindow;
    return cell.X >= w.Left && cell.X <= w.Right && cell.Y >= w.Top && cell.Y <= w.Bottom;
}

// True when the clock has finished a refresh, which leaves the cursor
// after the readout; true at once where the window does not show that
// cell, since the clock then leaves the cursor alone. A centred or
// wandering dial leaves it at the top-left cell of the window it was
// placed in, which is the window's own but where the window was scrolled
// away since. A scenario that reads the cursor itself looks at frames
// alone.
static bool refreshed(const CONSOLE_SCREEN_BUFFER_INFO &info) {
    if (anycursor)
        return true;
    if (placed)
        return !inwindow(info, info.dwCursorPosition) ||
               (info.dwCursorPosition.X == info.srWindow.Left &&
                info.dwCursorPosition.Y == info.srWindow.Top);
    COORD after = cursorafter();
    return !inwindow(info, after) ||
           (info.dwCursorPosition.X == after.X && info.dwCursorPosition.Y == after.Y);
}

// The index in the last reading of a 1-based cell counted from the
// origin; -1 for a cell outside the buffer.
static int cellindex(COORD size, int x, int y) {
    int bx = origin.X + x - 1, by = origin.Y + y - 1;
    return bx < 0 || by < 0 || bx >= size.X || by >= size.Y ? -1 : by * size.X + bx;
}

// True when the readout's row lies in the buffer, whole.
static bool readoutinbuffer(COORD size) {
    int y = bigrow(readouty, scale);
    return cellindex(size, readoutcolumn(0, scale), y) >= 0 &&
           cellindex(size, readoutcolumn(readoutwidth - 1, scale), y) >= 0;
}

// Whether a cell of the last reading (its index, -1 outside the buffer) is
// a lit lamp's, 1, or a dark one's, 0, at the big dial's size now: at size
// 1 a full block in the lamp's colour, above it a blank on that colour
// (its BACKGROUND_* bits). -1 where it is neither.
static int lampcell(int i) {
    if (i < 0)
        return -1;
    int shift = scale > 1 ? 4 : 0;
    if (chars[i].Char.UnicodeChar != (scale > 1 ? L' ' : 0x2588))
        return -1;
    return chars[i].Attributes == litlamp.attribute << shift    ? 1
           : chars[i].Attributes == darklamp.attribute << shift ? 0
                                                                : -1;
}

// True when the last reading holds one whole frame: the readout's bytes
// and characters agree, and the lamps show the time of the readout. Where
// the buffer cuts the readout off, every lamp shows lit or dark.
static bool wholeframe(COORD size) {
    std::string lamps = decodelamps([&](int x, int y) {
        int state = -2;
        for (int row = 0; row < scale; ++row)
            for (int col = 0; col < scale; ++col) {
                int i = cellindex(size, bigcolumn(x, scale) + col, bigrow(y, scale) + row);
                state = state == -2 || state == lampcell(i) ? lampcell(i) : -1;
            }
        return state;
    });
    if (!readoutinbuffer(size))
        return lamps.find('?') == std::string::npos;
    std::string readout;
    for (int cell = 0; cell < readoutwidth; ++cell) {
        int i = cellindex(size, readoutcolumn(cell, scale), bigrow(readouty, scale));
        if (chars[i].Char.UnicodeChar != static_cast<unsigned char>(bytes[i].Char.AsciiChar))
            return false;
        readout += static_cast<char>(chars[i].Char.UnicodeChar);
    }
    return !readoutfrom(readout).empty() && lamps == readoutfrom(readout);
}

// When a frame is read: at once, or in the middle of a second (the clock
// has finished that second's refresh).
enum moment { atonce, midsecond };

static bool goodmoment(moment m) {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    return m == atonce || (now.wMilliseconds >= 300 && now.wMilliseconds <= 700);
}

// Waits for the clock's first whole frame. Wine's first start in a new
// prefix can take many seconds.
static void waitfirstrefresh() {
    for (int waited = 0; waited < 60000; waited += 10) {
        COORD size = readscreen();
        if (refreshed(consoleinfo()) && wholeframe(size))
            return;
        Sleep(10);
    }
}

// Waits for one whole frame of the dial at any origin in the buffer but
// the one given, up to a minute and five seconds, and makes that the
// origin; the origin is left as it was when none came.
static bool finddial(COORD notat) {
    COORD was = origin;
    for (int waited = 0; waited < 65000; waited += 50) {
        COORD size = readscreen();
        CONSOLE_SCREEN_BUFFER_INFO info = consoleinfo();
        for (int y = 1 - boxtop; y <= size.Y - boxbottom; ++y)
            for (int x = 1 - boxleft; x <= size.X - boxright; ++x) {
                origin = COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)};
                if ((x != notat.X || y != notat.Y) && wholeframe(size) && refreshed(info))
                    return true;
            }
        origin = was;
        Sleep(50);
    }
    return false;
}

// Waits until the current minute is at most its given second, so that
// what is read before the next minute is read within this one.
static void waitearlyinminute(int latest) {
    SYSTEMTIME now{};
    for (GetSystemTime(&now); now.wSecond > latest; GetSystemTime(&now))
        Sleep(100);
}

// Reads one whole frame at the moment asked for and writes it, with the
// cursor, the attribute between frames and the time of the reading. On a
// busy machine Wine can still be drawing a refresh at the chosen moment, or
// draw one between the reads, and a new second can begin between the time
// and the screen read: the reading is then taken again, soon.
static void frameshot(const char *name, moment m) {
    SYSTEMTIME at{}, localat{};
    CONSOLE_SCREEN_BUFFER_INFO before{}, after{};
    COORD size{};
    // Lamps alone do not say whether the second's refresh has come: they
    // are read in the middle of a second.
    if (m == atonce && !readoutinbuffer(consoleinfo().dwSize))
        m = midsecond;
    for (int attempt = 0; attempt < 40; ++attempt) {
        for (int waited = 0; !goodmoment(m) && waited < 65000; waited += 10)
            Sleep(10);
        GetSystemTime(&at);
        GetLocalTime(&localat);
        before = consoleinfo();
        size = readscreen();
        after = consoleinfo();
        SYSTEMTIME then{};
        GetSystemTime(&then);
        bool onesecond = then.wSecond == at.wSecond;
        if (onesecond && refreshed(before) && refreshed(after) && wholeframe(size))
            break;
        Sleep(m == atonce ? 20 : 400);
    }
    std::fprintf(report,
                 "cursor %d %d\nwindowcursor %d %d\nutc %d:%d:%d\nlocal %d:%d:%d\nbetween %x\n",
                 after.dwCursorPosition.X - origin.X + 1, after.dwCursorPosition.Y - origin.Y + 1,
                 after.dwCursorPosition.X - after.srWindow.Left,
                 after.dwCursorPosition.Y - after.srWindow.Top, at.wHour, at.wMinute, at.wSecond,
                 localat.wHour, localat.wMinute, localat.wSecond, after.wAttributes);
    writescreen(name, size);
}

static PROCESS_INFORMATION startclock(const char *clock, const char *option) {
    char command[1024];
    std::snprintf(command, sizeof command, "\"%s\" %s", clock, option);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    if (nulinput) {
        SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherited, OPEN_EXISTING, 0, nullptr);
        si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(clock, command, nullptr, nullptr, nulinput, 0, nullptr, nullptr, &si,
                        &pi)) {
        std::fprintf(stderr, "consoleshot: cannot start %s (%lu)\n", clock, GetLastError());
        std::exit(1);
    }
    return pi;
}

// Whether the clock ended within ms: its process, or its main thread, the
// one that draws. Wine at times leaves the process of a clock that Ctrl+C
// ended unsignalled, its threads and its Linux process gone, until it is
// terminated; its main thread is signalled all the same.
static bool endedwithin(const PROCESS_INFORMATION &pi, DWORD ms) {
    HANDLE both[2] = {pi.hProcess, pi.hThread};
    return WaitForMultipleObjects(2, both, FALSE, ms) != WAIT_TIMEOUT;
}

static void endclock(PROCESS_INFORMATION pi) {
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

// Sets the buffer to cols x rows with the window at its top-left, the
// window first shrunk so that the buffer may shrink too.
static void setbuffer(SHORT cols, SHORT rows) {
    SMALL_RECT tiny{0, 0, 0, 0};
    SetConsoleWindowInfo(out, TRUE, &tiny);
    SetConsoleScreenBufferSize(out, COORD{cols, rows});
    SMALL_RECT window{0, 0, static_cast<SHORT>(cols - 1), static_cast<SHORT>(rows - 1)};
    SetConsoleWindowInfo(out, TRUE, &window);
}

// consoleshot itself lives through the Ctrl+C it sends; a handler, unlike
// ignoring Ctrl+C outright, is not handed on to the clock it starts.
static BOOL WINAPI outlive(DWORD) {
    return TRUE;
}

// Where the window stands, read every 100 ms for three seconds: its
// distinct top-left cells, in the order seen.
static void watchwindow() {
    std::fprintf(report, "windows");
    COORD last{-1, -1};
    for (int n = 0; n < 30; ++n) {
        SMALL_RECT w = consoleinfo().srWindow;
        if (w.Left != last.X || w.Top != last.Y)
            std::fprintf(report, " %d,%d", w.Left, w.Top);
        last = COORD{w.Left, w.Top};
        Sleep(100);
    }
    std::fprintf(report, "\n");
}

// Resizes the buffer to cols x rows with the window at its top-left and
// as large, the way a user drags a console's corner: the window shrunk
// first where the buffer shrinks, grown last where it grows, so that it
// always fits in the buffer and the buffer's size changes once.
static void resizeconsole(SHORT cols, SHORT rows) {
    SMALL_RECT w = consoleinfo().srWindow;
    SHORT right = w.Right - w.Left < cols ? static_cast<SHORT>(w.Right - w.Left) : cols - 1;
    SHORT bottom = w.Bottom - w.Top < rows ? static_cast<SHORT>(w.Bottom - w.Top) : rows - 1;
    SMALL_RECT inside{0, 0, right, bottom};
    SetConsoleWindowInfo(out, TRUE, &inside);
    SetConsoleScreenBufferSize(out, COORD{cols, rows});
    SMALL_RECT window{0, 0, static_cast<SHORT>(cols - 1), static_cast<SHORT>(rows - 1)};
    SetConsoleWindowInfo(out, TRUE, &window);
}

// A buffer of 300 lines of history, its window of the given height at
// line 101.
static void scrollback(SHORT cols, SHORT windowcols, SHORT windowrows) {
    setbuffer(cols, 300);
    for (int y = 1; y <= 300; ++y) {
        char line[32];
        std::snprintf(line, sizeof line, "history line %d", y);
        put(1, y, line, other);
    }
    SMALL_RECT window{0, 100, static_cast<SHORT>(windowcols - 1),
                      static_cast<SHORT>(100 + windowrows - 1)};
    SetConsoleWindowInfo(out, TRUE, &window);
}

// The screensaver's scenarios. Each buffer is read through a handle of
// CONOUT$, which opens the buffer active at the time: the console's own
// before the clock, the clock's while it runs, and the one active after.
static HANDLE activescreen() {
    return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

// A key's event for the console's input: a key going down or up, with
// the character it types (none for a key such as Ctrl).
static INPUT_RECORD keyevent(bool down, WORD key = 'Q', wchar_t ch = L'q', DWORD state = 0) {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = down;
    r.Event.KeyEvent.wRepeatCount = 1;
    r.Event.KeyEvent.wVirtualKeyCode = key;
    r.Event.KeyEvent.uChar.UnicodeChar = ch;
    r.Event.KeyEvent.dwControlKeyState = state;
    return r;
}

// The console's own cursor as consoleshot sets it before a screensaver,
// not the console's default, so that a change of it shows: a half-cell
// block, shown.
static const CONSOLE_CURSOR_INFO owncursor = {50, TRUE};

// A cursor's size and whether it is shown, as one word: "50:1".
static std::string cursorword(HANDLE screen) {
    CONSOLE_CURSOR_INFO c{};
    GetConsoleCursorInfo(screen, &c);
    return std::to_string(c.dwSize) + ":" + (c.bVisible ? "1" : "0");
}

// Waits for the screensaver's first whole frame in a buffer other than
// the console's own, its origin the top-left cell of that buffer's
// window, and leaves out on that buffer; false when none came.
static bool waitsaverframe(HANDLE own) {
    for (int waited = 0; waited < 60000; waited += 10) {
        out = activescreen();
        origin = COORD{consoleinfo().srWindow.Left, consoleinfo().srWindow.Top};
        if (out != own && refreshed(consoleinfo()) && wholeframe(readscreen()))
            return true;
        CloseHandle(out);
        out = own;
        Sleep(10);
    }
    return false;
}

// True when the active buffer is the console's own: its first row, read
// through CONOUT$, is the own buffer's, which holds text of consoleshot's
// where the clock's buffer is blank.
static bool ownactive(HANDLE own) {
    CHAR_INFO ownrow[200], activerow[200];
    HANDLE active = activescreen();
    SHORT cols = consoleinfo().dwSize.X < 200 ? consoleinfo().dwSize.X : 200;
    SMALL_RECT a{0, 0, static_cast<SHORT>(cols - 1), 0}, b = a;
    bool read = ReadConsoleOutputW(own, ownrow, COORD{cols, 1}, COORD{0, 0}, &a) &&
                ReadConsoleOutputW(active, activerow, COORD{cols, 1}, COORD{0, 0}, &b);
    CloseHandle(active);
    if (!read)
        return false;
    for (int x = 0; x < cols; ++x)
        if (ownrow[x].Char.UnicodeChar != activerow[x].Char.UnicodeChar ||
            ownrow[x].Attributes != activerow[x].Attributes)
            return false;
    return true;
}

static void saver(const char *clock, bool ctrlc) {
    HANDLE own = activescreen(), in = GetStdHandle(STD_INPUT_HANDLE);
    SetConsoleCtrlHandler(outlive, TRUE);
    SetConsoleCursorInfo(own, &owncursor);
    FlushConsoleInputBuffer(in);
    DWORD mode = 0, events = 0, code = 0;
    GetConsoleMode(in, &mode);
    std::fprintf(report, "saver_inputmode %lx\n", mode);
    PROCESS_INFORMATION pi = startclock(clock, "--screensaver");
    waitsaverframe(own);
    frameshot("after", atonce);
    GetConsoleMode(in, &mode);
    std::fprintf(report, "saver_runningmode %lx\nsaver_runningcursor %s\n", mode,
                 cursorword(out).c_str());
    INPUT_RECORD notkeys[2] = {keyevent(false), {}};
    notkeys[1].EventType = FOCUS_EVENT;
    notkeys[1].Event.FocusEvent.bSetFocus = TRUE;
    WriteConsoleInputW(in, notkeys, 2, &events);
    bool running = WaitForSingleObject(pi.hProcess, 1500) == WAIT_TIMEOUT;
    std::fprintf(report, "saver_afternotkeys %s\n", running ? "running" : "ended");
    if (ctrlc) {
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    } else {
        // The key that ends it, and 20 more typed after it, each going
        // down and up: more than the clock reads at once.
        INPUT_RECORD typed[42];
        for (int k = 0; k < 21; ++k) {
            WORD key = static_cast<WORD>('A' + k);
            typed[2 * k] = keyevent(true, key, static_cast<wchar_t>('a' + k));
            typed[2 * k + 1] = keyevent(false, key, static_cast<wchar_t>('a' + k));
        }
        WriteConsoleInputW(in, typed, 42, &events);
    }
    // The exit code is the main thread's, which is the process's: Wine may
    // leave the process unsignalled, and it is then terminated with it.
    if (!endedwithin(pi, 5000))
        TerminateProcess(pi.hProcess, 99);
    WaitForSingleObject(pi.hThread, INFINITE);
    GetExitCodeThread(pi.hThread, &code);
    TerminateProcess(pi.hProcess, code);
    WaitForSingleObject(pi.hProcess, INFINITE);
    GetConsoleMode(in, &mode);
    GetNumberOfConsoleInputEvents(in, &events);
    std::fprintf(report,
                 "saver_exitcode %lx\nsaver_inputafter %lx\nsaver_eventsleft %lu\n"
                 "saver_cursorafter %s\n",
                 code, mode, events, cursorword(own).c_str());
    CloseHandle(out);
    out = own;
    shot("ended");
    out = activescreen();
    shot("active");
    CloseHandle(out);
    CloseHandle(own);
    out = GetStdHandle(STD_OUTPUT_HANDLE);
}

// The screensaver ended by a key and a control event at once, as pressing
// Ctrl+C does (Ctrl alone is a key going down, and the console then sends
// Ctrl+C), many times over; or, at its start, by Ctrl+C alone, sent the
// moment the input's mode shows it taking the console, before its own
// buffer is active. What each ending left as it should not be; what is
// wrong is put right before the next clock.
static void saverrace(const char *clock, bool atstart) {
    HANDLE own = activescreen(), in = GetStdHandle(STD_INPUT_HANDLE);
    SetConsoleCtrlHandler(outlive, TRUE);
    SetConsoleCursorInfo(own, &owncursor);
    const std::string cursor = cursorword(own);
    DWORD found = 0;
    GetConsoleMode(in, &found);
    std::fprintf(report, "endings");
    for (int k = 0; k < (atstart ? 48 : 24); ++k) {
        FlushConsoleInputBuffer(in);
        DWORD n = 0, mode = found;
        if (atstart) {
            INPUT_RECORD released = keyevent(false);
            WriteConsoleInputW(in, &released, 1, &n);
        }
        PROCESS_INFORMATION pi = startclock(clock, "--screensaver");
        if (atstart) {
            for (DWORD until = GetTickCount() + 10000; mode == found && GetTickCount() < until;)
                GetConsoleMode(in, &mode);
        } else {
            waitsaverframe(own);
            CloseHandle(out);
            out = own;
            INPUT_RECORD ctrl = keyevent(true, VK_CONTROL, 0, LEFT_CTRL_PRESSED);
            WriteConsoleInputW(in, &ctrl, 1, &n);
        }
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        std::string wrong;
        if (!endedwithin(pi, 5000))
            wrong += "+running";
        endclock(pi);
        GetConsoleMode(in, &mode);
        if (mode != found)
            wrong += "+mode";
        if (!ownactive(own))
            wrong += "+screen";
        if (cursorword(own) != cursor)
            wrong += "+cursor";
        GetNumberOfConsoleInputEvents(in, &n);
        if (n)
            wrong += "+keys";
        SetConsoleMode(in, found);
        SetConsoleActiveScreenBuffer(own);
        SetConsoleCursorInfo(own, &owncursor);
        std::fprintf(report, " %s", wrong.empty() ? "ok" : wrong.c_str() + 1);
    }
    std::fprintf(report, "\n");
    CloseHandle(own);
    out = GetStdHandle(STD_OUTPUT_HANDLE);
}

// A key typed into the console's input, going down and up.
static void typekey(HANDLE in, char letter) {
    WORD key = static_cast<WORD>(letter - 'a' + 'A');
    INPUT_RECORD typed[2] = {keyevent(true, key, static_cast<wchar_t>(letter)),
                             keyevent(false, key, static_cast<wchar_t>(letter))};
    DWORD n = 0;
    WriteConsoleInputW(in, typed, 2, &n);
}

// The screensaver ended by three keys typed together, a, b and c, each
// the given milliseconds after the one before, three times at each of
// 1, 30 and 100 ms: each time the events left in the input after it
// ended, the clock's buffer's size and its window's, and its cursor, as
// the console's own buffer's "COLSxROWS/COLSxROWS" and its window
// afterwards.
static void saverkeys(const char *clock) {
    HANDLE own = activescreen(), in = GetStdHandle(STD_INPUT_HANDLE);
    SetConsoleCtrlHandler(outlive, TRUE);
    SetConsoleCursorInfo(own, &owncursor);
    auto sizes = [](const CONSOLE_SCREEN_BUFFER_INFO &i) {
        return std::to_string(i.dwSize.X) + "x" + std::to_string(i.dwSize.Y) + "/" +
               std::to_string(i.srWindow.Right - i.srWindow.Left + 1) + "x" +
               std::to_string(i.srWindow.Bottom - i.srWindow.Top + 1);
    };
    std::fprintf(report, "saver_own %s\n", sizes(consoleinfo()).c_str());
    for (int round = 0; round < 3; ++round)
        for (int gap : {1, 30, 100}) {
            FlushConsoleInputBuffer(in);
            PROCESS_INFORMATION pi = startclock(clock, "--screensaver");
            waitsaverframe(own);
            std::string running = sizes(consoleinfo()) + "," + cursorword(out);
            CloseHandle(out);
            out = own;
            for (char letter : {'a', 'b', 'c'}) {
                if (letter != 'a')
                    Sleep(static_cast<DWORD>(gap));
                typekey(in, letter);
            }
            if (WaitForSingleObject(pi.hProcess, 5000) != WAIT_OBJECT_0)
                running += ",running";
            endclock(pi);
            DWORD left = 0;
            GetNumberOfConsoleInputEvents(in, &left);
            CONSOLE_SCREEN_BUFFER_INFO info = consoleinfo();
            std::fprintf(report, "saver_left%d_%d %lu\nsaver_clock%d_%d %s\nsaver_own%d_%d %s\n",
                         gap, round, left, gap, round, running.c_str(), gap, round,
                         (sizes(info) + "@" + std::to_string(info.srWindow.Left) + "," +
                          std::to_string(info.srWindow.Top))
                             .c_str());
        }
    CloseHandle(own);
}

// The console's input's mode, in hexadecimal.
static std::string modeword(HANDLE in) {
    DWORD mode = 0;
    GetConsoleMode(in, &mode);
    char word[16];
    std::snprintf(word, sizeof word, "%lx", mode);
    return word;
}

// A buffer's window, as its top-left cell: "0,100".
static std::string windowword(HANDLE screen) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(screen, &info);
    return std::to_string(info.srWindow.Left) + "," + std::to_string(info.srWindow.Top);
}

// A buffer's cursor, its size, whether it is shown and its cell counted
// from the window's top-left: "50:1@14,19".
static std::string cursorat(HANDLE screen) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(screen, &info);
    return cursorword(screen) + "@" + std::to_string(info.dwCursorPosition.X - info.srWindow.Left) +
           "," + std::to_string(info.dwCursorPosition.Y - info.srWindow.Top);
}

// A clock with an option (or none) in front of cmd-like text, its cursor
// set shown as consoleshot's own and left after that text: the input's
// mode and the console's own cursor and window before; while it runs, the
// buffer active then (a placed dial's own, or the console's), its size and
// window, its cursor and the input's mode, and the dial's origin in it,
// with a reading of it ("running"); then three keys typed at it, and
// Ctrl+C: whether it ended, and in how many milliseconds, the events left in the input, the input's
// mode, whether the console's own buffer is active, its cursor and window,
// and its cells ("ended").
static void placedrun(const char *clock, const char *option) {
    HANDLE own = activescreen(), in = GetStdHandle(STD_INPUT_HANDLE);
    SetConsoleCtrlHandler(outlive, TRUE);
    SetConsoleCursorInfo(own, &owncursor);
    FlushConsoleInputBuffer(in);
    std::fprintf(report, "placed_mode %s\nplaced_cursor %s\nplaced_window %s\n",
                 modeword(in).c_str(), cursorat(own).c_str(), windowword(own).c_str());
    if (!std::strcmp(option, "--wander"))
        waitearlyinminute(50);
    PROCESS_INFORMATION pi = startclock(clock, option);
    // A placed dial's buffer is read through a handle of its own; a clock
    // that could make none draws on the console's own.
    auto onown = [] {
        origin = dialorigin();
        return wholeframe(readscreen());
    };
    if (placed)
        for (int waited = 0; ownactive(own) && !onown() && waited < 60000; waited += 10)
            Sleep(10);
    out = activescreen();
    origin = dialorigin();
    // The cursor moves right after the frame's write, within the same pass.
    anycursor = true;
    if (!std::strcmp(option, "--wander"))
        finddial(COORD{SHRT_MIN, SHRT_MIN});
    else
        waitfirstrefresh();
    Sleep(200);
    CONSOLE_SCREEN_BUFFER_INFO info = consoleinfo();
    std::fprintf(report,
                 "placed_runningown %d\nplaced_runningsize %dx%d\nplaced_runningwindow %s\n"
                 "placed_runningcursor %s\nplaced_runningmode %s\nplaced_origin %d,%d\n",
                 ownactive(own), info.dwSize.X, info.dwSize.Y, windowword(out).c_str(),
                 cursorat(out).c_str(), modeword(in).c_str(), origin.X, origin.Y);
    shot("running");
    for (char letter : {'d', 'i', 'r'})
        typekey(in, letter);
    Sleep(100);
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    DWORD sent = GetTickCount();
    bool ended = endedwithin(pi, 5000);
    DWORD took = GetTickCount() - sent;
    if (!ended && GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
        ended = endedwithin(pi, 5000);
    endclock(pi);
    CloseHandle(out);
    out = own;
    DWORD left = 0;
    GetNumberOfConsoleInputEvents(in, &left);
    std::fprintf(report,
                 "placed_ended %d\nplaced_endms %lu\nplaced_left %lu\nplaced_modeafter %s\n"
                 "placed_ownafter %d\nplaced_cursorafter %s\nplaced_windowafter %s\n",
                 ended, took, left, modeword(in).c_str(), ownactive(own), cursorat(own).c_str(),
                 windowword(own).c_str());
    shot("ended");
    CloseHandle(own);
    out = GetStdHandle(STD_OUTPUT_HANDLE);
}

// A placed clock ended by Ctrl+C at a moment of its start, 20 times, each
// time in a clock of its own, with a key typed before it: sent as soon
// as the console shows anything taken (its own cursor, the input's mode or
// the active buffer changed), 0, 2, 5, 10 or 20 ms after. After each, what
// was not as the console had it ("ok" for nothing): the clock still
// running, the console's own window, its cursor (its place, size and
// whether it is shown), the input's mode, the active buffer, events left
// in the input; what is wrong is put right before the next clock.
static void placedstart(const char *clock, const char *option) {
    HANDLE own = activescreen(), in = GetStdHandle(STD_INPUT_HANDLE);
    SetConsoleCtrlHandler(outlive, TRUE);
    SetConsoleCursorInfo(own, &owncursor);
    const std::string mode = modeword(in), cursor = cursorat(own), window = windowword(own);
    const CONSOLE_SCREEN_BUFFER_INFO found = consoleinfo();
    std::fprintf(report, "endings");
    for (int k = 0; k < 20; ++k) {
        FlushConsoleInputBuffer(in);
        typekey(in, 'x');
        PROCESS_INFORMATION pi = startclock(clock, option);
        for (DWORD until = GetTickCount() + 10000; GetTickCount() < until;)
            if (modeword(in) != mode || cursorat(own) != cursor || !ownactive(own))
                break;
        const DWORD after[] = {0, 2, 5, 10, 20};
        Sleep(after[k % 5]);
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        std::string wrong;
        if (!endedwithin(pi, 5000))
            wrong += "+running";
        endclock(pi);
        DWORD left = 0;
        GetNumberOfConsoleInputEvents(in, &left);
        if (windowword(own) != window)
            wrong += "+window";
        if (cursorat(own) != cursor)
            wrong += "+cursor";
        if (modeword(in) != mode)
            wrong += "+mode";
        if (!ownactive(own))
            wrong += "+screen";
        if (left)
            wrong += "+keys";
        SetConsoleActiveScreenBuffer(own);
        DWORD set = std::strtoul(mode.c_str(), nullptr, 16);
        SetConsoleMode(in, set);
        SetConsoleWindowInfo(own, TRUE, &found.srWindow);
        SetConsoleCursorPosition(own, found.dwCursorPosition);
        SetConsoleCursorInfo(own, &owncursor);
        std::fprintf(report, " %s", wrong.empty() ? "ok" : wrong.c_str() + 1);
    }
    std::fprintf(report, "\n");
    CloseHandle(own);
}

// How long a scenario waits for the clock to have drawn its dial whole
// again: a second's read-back and the frame after it, or, for the test
// build that reads the dial back a band of rows a second, every band's.
static DWORD settle(const char *clock) {
    return std::strstr(clock, "smallcalls") ? 6000 : 1500;
}

// Waits until the current second is at least ms milliseconds old.
static void waitinsecond(int ms) {
    SYSTEMTIME now{};
    for (GetSystemTime(&now); now.wMilliseconds < ms; GetSystemTime(&now))
        Sleep(5);
}

// The window scrolled as a user does, ten times, each in the middle of a
// second and more than a window's height from where it was, while the
// clock runs: after each, "ok" where the window still stands there 300 ms
// into the next second, else the row it was moved to.
static void scrolls(const char *clock, const char *option) {
    PROCESS_INFORMATION pi = startclock(clock, option);
    anycursor = true;
    if (!std::strcmp(option, "--wander"))
        finddial(COORD{SHRT_MIN, SHRT_MIN});
    else
        waitfirstrefresh();
    std::fprintf(report, "endings");
    for (SHORT top : {0, 150, 30, 200, 60, 250, 10, 180, 40, 275}) {
        SYSTEMTIME now{};
        for (GetSystemTime(&now); now.wMilliseconds < 450 || now.wMilliseconds > 550;
             GetSystemTime(&now))
            Sleep(5);
        SMALL_RECT w{0, top, 79, static_cast<SHORT>(top + 24)};
        SetConsoleWindowInfo(out, TRUE, &w);
        Sleep(600);
        waitinsecond(300);
        SHORT at = consoleinfo().srWindow.Top;
        std::fprintf(report, " %s", at == top ? "ok" : std::to_string(at).c_str());
    }
    std::fprintf(report, "\n");
    endclock(pi);
}

// The milliseconds from a key going down at a screensaver to the console's
// own buffer being active again; the key held down for held ms, repeated
// every 30 ms, as a keyboard repeats it, then released. -1 where the
// screensaver never showed or the console's buffer never came back.
static long saverback(const char *clock, HANDLE own, HANDLE in, DWORD held) {
    FlushConsoleInputBuffer(in);
    PROCESS_INFORMATION pi = startclock(clock, "--screensaver");
    bool shown = waitsaverframe(own);
    CloseHandle(out);
    out = own;
    long back = -1;
    DWORD from = GetTickCount(), written = 0, n = 0;
    INPUT_RECORD down = keyevent(true), up = keyevent(false);
    WriteConsoleInputW(in, &down, 1, &n);
    for (DWORD now = from; shown && (back < 0 || now - from < held) && now - from < 5000;
         now = GetTickCount()) {
        if (back < 0 && ownactive(own))
            back = static_cast<long>(now - from);
        if (now - from < held && now - from >= written + 30) {
            written += 30;
            WriteConsoleInputW(in, &down, 1, &n);
        }
        Sleep(1);
    }
    WriteConsoleInputW(in, &up, 1, &n);
    endedwithin(pi, 5000);
    endclock(pi);
    return back;
}

// Starts the wandering dial of the test build that reads the clock
// ahead, its minute turning 12 s after the start: the shift it reads, in
// the environment it inherits, is written to the report. The dial is found
// wherever it stands and the letters written over it (it draws on a buffer
// of its own), and it is whole among them 1.5 s later. A clock slow to
// start, which leaves less than 7 s of its minute for the readings before
// its move, is started again on the console's own buffer.
static PROCESS_INFORMATION startwandering(const char *clock, const char *option) {
    const COORD anywhere{SHRT_MIN, SHRT_MIN};
    const int turnsin = 12;
    HANDLE own = activescreen();
    PROCESS_INFORMATION pi{};
    for (int attempt = 1;; ++attempt) {
        SYSTEMTIME now{};
        GetSystemTime(&now);
        DWORD turn = GetTickCount() + turnsin * 1000 - now.wMilliseconds;
        int shift = (120 - turnsin - now.wSecond) % 60;
        SetEnvironmentVariableA("BCDCLOCK_SHIFTSECONDS", std::to_string(shift).c_str());
        std::fprintf(report, "shift %d\n", shift);
        pi = startclock(clock, option);
        finddial(anywhere);
        putletters();
        Sleep(1500);
        finddial(anywhere);
        if (static_cast<int>(turn - GetTickCount()) >= 7000 || attempt == 3)
            break;
        endclock(pi);
        SetConsoleActiveScreenBuffer(own);
    }
    CloseHandle(own);
    return pi;
}

// The scenarios added last, each with its console set up; false for a
// name that is none of them.
static bool morescenarios(const char *scenario, const char *clock, const char *option) {
    int cols = 0, rows = 0, back = 0;
    if (std::sscanf(scenario, "scrolledgrow-%dx%d-%d", &cols, &rows, &back) == 3) {
        PROCESS_INFORMATION pi = startclock(clock, option);
        waitfirstrefresh();
        SHORT top = static_cast<SHORT>(consoleinfo().srWindow.Top - back);
        SMALL_RECT scrolled{0, top, 79, static_cast<SHORT>(top + 24)};
        SetConsoleWindowInfo(out, TRUE, &scrolled);
        Sleep(1200);
        SetConsoleScreenBufferSize(out, COORD{static_cast<SHORT>(cols), 300});
        SMALL_RECT grown{0, top, static_cast<SHORT>(cols - 1), static_cast<SHORT>(top + rows - 1)};
        SetConsoleWindowInfo(out, TRUE, &grown);
        Sleep(1500);
        frameshot("after", midsecond);
        endclock(pi);
        SMALL_RECT w = consoleinfo().srWindow;
        std::fprintf(report, "window %d %d %d %d\n", w.Left, w.Top, w.Right, w.Bottom);
        return true;
    }
    if (!std::strcmp(scenario, "placednul")) {
        nulinput = true;
        placedrun(clock, option);
        return true;
    }
    if (!std::strcmp(scenario, "saverback")) {
        HANDLE own = activescreen(), in = GetStdHandle(STD_INPUT_HANDLE);
        SetConsoleCtrlHandler(outlive, TRUE);
        std::fprintf(report, "saver_backms %ld\n", saverback(clock, own, in, 0));
        std::fprintf(report, "saver_heldms %ld\n", saverback(clock, own, in, 1000));
        CloseHandle(own);
        return true;
    }
    if (!std::strcmp(scenario, "cornerend")) {
        SetConsoleCtrlHandler(outlive, TRUE);
        setbuffer(80, 300);
        origin = COORD{0, 0};
        for (int y = 1; y <= 40; ++y)
            put(1, y, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
                other);
        SetConsoleCursorPosition(out, COORD{0, 40});
        SMALL_RECT w{0, 16, 79, 40};
        SetConsoleWindowInfo(out, TRUE, &w);
        SetConsoleTextAttribute(out, 0x07);
        shot("start");
        origin = COORD{0, 16};
        PROCESS_INFORMATION pi = startclock(clock, option);
        waitfirstrefresh();
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        if (!endedwithin(pi, 5000))
            std::fprintf(report, "endings running\n");
        endclock(pi);
        shot("ended");
        CONSOLE_SCREEN_BUFFER_INFO info = consoleinfo();
        std::fprintf(report, "cursor %d %d\nwindow %d %d %d %d\n", info.dwCursorPosition.X,
                     info.dwCursorPosition.Y, info.srWindow.Left, info.srWindow.Top,
                     info.srWindow.Right, info.srWindow.Bottom);
        return true;
    }
    return false;
}

int main(int argc, char **argv) {
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr,
                     "usage: consoleshot SCENARIO CODEPAGE ATTRIBUTE OUTFILE CLOCK [OPTION]\n");
        return 2;
    }
    const char *scenario = argv[1], *clock = argv[5], *option = argc == 7 ? argv[6] : "";
    WORD attribute = static_cast<WORD>(std::strtoul(argv[3], nullptr, 16));
    out = GetStdHandle(STD_OUTPUT_HANDLE);
    SetConsoleOutputCP(static_cast<UINT>(std::atoi(argv[2])));
    report = std::fopen(argv[4], "w");
    if (!report)
        return 1;
    std::fprintf(report, "codepage %u\n", GetConsoleOutputCP());

    auto is = [&](const char *name) { return !std::strcmp(scenario, name); };
    big = !std::strcmp(option, "--big");
    centred = big || !std::strcmp(option, "--center");
    placed = centred || !std::strcmp(option, "--wander");
    std::fprintf(report, "placed %d\n", placed);
    // The sizes a scenario's name gives: one for letters, two for resize.
    int cols = 0, rows = 0, tocols = 0, torows = 0;
    bool letters = std::sscanf(scenario, "letters-%dx%d", &cols, &rows) == 2;
    bool resize = std::sscanf(scenario, "resize-%dx%d-%dx%d", &cols, &rows, &tocols, &torows) == 4;
    bool window = std::sscanf(scenario, "window-%dx%d-%dx%d", &cols, &rows, &tocols, &torows) == 4;
    bool placedsize = std::sscanf(scenario, "placed-%dx%d", &cols, &rows) == 2;
    bool small = is("small"), wander = is("wander");
    if (small)
        setbuffer(30, 10);
    if (letters || resize || placedsize)
        setbuffer(static_cast<SHORT>(cols), static_cast<SHORT>(rows));
    if (wander) {
        setbuffer(80, 100);
        SMALL_RECT w{0, 0, 79, 24};
        SetConsoleWindowInfo(out, TRUE, &w);
    }
    if (is("scrollback") || is("scrolled") || is("shrunk") || is("placed") || is("placedstart") ||
        is("saverkeys") || is("scrolls") || is("scrolledresize") || is("placednul") ||
        !std::strncmp(scenario, "scrolledgrow-", 13))
        scrollback(80, 80, 25);
    else if (is("tall"))
        scrollback(80, 80, 10);
    bool narrow = is("narrow") || is("narrowgrown");
    if (narrow) {
        setbuffer(120, 25);
        SMALL_RECT w{0, 0, 29, 24};
        SetConsoleWindowInfo(out, TRUE, &w);
    } else if (window) {
        setbuffer(120, 40);
        SMALL_RECT w{0, 0, static_cast<SHORT>(cols - 1), static_cast<SHORT>(rows - 1)};
        SetConsoleWindowInfo(out, TRUE, &w);
    }
    CONSOLE_SCREEN_BUFFER_INFO start = consoleinfo();
    origin = COORD{start.srWindow.Left, start.srWindow.Top};
    if (letters || wander)
        putletters();
    else
        putbefore(start.dwSize.X);
    if (is("narrowgrown"))
        put(1, 25, "the window's last row", other);
    // Writing that text moves the cursor, and may scroll a window smaller
    // than the buffer: the clock starts with the window where it was set.
    SetConsoleWindowInfo(out, TRUE, &start.srWindow);
    SetConsoleTextAttribute(out, attribute);
    shot("before");

    if (is("saver") || is("saverctrl")) {
        saver(clock, is("saverctrl"));
        return std::fclose(report) == 0 ? 0 : 1;
    }
    if (is("saverkeys")) {
        saverkeys(clock);
        return std::fclose(report) == 0 ? 0 : 1;
    }
    if (is("placed") || placedsize) {
        placedrun(clock, option);
        return std::fclose(report) == 0 ? 0 : 1;
    }
    if (is("placedstart")) {
        placedstart(clock, option);
        return std::fclose(report) == 0 ? 0 : 1;
    }
    if (is("saverrace") || is("saverstart")) {
        saverrace(clock, is("saverstart"));
        return std::fclose(report) == 0 ? 0 : 1;
    }
    if (is("scrolls")) {
        origin = dialorigin();
        scrolls(clock, option);
        return std::fclose(report) == 0 ? 0 : 1;
    }
    if (morescenarios(scenario, clock, option))
        return std::fclose(report) == 0 ? 0 : 1;
    origin = dialorigin();
    PROCESS_INFORMATION pi = wander ? startwandering(clock, option) : startclock(clock, option);
    if (is("tall") || is("narrow")) {
        waitfirstrefresh();
        watchwindow();
        frameshot("after", midsecond);
    } else if (is("scrolled")) {
        waitfirstrefresh();
        Sleep(2000);
        SMALL_RECT window{0, 0, 79, 24};
        SetConsoleWindowInfo(out, TRUE, &window);
        watchwindow();
        frameshot("after", midsecond);
    } else if (is("shrunk")) {
        // The window scrolled to the top first, as large as it was, so
        // that the buffer's size is the one change the clock can see.
        waitfirstrefresh();
        SMALL_RECT window{0, 0, 79, 24};
        SetConsoleWindowInfo(out, TRUE, &window);
        SetConsoleScreenBufferSize(out, COORD{80, 50});
        shot("shrunk");
        // The dial keeps its rows, the buffer's last 25 now.
        origin = COORD{0, 25};
        Sleep(1500);
        frameshot("after", atonce);
    } else if (resize || window || is("narrowgrown")) {
        waitfirstrefresh();
        frameshot("first", midsecond);
        if (resize) {
            resizeconsole(static_cast<SHORT>(tocols), static_cast<SHORT>(torows));
        } else if (window) {
            SMALL_RECT w{0, 0, static_cast<SHORT>(tocols - 1), static_cast<SHORT>(torows - 1)};
            SetConsoleWindowInfo(out, TRUE, &w);
        } else {
            SetConsoleScreenBufferSize(out, COORD{120, 40});
        }
        origin = dialorigin();
        Sleep(1500);
        frameshot("after", atonce);
    } else if (letters) {
        // A wandering dial is looked for wherever it stands, refreshed.
        if (!std::strcmp(option, "--wander"))
            finddial(COORD{SHRT_MIN, SHRT_MIN});
        else
            waitfirstrefresh();
        frameshot("first", midsecond);
        putletters();
        shot("written");
        Sleep(1500);
        frameshot("after", atonce);
    } else if (wander) {
        const COORD anywhere{SHRT_MIN, SHRT_MIN};
        frameshot("first", midsecond);
        COORD first = origin;
        SMALL_RECT down{0, 40, 79, 64};
        SetConsoleWindowInfo(out, TRUE, &down);
        Sleep(1500);
        frameshot("scrolled", midsecond);
        finddial(first);
        frameshot("moved", midsecond);
        SMALL_RECT smaller{0, 40, 59, 59};
        SetConsoleWindowInfo(out, TRUE, &smaller);
        Sleep(1500);
        finddial(anywhere);
        frameshot("resized", midsecond);
        resizeconsole(70, 22);
        Sleep(1500);
        finddial(anywhere);
        frameshot("after", atonce);
    } else if (is("recoloured") || is("recolouredlow")) {
        waitfirstrefresh();
        DWORD done = 0;
        if (is("recoloured"))
            FillConsoleOutputAttribute(out, other, 80 * 11, COORD{0, 4}, &done);
        else
            FillConsoleOutputAttribute(out, other, 80 * 6, COORD{0, 8}, &done);
        shot("recoloured");
        Sleep(settle(clock));
        frameshot("after", atonce);
    } else if (is("early")) {
        Sleep(1500);
        shot("early");
    } else if (is("recolouring")) {
        waitfirstrefresh();
        for (int n = 0; n < 80; ++n) {
            DWORD done = 0;
            FillConsoleOutputAttribute(out, other, 80, COORD{0, 9}, &done);
            Sleep(50);
        }
    } else if (is("scrolledresize")) {
        waitfirstrefresh();
        SMALL_RECT back{0, 40, 79, 64};
        SetConsoleWindowInfo(out, TRUE, &back);
        Sleep(1200);
        SetConsoleScreenBufferSize(out, COORD{100, 300});
        Sleep(1500);
        frameshot("after", midsecond);
    } else if (small) {
        Sleep(2500);
        shot("small");
        resizeconsole(80, 25);
        origin = dialorigin();
        Sleep(1500);
        frameshot("after", atonce);
    } else if (!std::strcmp(scenario, "written")) {
        waitfirstrefresh();
        SetConsoleCursorPosition(out, COORD{0, static_cast<SHORT>(start.dwSize.Y - 1)});
        SetConsoleTextAttribute(out, other);
        for (int n = 1; n <= 30; ++n) {
            char line[40];
            DWORD done = 0;
            std::snprintf(line, sizeof line, "\nanother program's line %d", n);
            WriteConsoleA(out, line, static_cast<DWORD>(lstrlenA(line)), &done, nullptr);
        }
        SetConsoleTextAttribute(out, attribute);
        shot("written");
        Sleep(1500);
        frameshot("after", atonce);
    } else {
        waitfirstrefresh();
        frameshot("after", midsecond);
    }
    endclock(pi);
    CONSOLE_SCREEN_BUFFER_INFO ended = consoleinfo();
    std::fprintf(report, "ended %x\nwindow %d %d %d %d\n", ended.wAttributes, ended.srWindow.Left,
                 ended.srWindow.Top, ended.srWindow.Right, ended.srWindow.Bottom);
    return std::fclose(report) == 0 ? 0 : 1;
}
