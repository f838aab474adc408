// The console on Windows, and all the clock takes from it. A plain clock
// takes nothing: it draws into the console's own buffer and sleeps. The
// screensaver draws in a screen buffer of its own, made the active one
// and handed to the console layer, so that the console's own buffer keeps
// its cells; the console's input hands each key over at once and
// unechoed, and the cursor is hidden in the clock's buffer alone. Both
// are given back on every ending the program sees, once: the key, output
// gone, Ctrl+C, Ctrl+Break, the window closed, in whatever order and
// overlap they come (pressing Ctrl+C is a key going down, Ctrl, then the
// control event, which runs in a thread of its own). A process ended from
// outside (taskkill /F) runs no handler.
#include "terminal_win32.h"
#include "terminal.h"

#include <windows.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

const char saverneeds[] = "a console on standard input and output";

static bool saving;

static HANDLE input;       // the console's input
static DWORD foundmode;    // its mode as the clock found it
static HANDLE foundscreen; // the console's own buffer, which it names
static HANDLE ownscreen;   // the clock's buffer; null when output is no console
static bool inputgone;     // the input can no longer be read

// How far the console has been taken and given back. An ending that finds
// the console being taken or given back by another thread waits until that
// is done, so that the process, which ends as soon as either ending returns,
// never ends half-way through.
enum : LONG { untaken, taking, taken, givingback, givenback };
static volatile LONG state = untaken;

bool saverpossible() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) &&
           GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

HANDLE terminalscreen() {
    return ownscreen ? ownscreen : GetStdHandle(STD_OUTPUT_HANDLE);
}

// The console's own buffer active again, the input's mode as found and
// what was typed and not read dropped, once, from whichever ending comes
// first; an ending that comes while another thread takes or gives back the
// console returns only once that is done. True for the ending that gave it
// back. The console layer is left drawing on the clock's buffer here, so
// that a frame drawn while a control handler ends the clock lands there,
// not on the console's own.
static bool giveback() {
    for (;;) {
        LONG was = InterlockedCompareExchange(&state, givingback, taken);
        if (was == taken)
            break;
        if (was == untaken || was == givenback)
            return false;
        Sleep(1);
    }
    SetConsoleMode(input, foundmode);
    if (ownscreen)
        SetConsoleActiveScreenBuffer(foundscreen);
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

// The clock's buffer has the size of the window the console showed, so
// that it is all in view, and the console layer finds it as it finds any
// console; its cursor is hidden before it is shown (the size is the
// default one: a hidden cursor needs a valid size too). The console's own
// buffer keeps its cursor as it was.
void openterminal(bool saver, bool) {
    saving = saver;
    if (!saving)
        return;
    input = GetStdHandle(STD_INPUT_HANDLE);
    if (!GetConsoleMode(input, &foundmode))
        return;
    HANDLE foundout = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD outmode = 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleMode(foundout, &outmode) && GetConsoleScreenBufferInfo(foundout, &info)) {
        foundscreen = thisscreen(foundout);
        ownscreen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              CONSOLE_TEXTMODE_BUFFER, nullptr);
        if (ownscreen == INVALID_HANDLE_VALUE)
            ownscreen = nullptr;
    }
    state = taking;
    SetConsoleCtrlHandler(onending, TRUE);
    SetConsoleMode(input, foundmode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT));
    if (ownscreen) {
        const SMALL_RECT &w = info.srWindow;
        SetConsoleScreenBufferSize(ownscreen, COORD{static_cast<SHORT>(w.Right - w.Left + 1),
                                                    static_cast<SHORT>(w.Bottom - w.Top + 1)});
        const CONSOLE_CURSOR_INFO hidden = {25, FALSE};
        SetConsoleCursorInfo(ownscreen, &hidden);
        SetConsoleActiveScreenBuffer(ownscreen);
    }
    InterlockedExchange(&state, taken);
}

// A high-resolution waitable timer (Windows 10 version 1803 on) wakes the
// clock within a millisecond of the second without raising the system's
// timer resolution, which on older Windows is one setting for every
// process. CreateWaitableTimerExW is looked up at run time, so the program
// still starts on Windows without it. Null where there is no such timer.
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

// A plain clock sleeps. A screensaver waits once on the console's input
// and the clock's timer, so that a quiet second costs one wake and no
// console call. The input is signalled by any event, a key's release,
// focus, mouse and size events too: what is waiting is read, and only a
// key going down counts; the rest are dropped. An input that can no
// longer be waited on or read is left out of the waits that follow, so
// that the clock never spins.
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
        if (events[i].EventType == KEY_EVENT && events[i].Event.KeyEvent.bKeyDown)
            return true;
    return false;
}

// What else was typed goes with the key that ended the clock; the console
// layer draws on the console's own buffer again, for a message. Where a
// control handler is giving the console back, this waits for it, so that
// the program's own end does not cut it short.
void closeterminal() {
    if (giveback())
        ownscreen = nullptr;
}
