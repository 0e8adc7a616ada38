// Standard input and output on POSIX: reading and writing that waits out a
// descriptor left non-blocking, and dropping what was typed after a mistake.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "posix.h"
#include "system.h"

namespace console::system {

long read_input(char* buffer, std::size_t size) {
    for (;;) {
        const long got = ::read(STDIN_FILENO, buffer, size);
        if (got >= 0 || !would_block() || wait_until_ready(STDIN_FILENO, false, nullptr) < 0) return got;
    }
}

long write_to(int fd, const char* buffer, std::size_t size) {
    for (;;) {
        const long written = ::write(fd, buffer, size);
        if (written >= 0 || !would_block() || wait_until_ready(fd, true, nullptr) < 0) return written;
    }
}

// tcgetpgrp() answers only for the program's own controlling terminal.
bool shows_on_terminal(int fd) { return isatty(fd) == 1 && tcgetpgrp(fd) != -1; }

bool output_is_on_terminal() { return shows_on_terminal(STDOUT_FILENO); }

bool input_waiting() {
    return wait_until_ready(STDIN_FILENO, false, &at_once) > 0;
}

// The question comes once the terminal has been quiet for as long as the
// pieces of a paste may come apart: the rest of a paste is dropped whole,
// and what is typed after the question is read. The mistake is said before
// the wait, so the person reads it meanwhile.
constexpr timeval quiet_time = {paste_gap_ms / 1000, paste_gap_ms % 1000 * 1000};

namespace {

// A terminal in line mode (canonical) hands over whole lines, each with its
// line end, and a line without one only when Ctrl+D sends it early.
// Without line mode a read takes what has come so far, as from a pipe; and
// a pipe or a file has no modes.
bool reads_whole_lines() {
    termios modes{};
    return tcgetattr(STDIN_FILENO, &modes) == 0 && (modes.c_lflag & ICANON) != 0;
}

// Takes the line being typed or pasted that has no line end yet, which a
// terminal in line mode holds back from select() and read(): the line mode
// is off for one read, with every signal held meanwhile. Returns the count
// taken, 0 when there is none, -1 when the terminal will not say.
long take_unfinished_line(char* buffer, std::size_t size) {
    const SignalsHeld held;
    long got = -1;
    termios line_mode{};
    // Only the foreground job may change the modes; with SIGTTOU held, a
    // change from the background would go through.
    if (tcgetpgrp(STDIN_FILENO) == getpgrp() && tcgetattr(STDIN_FILENO, &line_mode) == 0 &&
        (line_mode.c_lflag & ICANON) != 0) {
        termios byte_mode = line_mode;
        byte_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        // What is there, at once: nothing is waited for.
        byte_mode.c_cc[VMIN] = 0;
        byte_mode.c_cc[VTIME] = 0;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &byte_mode) == 0) {
            got = ::read(STDIN_FILENO, buffer, size);
            tcsetattr(STDIN_FILENO, TCSANOW, &line_mode);
            if (got < 0) got = 0;
        }
    }
    return got;
}

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The terminal, opened again to be read without waiting. The terminal may
// say it is ready when there is nothing for the program after all: another
// reader took the line first (put in the background with Ctrl+Z and bg, the
// program shares the terminal with the shell). Read from standard input,
// that read would wait, asking nothing, until a new line came. A descriptor
// of the program's own has a mode of its own; standard input's belongs to
// every program that shares it. Where it cannot be opened, standard input
// is read, and that read may wait so.
class TerminalWithoutWaiting {
public:
    TerminalWithoutWaiting() : own_(open("/dev/tty", O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) {}
    ~TerminalWithoutWaiting() {
        if (own_ >= 0) close(own_);
    }
    TerminalWithoutWaiting(const TerminalWithoutWaiting&) = delete;
    TerminalWithoutWaiting& operator=(const TerminalWithoutWaiting&) = delete;
    TerminalWithoutWaiting(TerminalWithoutWaiting&&) = delete;
    TerminalWithoutWaiting& operator=(TerminalWithoutWaiting&&) = delete;

    long read(char* buffer, std::size_t size) const { return ::read(own_ >= 0 ? own_ : STDIN_FILENO, buffer, size); }

private:
    int own_;
};

// Drops standard input as it comes, for as long as each wait for more
// (`wait`) finds some, then the line not yet ended. Only for the
// program's own terminal, which mistakes_are_asked_again() makes sure of.
DroppedInput drop_while_coming(const timeval& wait) {
    DroppedInput dropped;
    const TerminalWithoutWaiting terminal;
    char scrap[4096];
    for (;;) {
        long got = -1;
        if (wait_until_ready(STDIN_FILENO, false, &wait) > 0) {
            got = terminal.read(scrap, sizeof scrap);
            if (got == 0 || (got < 0 && errno != EINTR && !would_block())) {
                dropped.input_ended = true;
                return dropped;
            }
            if (got < 0 && errno == EINTR) continue;
        }
        // Nothing there after all is as quiet as no line coming at all.
        if (got < 0) {
            // Quiet, unless a line is still arriving, too slowly for a whole
            // one to have come meanwhile (a slow link): then it goes on.
            got = take_unfinished_line(scrap, sizeof scrap);
            // Whatever a terminal that would not say kept back of a line
            // goes here. Where it said, nothing is flushed: typing that
            // arrives from now on came after the look, and flushed it would
            // vanish unechoed and unnamed; it is the next drop's or the
            // answer's.
            if (got < 0) tcflush(STDIN_FILENO, TCIFLUSH);
            if (got <= 0) break;
        }
        for (long k = 0; k < got; ++k) dropped.words = dropped.words || !is_space(scrap[k]);
        if (got > 0) {
            dropped.echoed = true;
            dropped.echo_ends_line = scrap[got - 1] == '\n';
        }
    }
    return dropped;
}

// Whether `block` holds the end of a line, as the terminal makes it (a line
// feed) or as it was typed out of line mode (Enter's carriage return).
bool holds_a_line_end(const char* block, std::size_t size) {
    for (std::size_t k = 0; k < size; ++k)
        if (block[k] == '\n' || block[k] == '\r') return true;
    return false;
}

}  // namespace

// A terminal in line mode hands over at most one line a read, so a block
// with no line end was ended there by Ctrl+D. Not one that holds line ends
// within: typing that came while the terminal was out of line mode (a
// shell's line editor had it, and the program was not started yet) is handed
// over as it stands once the mode is back, the most the terminal keeps at a
// time, and may stop inside a word. The block is looked through only then:
// from a pipe or a file, where most blocks stop inside a line, it is not.
bool typing_ended_in_mid_line(const char* block, std::size_t size) {
    return reads_whole_lines() && !holds_a_line_end(block, size);
}

bool line_at_limit() { return reads_whole_lines(); }

DroppedInput drop_waiting_input() { return drop_while_coming(at_once); }

DroppedInput drop_until_quiet() { return drop_while_coming(quiet_time); }

}  // namespace console::system
