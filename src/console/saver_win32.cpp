// The screensaver in a Windows console: the clock draws in a screen
// buffer of its own, made the active one and the process's standard
// output, so that the console layer draws into it unchanged and the
// console's own buffer keeps its cells; the console's input hands each
// key over at once and unechoed. Both are given back on every ending the
// program sees: the key, output gone, Ctrl+C, Ctrl+Break, the window
// closed. A process ended from outside (taskkill /F) runs no handler.
#include "saver.h"

#include "clock/systime.h"

#include <windows.h>

const char saverinput[] = "a console";

static HANDLE input;       // the console's input
static DWORD foundmode;    // its mode as the clock found it
static HANDLE foundout;    // the standard output handle as found
static HANDLE foundscreen; // the console's own buffer, which it names
static HANDLE ownscreen;   // the clock's buffer; null when output is no console
static volatile LONG opened;
static bool inputgone; // the input can no longer be read

bool saverpossible() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode);
}

// The console's own buffer active again and the input's mode as found,
// once, from whichever ending comes first. The standard output is left
// on the clock's buffer here, so that a frame drawn while a control
// handler ends the clock lands there, not on the console's own.
static bool giveback() {
    if (!InterlockedExchange(&opened, 0))
        return false;
    SetConsoleMode(input, foundmode);
    if (ownscreen)
        SetConsoleActiveScreenBuffer(foundscreen);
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
// console. Where output is redirected, the frames go there, as without
// the screensaver.
void opensaver() {
    input = GetStdHandle(STD_INPUT_HANDLE);
    if (!GetConsoleMode(input, &foundmode))
        return;
    foundout = GetStdHandle(STD_OUTPUT_HANDLE);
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
    SetConsoleCtrlHandler(onending, TRUE);
    opened = 1;
    SetConsoleMode(input, foundmode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT));
    if (!ownscreen)
        return;
    const SMALL_RECT &w = info.srWindow;
    SetConsoleScreenBufferSize(ownscreen, COORD{static_cast<SHORT>(w.Right - w.Left + 1),
                                                static_cast<SHORT>(w.Bottom - w.Top + 1)});
    SetConsoleActiveScreenBuffer(ownscreen);
    SetStdHandle(STD_OUTPUT_HANDLE, ownscreen);
}

// One wait on the console's input and the clock's timer, so that a quiet
// second costs one wake and no console call. The input is signalled by
// any event: what is waiting is read, and only a key going down counts; a
// key's release, focus, mouse and size events are dropped. An input that
// can no longer be waited on or read is left out of the waits that
// follow, so that the clock never spins.
bool waitkey(int micros) {
    if (inputgone) {
        sleepmicros(micros);
        return false;
    }
    int ready = sleepmicrosorinput(micros);
    inputgone = ready < 0;
    if (ready <= 0)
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

// What else was typed goes with the key that ended the clock, and the
// standard output is the console's own buffer again, for a message.
void closesaver() {
    if (!giveback())
        return;
    FlushConsoleInputBuffer(input);
    if (ownscreen)
        SetStdHandle(STD_OUTPUT_HANDLE, foundout);
}
