// Standard input and output on POSIX: reading and writing that waits out a
// descriptor left non-blocking, where a typed word ends, and dropping what
// was typed after a mistake.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string_view>

#include "posix.h"
#include "system.h"

namespace console::system {

namespace {

// A terminal in line mode hands over one line a read, with its line end; a
// block without one was sent early by Ctrl+D, and a block as long as the
// terminal keeps of a line may be a longer line cut. Only those two kinds
// of block are worth a look at the terminal's mode, one look each.
// Typing that came while a shell's line editor had the terminal out of line
// mode (before the program started, or before `fg` brought it back) is
// handed over as it stands once the mode is back, at most line_kept bytes,
// and may stop inside a word: nobody ended it there. Such a block is the
// first read's, or holds line ends within: line feeds, or the carriage
// returns of Enter typed out of line mode.
BlockEnd how_block_ends(const char* block, std::size_t size, bool typed_before_program) {
    const bool ends_line = block[size - 1] == '\n';
    const bool as_long_as_kept = line_kept != 0 && size == line_kept + 1;
    if (ends_line ? !as_long_as_kept : typed_before_program) return BlockEnd::open;
    termios modes{};
    if (tcgetattr(STDIN_FILENO, &modes) != 0 || (modes.c_lflag & ICANON) == 0) return BlockEnd::open;
    if (ends_line) return BlockEnd::cut;
    const std::string_view before_last(block, size - 1);
    return before_last.find_first_of("\r\n") == std::string_view::npos ? BlockEnd::ends_word : BlockEnd::open;
}

}  // namespace

long read_input(char* buffer, std::size_t size, BlockEnd& end, bool typed_before_program) {
    for (;;) {
        const long got = ::read(STDIN_FILENO, buffer, size);
        if (got > 0) end = how_block_ends(buffer, static_cast<std::size_t>(got), typed_before_program);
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
bool shows_on_terminal(int fd) { return isatty(fd) == 1 && tcgetpgrp(fd) != -1; }

bool input_waiting() { return wait_until_ready(STDIN_FILENO, false, 0) > 0; }

namespace {

// The terminal that the drop after a mistake waits on, looks at and reads:
// standard input's, opened the first time it is needed and kept, not
// blocking, so that a read takes what is there and waits for nothing. A
// descriptor of the program's own has a mode of its own; standard input's
// open file, and its mode, belong to every program that shares it.
int terminal = -1;

bool open_terminal() {
    if (terminal < 0) terminal = open("/dev/tty", O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    return terminal >= 0;
}

// How often the drop looks at a line not yet ended while it waits for
// quiet: a line's bytes show to nothing else until its line end comes.
constexpr long long look_every_ms = 100;

// Only the foreground job's typing is its own, and only the foreground job
// may change the terminal's modes. Waits until the program is in the
// foreground; false when the terminal has gone.
bool wait_for_foreground() {
    for (;;) {
        const pid_t foreground = tcgetpgrp(terminal);
        if (foreground == getpgrp()) return true;
        if (foreground < 0) return false;
        // From the background, a read, even of nothing, stops the program
        // (SIGTTIN) on Linux until `fg`. Where it does not (SIGTTIN ignored
        // or held, a job whose shell has gone, a system that lets such a
        // read through), the program looks again a little later.
        char nothing = 0;
        (void)::read(terminal, &nothing, 0);
        if (tcgetpgrp(terminal) != getpgrp()) {
            const timespec a_while = {0, look_every_ms * 1000000};
            nanosleep(&a_while, nullptr);
        }
    }
}

// Takes what has come of a line not yet ended, which a terminal in line
// mode shows neither to poll() nor to read(): the line mode is off for one
// read, with every signal held meanwhile. Returns the count taken, 0 when
// there is none, -1 when the program is not in the foreground.
long take_unfinished_line(char* buffer, std::size_t size) {
    const SignalsHeld held;
    // With SIGTTOU held, a change from the background would go through.
    if (tcgetpgrp(terminal) != getpgrp()) return -1;
    termios line_mode{};
    if (tcgetattr(terminal, &line_mode) != 0 || (line_mode.c_lflag & ICANON) == 0) return 0;
    termios byte_mode = line_mode;
    byte_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    // What is there, at once: nothing is waited for.
    byte_mode.c_cc[VMIN] = 0;
    byte_mode.c_cc[VTIME] = 0;
    if (tcsetattr(terminal, TCSANOW, &byte_mode) != 0) return 0;
    const long got = ::read(terminal, buffer, size);
    tcsetattr(terminal, TCSANOW, &line_mode);
    return std::max(got, 0L);
}

// What the terminal hands over at once: whole lines, and what a look at
// the unfinished line left behind. Returns the count read, 0 when there is
// nothing, -1 when nobody is left to type (Ctrl+D at the start of a line,
// a hang-up).
long read_at_once(char* buffer, std::size_t size) {
    for (;;) {
        const long got = ::read(terminal, buffer, size);
        if (got > 0) return got;
        if (got == 0) return -1;
        if (would_block()) return 0;
        const int error = errno;
        // In the background, where the read failed rather than stop.
        const bool sent_away = error == EIO && tcgetpgrp(terminal) != getpgrp();
        if ((error != EINTR && !sent_away) || !wait_for_foreground()) return -1;
    }
}

// Drops what comes on the terminal until it has been quiet for `quiet_ms`
// since the last byte came. Only for the program's own terminal, which
// mistakes_are_asked_again() makes sure of.
DroppedInput drop_until_quiet_for(long long quiet_ms) {
    DroppedInput dropped;
    char scrap[4096];
    long long last_came_ms = monotonic_ms();
    // The last look at the unfinished line found nothing, and the time is
    // up. Typing that came during the look, while the line mode was off,
    // is handed over as a line of its own once the mode is back: one more
    // read takes it, so that none of it is glued to the question or the
    // answer.
    bool looked_last = false;
    for (;;) {
        long got = open_terminal() ? read_at_once(scrap, sizeof scrap) : -1;
        if (got < 0) {
            dropped.input_ended = true;
            return dropped;
        }
        if (got == 0) {
            if (looked_last) return dropped;
            const long long left_ms = last_came_ms + quiet_ms - monotonic_ms();
            if (left_ms > 0 && wait_until_ready(terminal, false, std::min(left_ms, look_every_ms)) > 0) continue;
            // -1 in the background: the next read waits until it is not.
            got = take_unfinished_line(scrap, sizeof scrap);
            looked_last = got == 0 && monotonic_ms() >= last_came_ms + quiet_ms;
            if (got <= 0) continue;
        }
        looked_last = false;
        last_came_ms = monotonic_ms();
        dropped.took(scrap, got);
    }
}

}  // namespace

DroppedInput drop_waiting_input() { return drop_until_quiet_for(0); }

DroppedInput drop_until_quiet() { return drop_until_quiet_for(paste_gap_ms); }

}  // namespace console::system
