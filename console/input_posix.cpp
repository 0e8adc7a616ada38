// Standard input and output on POSIX: reading and writing that waits out a
// descriptor left non-blocking, and a line the terminal cut.
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "posix.h"
#include "system.h"

namespace console::system {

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
        if (got >= 0 || !would_block() || wait_until_ready(STDIN_FILENO, false, forever) < 0) return got;
    }
}

long write_to(int fd, const char* buffer, std::size_t size) {
    for (;;) {
        const long written = ::write(fd, buffer, size);
        if (written >= 0 || !would_block() || wait_until_ready(fd, true, forever) < 0) return written;
    }
}

// tcgetpgrp() answers only for the program's own controlling terminal.
bool is_own_terminal(int fd) { return isatty(fd) == 1 && tcgetpgrp(fd) != -1; }

bool is_terminal(int fd) { return isatty(fd) == 1; }

std::size_t input_waiting() {
    int count = 0;
    return ioctl(STDIN_FILENO, FIONREAD, &count) == 0 && count > 0 ? static_cast<std::size_t>(count) : 0;
}

}  // namespace console::system
