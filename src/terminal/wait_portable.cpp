// The clock's wait on the Unix systems other than Linux (macOS, the BSDs;
// on Linux too where the build asks for it, so that it is tested): one
// pselect on standard input and the time, asking for a thousandth less
// than the time, since the kernel may end such a wait that much late. A
// clock that reads no input only sleeps.
#include "wait_unix.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <sys/select.h>
#include <unistd.h>

static timespec span; // what is left of the wait to take

void wakewait() {
    volatile timespec *left = &span;
    left->tv_sec = 0;
    left->tv_nsec = 0;
}

void hearinput() {}

void unhearinput() {}

// A signal's handler empties the time the wait is to take, so that one
// that comes between the caller's look and the wait ends it at once.
int waitfor(long long micros, bool input, const volatile std::sig_atomic_t *came) {
    if (input)
        micros -= micros / 1001;
    span.tv_sec = static_cast<time_t>(micros / 1000000);
    span.tv_nsec = static_cast<long>(micros % 1000000) * 1000;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (*came)
        return 0;
    if (!input) {
        nanosleep(&span, nullptr);
        return 0;
    }
    fd_set in;
    FD_ZERO(&in);
    FD_SET(STDIN_FILENO, &in);
    int ready = pselect(STDIN_FILENO + 1, &in, nullptr, nullptr, &span, nullptr);
    if (ready < 0)
        return errno == EINTR ? 0 : -1;
    return ready > 0;
}
