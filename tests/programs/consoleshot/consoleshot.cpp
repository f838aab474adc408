// consoleshot: the Windows side of the console tests. It puts text on its
// console, starts the clock in the same console, waits for its first
// refresh and then for a moment when the readout shows a one-digit field
// and the refresh of that second is done, and writes what the console's
// screen buffer then holds (the byte of every cell in the output code page,
// its character and its attribute, before the clock and after), where the
// cursor stands and the console's attribute then and after the clock has
// been ended, and the UTC and local time of the reading, to a file the
// tests read. The console's attribute is ATTRIBUTE (hexadecimal) when the
// clock starts; OPTION, when given, is the clock's one argument (--local,
// --utc).
//   consoleshot CODEPAGE ATTRIBUTE OUTFILE CLOCK [OPTION]
#include "harness/dial.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

static const int maxcells = 200 * 100;
static CHAR_INFO bytes[2][maxcells]; // before and after, in the output code page
static CHAR_INFO chars[2][maxcells]; // the same cells as UTF-16

// Writes text at a 1-based cell, in the given attribute.
static void put(HANDLE out, int x, int y, const char *text, WORD attr) {
    SetConsoleCursorPosition(out, COORD{static_cast<SHORT>(x - 1), static_cast<SHORT>(y - 1)});
    SetConsoleTextAttribute(out, attr);
    DWORD n = 0;
    WriteConsoleA(out, text, static_cast<DWORD>(lstrlenA(text)), &n, nullptr);
}

// Reads the whole screen buffer, as bytes and as characters, into shot.
static void readscreen(HANDLE out, COORD size, int shot) {
    SMALL_RECT all{0, 0, static_cast<SHORT>(size.X - 1), static_cast<SHORT>(size.Y - 1)};
    ReadConsoleOutputA(out, bytes[shot], size, COORD{0, 0}, &all);
    all = SMALL_RECT{0, 0, static_cast<SHORT>(size.X - 1), static_cast<SHORT>(size.Y - 1)};
    ReadConsoleOutputW(out, chars[shot], size, COORD{0, 0}, &all);
}

// True when the clock has finished a refresh, which leaves the cursor
// after the readout (the console counts from 0).
static bool refreshed(const CONSOLE_SCREEN_BUFFER_INFO &info) {
    return info.dwCursorPosition.X == cursorafterx - 1 &&
           info.dwCursorPosition.Y == cursoraftery - 1;
}

static bool refreshed(HANDLE out) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(out, &info);
    return refreshed(info);
}

// The time the clock shows with its option: the local time, UTC, or by
// default UTC + 2 hours.
static SYSTEMTIME shownnow(const char *option) {
    SYSTEMTIME now{};
    if (!lstrcmpA(option, "--local")) {
        GetLocalTime(&now);
    } else {
        GetSystemTime(&now);
        if (!*option)
            now.wHour = static_cast<WORD>((now.wHour + 2) % 24);
    }
    return now;
}

// True in the middle of a second whose shown time has a one-digit field:
// the clock has finished that second's refresh, and the readout has a cell
// after a one-digit value.
static bool goodmoment(const char *option) {
    SYSTEMTIME now = shownnow(option);
    bool onedigit = now.wHour < 10 || now.wMinute < 10 || now.wSecond < 10;
    return onedigit && now.wMilliseconds >= 300 && now.wMilliseconds <= 700;
}

static void writescreen(FILE *f, COORD size, int shot) {
    for (int y = 0; y < size.Y; ++y) {
        for (int x = 0; x < size.X; ++x) {
            int i = y * size.X + x;
            std::fprintf(f, "%s%02x:%02x:%04x", x ? " " : "",
                         static_cast<unsigned char>(bytes[shot][i].Char.AsciiChar),
                         bytes[shot][i].Attributes, chars[shot][i].Char.UnicodeChar);
        }
        std::fprintf(f, "\n");
    }
}

int main(int argc, char **argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: consoleshot CODEPAGE ATTRIBUTE OUTFILE CLOCK [OPTION]\n");
        return 2;
    }
    const char *outfile = argv[3], *clock = argv[4], *option = argc == 6 ? argv[5] : "";
    char command[1024];
    std::snprintf(command, sizeof command, "\"%s\" %s", clock, option);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    SetConsoleOutputCP(static_cast<UINT>(std::atoi(argv[1])));
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(out, &info);
    COORD size = info.dwSize;
    if (size.X * size.Y > maxcells)
        size.Y = static_cast<SHORT>(maxcells / size.X);

    // Text that stood on the console before the clock, partly where the
    // dial goes, in a colour the clock never uses.
    const WORD before = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY | BACKGROUND_BLUE;
    char row[201] = {};
    for (int x = 0; x < size.X && x < 200; ++x)
        row[x] = 'x';
    put(out, 1, 1, "before the clock", before);
    for (int y : {4, 6, 16})
        put(out, 1, y, row, before);
    put(out, 5, 20, "left alone", before);
    SetConsoleTextAttribute(out, static_cast<WORD>(std::strtoul(argv[2], nullptr, 16)));
    readscreen(out, size, 0);

    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(clock, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "consoleshot: cannot start %s (%lu)\n", clock, GetLastError());
        return 1;
    }
    // Wine's first start in a new prefix can take many seconds.
    for (int waited = 0; !refreshed(out) && waited < 60000; waited += 10)
        Sleep(10);
    // On a busy machine Wine can still be drawing the second's refresh at
    // the chosen moment; the reading is then taken again at the next one.
    SYSTEMTIME at{}, localat{};
    for (int attempt = 0; attempt < 20; ++attempt) {
        for (int waited = 0; !goodmoment(option) && waited < 65000; waited += 10)
            Sleep(10);
        GetSystemTime(&at);
        GetLocalTime(&localat);
        readscreen(out, size, 1);
        GetConsoleScreenBufferInfo(out, &info);
        if (refreshed(info))
            break;
        Sleep(400);
    }
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, INFINITE);
    CONSOLE_SCREEN_BUFFER_INFO ended{};
    GetConsoleScreenBufferInfo(out, &ended);

    FILE *f = std::fopen(outfile, "w");
    if (!f)
        return 1;
    std::fprintf(f,
                 "codepage %u\nsize %d %d\ncursor %d %d\nutc %d:%d:%d\nlocal %d:%d:%d\n"
                 "attribute %x %x\n",
                 GetConsoleOutputCP(), size.X, size.Y, info.dwCursorPosition.X + 1,
                 info.dwCursorPosition.Y + 1, at.wHour, at.wMinute, at.wSecond, localat.wHour,
                 localat.wMinute, localat.wSecond, info.wAttributes, ended.wAttributes);
    std::fprintf(f, "before\n");
    writescreen(f, size, 0);
    std::fprintf(f, "after\n");
    writescreen(f, size, 1);
    return std::fclose(f) == 0 ? 0 : 1;
}
