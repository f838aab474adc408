// The screensaver's key reader on Unix: the key that ends the clock is
// read whole, and what came with it (the rest of a paste, keys struck
// together, a held key's repeats) is dropped, so that the shell behind
// the clock gets none of it.
#include "keys_unix.h"
#include "wait_unix.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <termios.h>
#include <unistd.h>

// How long the rest of a key that came in pieces is waited for, in
// microseconds: the bytes of an arrow's escape sequence may come apart
// over a slow link. Only a key that is not whole yet waits (a lone Escape
// the whole time); ncurses waits up to a second, vim a tenth.
static const long long keyrest = 500000;

// What is dropped after the key that ended the clock: a paste the
// terminal marks (bracketed paste) up to its end mark, however long, and
// then, as where the terminal marks none, whatever follows without a
// pause of 200 ms, as on Windows. Pasted text comes far closer than that,
// and so do keys struck together (30 to 100 ms apart when typed fast) and
// a held key's repeats (30 to 40 ms), which all go with the key; a
// person's next key, typed on purpose once the screen is back, comes
// later. The pause is counted from the key's last byte, so that the wait
// for a lone Escape's rest is a pause already. Outside a marked paste the
// dropping ends after two seconds, as on Windows: a key held down for
// longer repeats into the shell, as it would without the clock.
static const long long pasterest = 200000;
static const long long pastewait = 1000000; // an end mark is waited for up to a second of silence
static const long long droppedfor = 2000000;

// The marks a terminal puts around a paste (bracketed paste).
static const char pastestart[] = "\x1b[200~";
static const char pasteend[] = "\x1b[201~";

static unsigned char key[64]; // the bytes of the key last read
static size_t keylen;
static long long keytime; // when its last byte came, in monotonic microseconds

long long monotonicmicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

// Waits for standard input until the given time of the monotonic clock,
// through the signals that only cut a wait short (a resize), not past an
// ending (*ended set, which the shared wait looks at once it is set up,
// so that one noted just before it ends it too): 1 when it has something
// to read, else 0 (the time passed, the clock is ending, or the input
// cannot be waited on).
static int waitinputuntil(long long until, const volatile std::sig_atomic_t *ended) {
    for (;;) {
        long long left = until - monotonicmicros();
        if (left <= 0 || *ended)
            return 0;
        int ready = waitready(STDIN_FILENO, -1, left, ended);
        if (ready != 0)
            return ready > 0;
    }
}

// True when the bytes of a key end inside an escape sequence: an Escape
// alone, a CSI (Escape [, the Linux console's function keys Escape [ [)
// or SS3 (Escape O) sequence without its final byte.
static bool escapeunfinished(const unsigned char *bytes, size_t n) {
    size_t esc = n;
    for (size_t i = 0; i < n; ++i)
        if (bytes[i] == 0x1b)
            esc = i;
    if (esc == n)
        return false;
    const unsigned char *s = bytes + esc + 1;
    size_t len = n - esc - 1;
    if (len == 0)
        return true;
    if (s[0] == 'O')
        return len < 2;
    if (s[0] != '[')
        return false;
    if (len > 1 && s[1] == '[')
        return len < 3;
    for (size_t i = 1; i < len; ++i)
        if (s[i] >= 0x40 && s[i] <= 0x7e)
            return false;
    return true;
}

// True when the bytes of a key end inside a UTF-8 character.
static bool utf8unfinished(const unsigned char *bytes, size_t n) {
    for (size_t i = n; i > 0 && n - i < 4; --i) {
        unsigned char c = bytes[i - 1];
        if ((c & 0xC0) == 0x80)
            continue;
        size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return n - (i - 1) < need;
    }
    return false;
}

// Follows a mark through bytes as they come, however they are split:
// *matched is how much of it the bytes so far end with. True where it is
// whole; the rest of the bytes after it are then in *rest.
static bool findmark(const char *mark, const unsigned char *bytes, size_t n, size_t *matched,
                     size_t *rest) {
    size_t len = std::strlen(mark);
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = bytes[i];
        *matched = c == static_cast<unsigned char>(mark[*matched]) ? *matched + 1
                   : c == static_cast<unsigned char>(mark[0])      ? 1
                                                                   : 0;
        if (*matched == len) {
            *matched = 0;
            *rest = i + 1;
            return true;
        }
    }
    return false;
}

bool readkey(bool *gone, const volatile std::sig_atomic_t *ended) {
    ssize_t n = read(STDIN_FILENO, key, sizeof key);
    if (n <= 0) {
        termios now{};
        *gone = n < 0 ? errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK
                      : tcgetattr(STDIN_FILENO, &now) != 0;
        return false;
    }
    keylen = static_cast<size_t>(n);
    keytime = monotonicmicros();
    long long until = keytime + keyrest;
    while (keylen < sizeof key && (escapeunfinished(key, keylen) || utf8unfinished(key, keylen))) {
        if (waitinputuntil(until, ended) <= 0)
            break;
        n = read(STDIN_FILENO, key + keylen, sizeof key - keylen);
        if (n <= 0)
            break;
        keylen += static_cast<size_t>(n);
        keytime = monotonicmicros();
    }
    return true;
}

void dropfollowing(const volatile std::sig_atomic_t *ended) {
    size_t starting = 0, ending = 0, rest = 0;
    bool inpaste = false;
    unsigned char more[4096];
    const unsigned char *bytes = key;
    size_t n = keylen;
    long long last = keytime, giveup = keytime + droppedfor;
    for (;;) {
        while (n > 0) {
            const char *mark = inpaste ? pasteend : pastestart;
            size_t *matched = inpaste ? &ending : &starting;
            if (!findmark(mark, bytes, n, matched, &rest))
                break;
            inpaste = !inpaste;
            bytes += rest;
            n -= rest;
        }
        long long until = last + (inpaste ? pastewait : pasterest);
        if (!inpaste && until > giveup)
            until = giveup;
        if (waitinputuntil(until, ended) <= 0)
            return;
        ssize_t got = read(STDIN_FILENO, more, sizeof more);
        if (got <= 0)
            return;
        last = monotonicmicros();
        bytes = more;
        n = static_cast<size_t>(got);
    }
}
