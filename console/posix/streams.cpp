// Standard input and output on POSIX: reading and writing that waits out a
// descriptor left non-blocking, and a line the terminal cut.
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <sys/select.h>
#include <sys/time.h>
#else
#include <poll.h>
#endif

#include <algorithm>
#include <cerrno>

#include "posix.h"
#include "system.h"

namespace console::system {

// poll() takes a descriptor of any number, where select() cannot name one
// past FD_SETSIZE (1024), which a parent that leaves that many open makes
// the terminal's; macOS's poll() does not serve terminals.
Ready wait_until_ready(int fd, bool for_writing, long long limit_ms, int wake) {
#if defined(__APPLE__)
    if (fd >= FD_SETSIZE || wake >= FD_SETSIZE) return Ready::failed;
    fd_set readable;
    fd_set writable;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    if (fd >= 0) FD_SET(fd, for_writing ? &writable : &readable);
    if (wake >= 0) FD_SET(wake, &readable);
    timeval limit = {static_cast<time_t>(limit_ms / 1000), static_cast<suseconds_t>(limit_ms % 1000 * 1000)};
    const int ready = select(std::max(fd, wake) + 1, &readable, &writable, nullptr, limit_ms < 0 ? nullptr : &limit);
    const bool woken = ready > 0 && wake >= 0 && FD_ISSET(wake, &readable);
#else
    pollfd watched[] = {{wake, POLLIN, 0}, {fd, static_cast<short>(for_writing ? POLLOUT : POLLIN), 0}};
    const int ready = poll(watched, 2, static_cast<int>(limit_ms));
    const bool woken = ready > 0 && watched[0].revents != 0;
#endif
    if (ready < 0) return errno == EINTR ? Ready::wake : Ready::failed;
    if (ready == 0) return Ready::timeout;
    return woken ? Ready::wake : Ready::fd;
}

namespace {

// A terminal in line mode hands over at most line_kept bytes of a line and
// a line end; the rest of a longer line is gone.
bool cut_by_the_terminal(const char* block, std::size_t size) {
    if constexpr (line_kept == 0) return false;
    termios modes{};
    return size == line_kept + 1 && block[size - 1] == '\n' && tcgetattr(STDIN_FILENO, &modes) == 0 &&
           (modes.c_lflag & ICANON) != 0;
}

}  // namespace

long read_input(char* buffer, std::size_t size, bool& cut) {
    for (;;) {
        const long got = ::read(STDIN_FILENO, buffer, size);
        if (got > 0) cut = cut_by_the_terminal(buffer, static_cast<std::size_t>(got));
        if (got >= 0 || !would_block() || wait_until_ready(STDIN_FILENO, false, -1) == Ready::failed) return got;
    }
}

long write_to(int fd, const char* buffer, std::size_t size) {
    for (;;) {
        const long written = ::write(fd, buffer, size);
        if (written >= 0 || !would_block() || wait_until_ready(fd, true, -1) == Ready::failed) return written;
    }
}

bool is_terminal(int fd) { return isatty(fd) == 1; }

std::size_t input_waiting() {
    int count = 0;
    return ioctl(STDIN_FILENO, FIONREAD, &count) == 0 && count > 0 ? static_cast<std::size_t>(count) : 0;
}

}  // namespace console::system
