// The console on Windows: the console API moves the cursor and sets the
// colour, out of band, while the text goes through std::cout; so the text
// written so far is flushed before every such call.
#include "console.h"

#include "codepage.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <iostream>
#include <streambuf>

static WORD ownattribute = 7; // the console's attribute before the clock drew

// The buffer behind std::cout on a console: each byte goes out as the
// character it shows in code page 437, in UTF-16, so the dial looks the
// same whatever the console's code page is (UTF-8, 1252, 932...), and
// that code page is neither read nor changed.
class consolebuf : public std::streambuf {
    wchar_t text[256];
    DWORD len = 0;

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        if (len == sizeof text / sizeof text[0] && sync() != 0)
            return traits_type::eof();
        text[len++] = static_cast<wchar_t>(cp437char(static_cast<unsigned char>(c)));
        return c;
    }
    int sync() override {
        DWORD done = 0;
        bool ok = len == 0 ||
                  (WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), text, len, &done, nullptr) &&
                   done == len);
        len = 0;
        if (ok)
            return 0;
        errno = EIO;
        return -1;
    }
};

static consolebuf consolebuffer;

// On a console the text goes out as characters, through the buffer above.
// Redirected to a file or a pipe, the bytes go out as they are: in binary
// mode the C runtime hands them on untouched. The clock writes no
// newlines, so nothing else changes. The console's own attribute is kept
// for the end of each frame.
void openconsole() {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleMode(out, &mode) && GetConsoleScreenBufferInfo(out, &info)) {
        ownattribute = info.wAttributes;
        std::cout.rdbuf(&consolebuffer);
    } else {
        _setmode(_fileno(stdout), _O_BINARY);
    }
}

// The console counts cells from 0; the handle is fetched anew each time.
void gotoxy(int x, int y) {
    std::cout.flush();
    COORD pos;
    pos.X = static_cast<SHORT>(x - 1);
    pos.Y = static_cast<SHORT>(y - 1);
    SetConsoleCursorPosition(GetStdHandle(STD_OUTPUT_HANDLE), pos);
}

// The attribute goes to the console as it is: it already uses the console's bits.
void textcolor(int c) {
    std::cout.flush();
    SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), static_cast<WORD>(attribute(c)));
}

// Between frames the console is in its own colours again, so whatever is
// written to it next (the shell once the clock has been ended) looks as it
// did before the clock. Redirected output has no colours to restore.
bool endframe() {
    if (!std::cout.flush())
        return false;
    SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), ownattribute);
    return true;
}

// A console's screen buffer keeps what was drawn on it.
bool screenlost() {
    return false;
}
