// The closing pause on POSIX: the terminal's modes, the signals that must
// put them back, and the bytes of one key.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

#include "posix.h"
#include "system.h"

namespace console::system {

namespace {

// The terminal being read. Set before any signal handler that uses it is
// installed.
int terminal = -1;
// The modes to give back: the user's, read from the terminal each time the
// program takes it in the foreground, since the user may change them while
// the program is stopped (`stty -ixon`, then `fg`). Never read from the
// background, where the modes are the shell's: its line editor's own.
termios modes_found;
volatile sig_atomic_t modes_known = 0;
// The pause's mode as the terminal holds it, to tell whether anyone has
// changed the terminal since.
termios modes_set;
// Whether the terminal is in the pause's mode now, and so must be put back.
volatile sig_atomic_t raw_now = 0;
// Whether the output on the terminal ended without a line end, so that the
// shell's next words (its prompt, "Stopped") would follow it on its line.
volatile sig_atomic_t line_open = 0;

// Only the foreground job may change the terminal's modes. The handlers block
// SIGTTOU with every other signal, so a change made from the background would
// go through and leave the shell's terminal raw.
bool in_foreground() { return tcgetpgrp(terminal) == getpgrp(); }

bool same_modes(const termios& a, const termios& b) {
    if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag || a.c_lflag != b.c_lflag) return false;
    for (std::size_t k = 0; k < NCCS; ++k)
        if (a.c_cc[k] != b.c_cc[k]) return false;
    return true;
}

// Reads the user's modes and puts the terminal in the pause's mode. `when` is
// TCSAFLUSH as the wait begins, so that only a key pressed after the output
// is shown answers it, and TCSANOW when the wait goes on after a stop, when
// nothing typed is stale. Returns false when the terminal refused the mode.
// From the background it leaves the terminal alone, and the read that follows
// stops the program until it is brought back. Found there after a stop it
// could not see coming (SIGSTOP), the program no longer owns the modes the
// terminal has: they are the shell's, not its own to put back.
bool take_terminal(int when) {
    if (!in_foreground()) {
        raw_now = 0;
        return true;
    }
    termios now = {};
    if (tcgetattr(terminal, &now) != 0) return false;
    // Still in the pause's own mode after a stop the program could not see
    // coming (SIGSTOP), or after a SIGCONT with no stop at all: nobody has
    // touched the terminal, and the copy from before is the user's.
    if (modes_known == 0 || !same_modes(now, modes_set)) {
        modes_found = now;
        modes_known = 1;
    }
    termios raw = modes_found;
    // A key is answered at once and is not shown: it dismisses the output, it
    // is not part of it.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // Ctrl+V and Ctrl+O are keys like any other, not line-editing commands.
    raw.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);
    // Enter arrives as 13 and Ctrl+S, Ctrl+Q as keys, untranslated and all
    // eight bits kept, as the console reports them.
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    // ISIG stays set: Ctrl+C, Ctrl+\ and Ctrl+Z keep their meaning.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(terminal, when, &raw) != 0) return false;
    // The terminal may keep some of its own modes, and it is those that tell
    // later whether it is still in the pause's mode.
    if (tcgetattr(terminal, &modes_set) != 0) modes_set = raw;
    raw_now = 1;
    return true;
}

void leave_raw_mode() {
    if (raw_now != 0 && in_foreground()) tcsetattr(terminal, TCSANOW, &modes_found);
    raw_now = 0;
}

// Ends the output's line on the terminal, not on standard output, whose bytes
// are the dialogue's alone.
void close_line() {
    if (line_open == 0 || !in_foreground()) return;
    (void)write(terminal, "\n", 1);
    line_open = 0;
}

// The program may be in the foreground again: after a stop, or when `fg`
// brings back a wait that began in the background or that `bg` left there.
void come_back() {
    // The program had given the terminal away, and the shell has written
    // after its output since ("Stopped", the command brought back).
    if (raw_now == 0 && in_foreground()) line_open = 0;
    take_terminal(TCSANOW);
}

void set_default_and_raise(int signal_number) {
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    sigaction(signal_number, &default_action, nullptr);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    // Returns only once the process is continued, after a stop.
    (void)raise(signal_number);
}

bool install(int signal_number, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(signal_number, &action, nullptr) == 0;
}

// The terminal goes back, then the program ends by the same signal, as its
// sender expects.
extern "C" void on_ending_signal(int signal_number) {
    leave_raw_mode();
    set_default_and_raise(signal_number);
}

// Ctrl+Z: the terminal goes back while the program is stopped.
extern "C" void on_stop_signal(int signal_number) {
    const int saved_errno = errno;
    leave_raw_mode();
    close_line();
    set_default_and_raise(signal_number);
    // Here once continued, or at once when the system would not stop the
    // program (nobody could continue it: no shell started it): either way the
    // wait goes on, in raw mode.
    install(signal_number, on_stop_signal);
    come_back();
    errno = saved_errno;
}

// Also after a stop that could not be caught (SIGSTOP), during which the
// shell may have reset the terminal.
extern "C" void on_continue_signal(int /*signal_number*/) {
    const int saved_errno = errno;
    come_back();
    errno = saved_errno;
}

// Every signal whose default action ends the process and that can be caught,
// each under one name only; the real-time ones are added where the system
// has them. Left out: those whose default stops the process (SIGTSTP is
// handled below; SIGTTIN and SIGTTOU are what stops a wait in the
// background) or does nothing (SIGCHLD, SIGURG, SIGWINCH, the BSDs' SIGIO
// and SIGINFO).
constexpr int ending_signals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,
    SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGPOLL
    SIGPOLL,  // SIGIO is another name for it on Linux
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};

// Room for the real-time signals: 31 on Linux, fewer elsewhere.
constexpr std::size_t real_time_room = 64;

struct Taken {
    int signal_number;
    struct sigaction found;
};
Taken signals_taken[std::size(ending_signals) + 2 + real_time_room];
std::size_t taken_count = 0;

void take(int signal_number, void (*handler)(int)) {
    struct sigaction found = {};
    // A real-time signal that an emulator keeps for itself is not one here.
    if (sigaction(signal_number, nullptr, &found) != 0) return;
    // A signal ignored when the program started (as under nohup) stays
    // ignored.
    if ((found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_IGN) return;
    if (taken_count == std::size(signals_taken) || !install(signal_number, handler)) return;
    signals_taken[taken_count++] = {signal_number, found};
}

void take_signals() {
    for (const int signal_number : ending_signals) take(signal_number, on_ending_signal);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    // They too end the process by default, and any program may send one.
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) take(signal_number, on_ending_signal);
#endif
    take(SIGTSTP, on_stop_signal);
    take(SIGCONT, on_continue_signal);
}

void give_back_signals() {
    while (taken_count > 0) {
        const Taken& t = signals_taken[--taken_count];
        sigaction(t.signal_number, &t.found, nullptr);
    }
}

// Long enough for the rest of a key's bytes to follow its first, even over a
// remote link; short enough that Escape alone still answers at once.
constexpr suseconds_t rest_of_key_us = 100000;

// The next byte of the key being read, or -1 when none follows in time.
int next_byte() {
    constexpr timeval limit = {0, rest_of_key_us};
    unsigned char byte = 0;
    if (wait_until_ready(terminal, false, &limit) <= 0 || read(terminal, &byte, 1) != 1) return -1;
    return byte;
}

constexpr int escape = 0x1b;
// What the console reports for a key that carries no character.
constexpr int extended_key = 224;

// Takes the continuation bytes of a UTF-8 character. Returns its code, or
// the first byte's value when the bytes do not form one (a terminal that
// does not speak UTF-8 sends Latin-1, and 233 is "é" either way).
int rest_of_character(int first) {
    const int continuation_count = first >= 0xf0 ? 3 : first >= 0xe0 ? 2 : 1;
    static constexpr int lowest[] = {0, 0x80, 0x800, 0x10000};
    int code = first & (0x3f >> continuation_count);
    for (int k = 0; k < continuation_count; ++k) {
        const int c = next_byte();
        if (c < 0 || (c & 0xc0) != 0x80) return first;
        code = code << 6 | (c & 0x3f);
    }
    const bool well_formed = code >= lowest[continuation_count] && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
    return well_formed ? code : first;
}

// Takes the rest of an escape sequence so that none of it is left for the
// shell: CSI (ESC [ ... final byte), SS3 (ESC O, then a final byte, maybe
// after parameters: Ctrl+F1 is ESC O 5 P), Alt with a key (ESC x), and Alt
// with a key that itself sends a sequence (ESC ESC [ A is Alt+Up).
int rest_of_escape() {
    int c = next_byte();
    if (c < 0) return escape;
    if (c == escape) c = next_byte();
    if (c == '[' || c == 'O') {
        const int introducer = c;
        c = next_byte();
        // The Linux console's F1 to F5 send ESC [ [ A and so on.
        if (introducer == '[' && c == '[') c = next_byte();
        // Parameter and intermediate bytes, up to the final one.
        for (int taken = 0; c >= 0x20 && c <= 0x3f && taken < 32; ++taken) c = next_byte();
    } else if (c >= 0xc2 && c <= 0xf4) {
        rest_of_character(c);
    }
    return extended_key;
}

int read_key() {
    unsigned char first = 0;
    for (;;) {
        const long got = read(terminal, &first, 1);
        if (got == 1) break;
        if (got < 0 && errno == EINTR) continue;
        // End of file or an error: the terminal has gone away.
        return 0;
    }
    if (first == escape) return rest_of_escape();
    if (first >= 0xc2 && first <= 0xf4) return rest_of_character(first);
    return first;
}

}  // namespace

int wait_for_key(bool output_line_open) {
    // The pause keeps the output in view: output that goes elsewhere than the
    // program's own terminal (a file, a pager, another program) has nothing
    // to keep there, and a pager would be fighting the pause for the keys.
    if (!output_is_on_terminal()) return 0;
    terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return 0;
    line_open = output_line_open ? 1 : 0;

    bool ready = false;
    {
        const SignalsHeld held;
        take_signals();
        // A terminal that cannot be made raw would wait for Enter and echo
        // what is typed: there is no terminal to read one key from.
        ready = take_terminal(TCSAFLUSH);
    }

    const int key = ready ? read_key() : 0;

    {
        const SignalsHeld held;
        leave_raw_mode();
        // The shell's prompt starts a line of its own.
        close_line();
        give_back_signals();
    }
    close(terminal);
    return key;
}

}  // namespace console::system
