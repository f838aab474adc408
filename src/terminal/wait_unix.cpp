// What the Unix waits share: one time to wait, which a signal's handler
// empties (wakewait), so that a signal that comes between the caller's
// look and the wait ends the wait at once.
#include "wait_unix.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <sys/select.h>

static timespec span; // what is left of the wait to take

void wakewait() {
    volatile timespec *left = &span;
    left->tv_sec = 0;
    left->tv_nsec = 0;
}

// Waiting on no file, it only sleeps: a sleep ends on time, where a
// pselect may end a thousandth of its time late.
int waitready(int in, int out, long long micros, const volatile std::sig_atomic_t *came,
              const volatile std::sig_atomic_t *also) {
    micros = micros > 0 ? micros : 0;
    span.tv_sec = static_cast<time_t>(micros / 1000000);
    span.tv_nsec = static_cast<long>(micros % 1000000) * 1000;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if ((came && *came) || (also && *also))
        return 0;
    if (in < 0 && out < 0) {
        nanosleep(&span, nullptr);
        return 0;
    }
    fd_set readable, writable;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    if (in >= 0)
        FD_SET(in, &readable);
    if (out >= 0)
        FD_SET(out, &writable);
    int ready = pselect((in > out ? in : out) + 1, &readable, &writable, nullptr, &span, nullptr);
    if (ready <= 0)
        return ready < 0 && errno != EINTR ? -1 : 0;
    return (in >= 0 && FD_ISSET(in, &readable) ? 1 : 0) |
           (out >= 0 && FD_ISSET(out, &writable) ? 2 : 0);
}
