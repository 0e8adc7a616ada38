// What the POSIX input and the pause share: waiting on a descriptor, and
// holding every signal while the terminal is between modes.
#pragma once

#if defined(__APPLE__)
#include <sys/select.h>
#include <sys/time.h>
#else
#include <poll.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>

namespace console::system {

// Milliseconds on a clock that nobody sets, and that goes on while the
// program is stopped.
inline long long monotonic_ms() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// For wait_until_ready: as long as it takes.
constexpr long long forever = -1;

// Waits until `fd` can be read (or written) without blocking, or `limit_ms`
// milliseconds have passed. Returns 1 when ready (or when the descriptor is
// in a state that a read or write will report: hung up, failed), 0 when the
// time ran out, -1 on an error other than a signal. A signal (a stop and
// `fg` among them) does not start the wait again: it goes on for what is
// left of the limit, so that a wait for quiet, or for the end of a paste, is
// not stretched by a signal, and a stop that outlasts it ends it.
// poll(), which takes a descriptor of any number: select() cannot name one
// past FD_SETSIZE (1024), and a parent may leave that many open, so that the
// terminal opened for the pause lands past it. macOS's poll() does not
// serve terminals, so select() is kept there, with its limit.
inline int wait_until_ready(int fd, bool for_writing, long long limit_ms) {
    const long long deadline_ms = monotonic_ms() + limit_ms;
#if defined(__APPLE__)
    if (fd >= FD_SETSIZE) return -1;
#endif
    for (long long left_ms = limit_ms;; left_ms = limit_ms < 0 ? forever : std::max(deadline_ms - monotonic_ms(), 0LL)) {
#if defined(__APPLE__)
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(fd, &ready);
        timeval left = {static_cast<time_t>(left_ms / 1000), static_cast<suseconds_t>(left_ms % 1000 * 1000)};
        const int count = select(fd + 1, for_writing ? nullptr : &ready, for_writing ? &ready : nullptr, nullptr,
                                 left_ms < 0 ? nullptr : &left);
#else
        pollfd watched = {fd, static_cast<short>(for_writing ? POLLOUT : POLLIN), 0};
        const int count = poll(&watched, 1, static_cast<int>(left_ms));
#endif
        if (count >= 0 || errno != EINTR) return count;
    }
}

inline bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK; }

// Every signal held back for as long as it lives, so that none finds the
// terminal in a mode of the program's own with nobody to put it back.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t every_signal;
        sigfillset(&every_signal);
        sigprocmask(SIG_BLOCK, &every_signal, &mask_found_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &mask_found_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    SignalsHeld(SignalsHeld&&) = delete;
    SignalsHeld& operator=(SignalsHeld&&) = delete;

private:
    sigset_t mask_found_{};
};

}  // namespace console::system
