// The console on Windows, and all the clock takes from it. The clock in its
// corner draws into the console's own buffer and sleeps; it takes only the
// control events, so that the keys typed at it are dropped when it ends and
// the rows below its dial are blanked for cmd's prompt. A dial that owns
// the window (--center, --wander, --big) and the screensaver draw in a
// screen buffer of their own, made the active one and handed to the console
// layer, so that the console's own buffer keeps its cells, its window and
// its cursor, and cmd's prompt comes back where cmd left it: the cursor is
// hidden in the clock's buffer alone, and the input's QuickEdit is off
// while that buffer is shown, so that a click does nothing (a selection
// would hold up the clock's writes until it ended). The screensaver's input
// also hands each key over at once and unechoed. The input is the console's
// whatever standard input is (bcdclock <nul). What was taken is given back,
// and the keys typed at the clock dropped, on every ending the program
// sees, once: the key, output gone, Ctrl+C, Ctrl+Break, the window closed,
// in whatever order and overlap they come (pressing Ctrl+C is a key going
// down, Ctrl, then the control event, which runs in a thread of its own). A
// process ended from outside (taskkill /F) runs no handler: the console may
// stay on the clock's buffer, with the last dial on it and no cursor, the
// input's mode as the clock set it, and the rows below a corner clock's
// dial as they were.
#include "terminal_win32.h"
#include "terminal.h"

#include <windows.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

const char saverneeds[] = "a console on standard input and output";

// A step of taking the console; a test build pauses this many
// milliseconds after each, so that an ending can come between any two.
#ifdef BCDCLOCK_STEPMS
#define takestep(call) ((call), Sleep(BCDCLOCK_STEPMS))
#else
#define takestep(call) (call)
#endif

static bool saving; // the main thread's alone, as is inputgone below

// What the control handler's thread reads, with the held cursor's statics
// below and the state: all of it set by openterminal before the state says
// the console is taken, and from then on only leaving and the rows to blank
// change (giveterminalback forgets ownscreen only once the console has been
// given back).
static HANDLE input;         // the console's input
static bool keyboard;        // it is a console's input, whose mode was read
static DWORD foundmode;      // its mode as the clock found it
static bool modeset;         // the clock changed that mode
static HANDLE consolescreen; // the console's own buffer, which it names
static HANDLE ownscreen;     // the clock's buffer; null where it draws on the console's own

// Where no buffer of the clock's own can be made, a placed dial on the
// console's own buffer: its cursor as found, and the cell to leave the
// cursor at, as x in the low and y in the high 16 bits: where it stood,
// until the console layer names the cell below the dial.
static bool holding;
static CONSOLE_CURSOR_INFO foundcursor;
static volatile LONG leaving;

// The rows of the console's own buffer blanked at the end, where the clock
// drew on it, and in which attribute; none while the top is below the
// bottom. Changed only with the console held.
static SMALL_RECT blankrows = {0, 0, -1, -1};
static WORD blankattribute;

static bool inputgone; // the input can no longer be read

// Keys that arrive within this many milliseconds of the one that ended
// the screensaver, or of one after it, were typed with it (a paste, keys
// struck together, 30 to 100 ms apart when typed fast) and go with it;
// for at most the second bound, so that a key held down, or an input
// that never pauses, still lets the clock end.
const DWORD typedwithin = 200, droppedfor = 2000;

// How far the console has been taken and given back, and whether the main
// thread holds it while it changes something an ending uses (the cursor of
// the buffer it draws into, the rows to blank). An ending that finds the
// console being taken or given back by another thread, or held, waits
// until that is done, so that the process, which ends as soon as either
// ending returns, never ends half-way through, and nothing changes once
// the console has been given back.
enum : LONG { untaken, taking, taken, held, givingback, givenback };
static volatile LONG state = untaken;

bool saverpossible() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) &&
           GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

HANDLE terminalscreen() {
    return ownscreen ? ownscreen : GetStdHandle(STD_OUTPUT_HANDLE);
}

// Blanks the rows to blank in the console's own buffer, a run a row.
static void blankrowsleft() {
    DWORD cols = static_cast<DWORD>(blankrows.Right - blankrows.Left + 1), done = 0;
    for (SHORT y = blankrows.Top; y <= blankrows.Bottom; ++y) {
        FillConsoleOutputCharacterW(consolescreen, L' ', cols, COORD{blankrows.Left, y}, &done);
        FillConsoleOutputAttribute(consolescreen, blankattribute, cols, COORD{blankrows.Left, y},
                                   &done);
    }
}

// The console's own buffer active again, the input's mode as found, a held
// cursor shown again where it is to be left, the rows to blank blanked
// where the clock drew on the console's own buffer, and what was typed and
// not read dropped, once, from whichever ending comes first; an ending that
// comes while another thread takes or gives back the console (or holds it)
// returns only once that is done. True for the ending that gave it back.
// The console layer is left drawing on the clock's buffer here, so that a
// frame drawn while a control handler ends the clock lands there, not on
// the console's own.
static bool giveback() {
    for (;;) {
        LONG was = InterlockedCompareExchange(&state, givingback, taken);
        if (was == taken)
            break;
        if (was == untaken || was == givenback)
            return false;
        Sleep(1);
    }
    if (ownscreen)
        SetConsoleActiveScreenBuffer(consolescreen);
    if (modeset)
        SetConsoleMode(input, foundmode);
    if (holding) {
        LONG cell = InterlockedCompareExchange(&leaving, 0, 0);
        SetConsoleCursorPosition(consolescreen, COORD{static_cast<SHORT>(cell & 0xFFFF),
                                                      static_cast<SHORT>(cell >> 16)});
        SetConsoleCursorInfo(consolescreen, &foundcursor);
    }
    if (!ownscreen)
        blankrowsleft();
    if (keyboard)
        FlushConsoleInputBuffer(input);
    InterlockedExchange(&state, givenback);
    return true;
}

// Ctrl+C, Ctrl+Break, the window closed: the console given back, then the
// next handler, the system's, ends the process as it would have.
static BOOL WINAPI onending(DWORD) {
    giveback();
    return FALSE;
}

// A handle of the buffer active now, whichever becomes active later: a
// standard handle may stand for the active buffer, whichever it is (Wine's
// do), and could not make the console's own buffer active again. CONOUT$
// opens the buffer active at the time. The standard handle where it
// cannot be opened.
static HANDLE thisscreen(HANDLE standard) {
    HANDLE screen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    return screen == INVALID_HANDLE_VALUE ? standard : screen;
}

// The console's input: standard input where it is one, else CONIN$, the
// input of the console the clock runs in, whatever standard input is
// (bcdclock <nul): its keys are still typed at the clock, and a click
// still selects. Standard input where there is no console.
static HANDLE thisinput() {
    HANDLE standard = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(standard, &mode))
        return standard;
    HANDLE conin =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    return conin == INVALID_HANDLE_VALUE ? standard : conin;
}

// The clock's own buffer, made ready out of sight: the size of the
// console's own buffer (its window shrunk first, so that any size can be
// set), and its window the size and place of the window the console
// showed, so that the console keeps its window as it is (Wine's window
// lost rows to a buffer only as large as the window, and showed a cursor
// blinking in it) and the console layer finds it as it finds any console;
// blank in the console's attribute, with its cursor at the window's
// top-left cell, where the console layer keeps a placed dial's, and hidden
// (at the default size: a hidden cursor needs a valid size too). Null
// where none can be made.
static HANDLE makescreen(const CONSOLE_SCREEN_BUFFER_INFO &found) {
#ifdef BCDCLOCK_NOSCREEN
    return nullptr; // a test build's console, which makes none
#endif
    HANDLE screen =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (screen == INVALID_HANDLE_VALUE)
        return nullptr;
    const SMALL_RECT corner = {0, 0, 0, 0};
    SetConsoleWindowInfo(screen, TRUE, &corner);
    SetConsoleScreenBufferSize(screen, found.dwSize);
    SetConsoleWindowInfo(screen, TRUE, &found.srWindow);
    DWORD done = 0;
    FillConsoleOutputAttribute(screen, found.wAttributes,
                               static_cast<DWORD>(found.dwSize.X) * found.dwSize.Y, COORD{0, 0},
                               &done);
    SetConsoleTextAttribute(screen, found.wAttributes);
    SetConsoleCursorPosition(screen, COORD{found.srWindow.Left, found.srWindow.Top});
    const CONSOLE_CURSOR_INFO hidden = {25, FALSE};
    SetConsoleCursorInfo(screen, &hidden);
    return screen;
}

// What can be made ready out of sight is, before the control handler is
// set; from the handler on, an ending that comes meanwhile waits until the
// console is taken, and then gives it back. A clock on a buffer of its own
// sets the input's mode (QuickEdit and mouse input off, where the console
// says which its QuickEdit is, and as a screensaver echo and line input
// off too), then makes its buffer the active one. A dial that owns the
// window but has no buffer of its own hides the console's cursor, to be
// left where it stands until the console layer names the cell below the
// dial. An ending before any of this finds nothing taken, and the buffer
// made ready never shown.
void openterminal(bool saver, bool owner) {
    saving = saver;
    input = thisinput();
    keyboard = GetConsoleMode(input, &foundmode);
    if (saving && !keyboard)
        return;
    HANDLE foundout = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD outmode = 0;
    CONSOLE_SCREEN_BUFFER_INFO found{};
    bool console =
        GetConsoleMode(foundout, &outmode) && GetConsoleScreenBufferInfo(foundout, &found);
    if (console)
        consolescreen = thisscreen(foundout);
    if (console && (saving || owner))
        ownscreen = makescreen(found);
    holding = console && owner && !ownscreen && GetConsoleCursorInfo(foundout, &foundcursor);
    if (holding)
        leavecursor(found.dwCursorPosition);
    DWORD quiet = foundmode;
    if (ownscreen || saving) {
        quiet &= ~static_cast<DWORD>(ENABLE_MOUSE_INPUT);
        if (foundmode & ENABLE_EXTENDED_FLAGS)
            quiet &= ~static_cast<DWORD>(ENABLE_QUICK_EDIT_MODE);
    }
    if (saving)
        quiet &= ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT);
    modeset = keyboard && quiet != foundmode;
    if (!keyboard && !console)
        return;
    InterlockedExchange(&state, taking);
    SetConsoleCtrlHandler(onending, TRUE);
    if (modeset)
        takestep(SetConsoleMode(input, quiet));
    if (ownscreen)
        takestep(SetConsoleActiveScreenBuffer(ownscreen));
    if (holding) {
        const CONSOLE_CURSOR_INFO hidden = {foundcursor.dwSize, FALSE};
        takestep(SetConsoleCursorInfo(consolescreen, &hidden));
    }
    InterlockedExchange(&state, taken);
}

// Holds the console for a change of the main thread's that an ending
// uses, so that an ending meanwhile waits for it: the state as it was,
// taken or untaken (nothing to hold), or givenback where the console is
// being or has been given back, and nothing may change.
static LONG hold() {
    LONG was = InterlockedCompareExchange(&state, held, taken);
    return was == taken || was == untaken ? was : givenback;
}

// Lets an ending go on after the change.
static void release(LONG was) {
    if (was == taken)
        InterlockedExchange(&state, taken);
}

// The move is made with the console held, so that an ending that gives it
// back meanwhile waits for the move, and then leaves the cursor where it
// is to be left.
bool movecursor(COORD cell) {
    LONG was = hold();
    if (was == givenback)
        return false;
    bool moved = SetConsoleCursorPosition(terminalscreen(), cell);
    release(was);
    return moved;
}

void leaveblank(SMALL_RECT rows, WORD attribute) {
    LONG was = hold();
    if (was == givenback)
        return;
    blankrows = rows;
    blankattribute = attribute;
    release(was);
}

void leavecursor(COORD cell) {
    InterlockedExchange(&leaving, static_cast<LONG>(static_cast<unsigned short>(cell.X)) |
                                      static_cast<LONG>(cell.Y) << 16);
}

// A high-resolution waitable timer (Windows 10 version 1803 on) wakes the
// clock within a millisecond of the time it was set for, without raising
// the system's timer resolution, which on older Windows is one setting for
// every process. How near that is to the second is the time reading's
// matter (systime_win32.cpp): the wait is computed from it, and a system
// time that moves only with the timer tick, some 15.6 ms (Windows'
// GetSystemTimeAsFileTime; not Wine's, which has its microseconds), can
// have it wake up to a tick after the second. CreateWaitableTimerExW is
// looked up at run time, so the program still starts on Windows without
// it. Null where there is no such timer.
static HANDLE opentimer() {
    using createtimer = HANDLE(WINAPI *)(LPSECURITY_ATTRIBUTES, LPCWSTR, DWORD, DWORD);
    FARPROC found = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CreateWaitableTimerExW");
    if (!found)
        return nullptr;
    auto create = reinterpret_cast<createtimer>(reinterpret_cast<void (*)()>(found));
    return create(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
}

// Waits on the high-resolution timer where there is one: a relative due
// time, so setting the clock does not stretch it; with the given input
// too, unless it is null, which then ends the wait as soon as it is
// signalled. Elsewhere a plain Sleep, or the wait on the input with a
// timeout, which wakes on the timer tick, up to about 16 ms late. Raising
// the tick for the last part of the wait would not help there: the system
// time itself moves on that tick, so the reading the wait is computed from
// is as coarse. Rounding up never wakes the clock before the second.
// WAIT_OBJECT_0 + 1 when the input ended the wait, WAIT_FAILED when it
// could not be waited on.
static DWORD waitfor(int micros, HANDLE keys) {
    static const HANDLE timer = opentimer();
    if (timer) {
        LARGE_INTEGER due;
        due.QuadPart = -10LL * micros; // negative: relative, in 100 ns units
        if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
            if (!keys)
                return WaitForSingleObject(timer, INFINITE);
            HANDLE both[2] = {timer, keys};
            return WaitForMultipleObjects(2, both, FALSE, INFINITE);
        }
    }
    DWORD ms = static_cast<DWORD>((micros + 999) / 1000);
    if (!keys) {
        Sleep(ms);
        return WAIT_TIMEOUT;
    }
    DWORD woke = WaitForSingleObject(keys, ms);
    return woke == WAIT_OBJECT_0 ? WAIT_OBJECT_0 + 1 : woke; // the input, as it is in the pair
}

// Nothing is given back before the clock ends: a console stops no program.
void retaketerminal() {}

// Drops what arrives in the input until it has been quiet for a while:
// the keys typed with the one that ended the screensaver, once the console
// has been given back. Left alone, they would reach cmd's prompt, where
// the flush at the giving back comes too soon to take those still on
// their way.
static void droptyped() {
    DWORD from = GetTickCount();
    while (GetTickCount() - from < droppedfor &&
           WaitForSingleObject(input, typedwithin) == WAIT_OBJECT_0 &&
           FlushConsoleInputBuffer(input)) {
    }
}

// A plain clock sleeps. A screensaver waits once on the console's input and
// the clock's timer, so that a quiet second costs one wake and no console
// call. The input is signalled by any event, a key's release, focus, mouse
// and size events too: what is waiting is read, and only a key going down
// counts; the rest are dropped. At the key the console is given back at
// once, and what is typed with it dropped behind it. An input that can no
// longer be waited on or read is left out of the waits that follow, so that
// the clock never spins.
bool waitsecond(int micros) {
    if (!saving || inputgone) {
        waitfor(micros, nullptr);
        return false;
    }
    DWORD woke = waitfor(micros, input);
    inputgone = woke == WAIT_FAILED;
    if (woke != WAIT_OBJECT_0 + 1)
        return false;
    INPUT_RECORD events[16];
    DWORD n = 0;
    if (!ReadConsoleInputW(input, events, 16, &n)) {
        inputgone = true;
        return false;
    }
    for (DWORD i = 0; i < n; ++i)
        if (events[i].EventType == KEY_EVENT && events[i].Event.KeyEvent.bKeyDown) {
            giveterminalback();
            droptyped();
            FlushConsoleInputBuffer(input);
            return true;
        }
    return false;
}

// The console given back, from the main thread: the console layer then
// draws on the console's own buffer again, for a message. Where a control
// handler is giving the console back, this waits for it, so that the
// program's own end does not cut it short.
void giveterminalback() {
    if (giveback())
        ownscreen = nullptr;
}
