// What the POSIX console code shares: a clock, waiting on a descriptor, and
// holding every signal while the terminal is between modes.
#pragma once

#if defined(__APPLE__)
#include <sys/select.h>
#include <sys/time.h>
#else
#include <poll.h>
#endif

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
// milliseconds have passed. Returns 1 when ready (or when a read or write
// would report a state: hung up, failed), 0 when the time ran out, -1 on an
// error, EINTR among them: after a signal the caller looks again at what
// may have changed. poll() takes a descriptor of any number, where select()
// cannot name one past FD_SETSIZE (1024), which a parent that leaves that
// many open makes the terminal's; macOS's poll() does not serve terminals.
inline int wait_until_ready(int fd, bool for_writing, long long limit_ms) {
#if defined(__APPLE__)
    if (fd >= FD_SETSIZE) {
        errno = EBADF;
        return -1;
    }
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(fd, &ready);
    timeval limit = {static_cast<time_t>(limit_ms / 1000), static_cast<suseconds_t>(limit_ms % 1000 * 1000)};
    return select(fd + 1, for_writing ? nullptr : &ready, for_writing ? &ready : nullptr, nullptr,
                  limit_ms < 0 ? nullptr : &limit);
#else
    pollfd watched = {fd, static_cast<short>(for_writing ? POLLOUT : POLLIN), 0};
    return poll(&watched, 1, static_cast<int>(limit_ms));
#endif
}

inline bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK; }

// Holds back every signal, so that none finds the terminal between modes.
inline void hold_every_signal(sigset_t* found) {
    sigset_t every_signal;
    sigfillset(&every_signal);
    sigprocmask(SIG_BLOCK, &every_signal, found);
}

// Every signal held for as long as it lives.
class SignalsHeld {
public:
    SignalsHeld() { hold_every_signal(&found_); }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &found_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    SignalsHeld(SignalsHeld&&) = delete;
    SignalsHeld& operator=(SignalsHeld&&) = delete;

private:
    sigset_t found_{};
};

}  // namespace console::system
