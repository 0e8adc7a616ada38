// The terminal the program holds for the drop after a mistake and for the
// closing pause, on POSIX: its descriptor, its modes, the foreground rule,
// and the one loop, which feeds the paste rule what comes and does what it
// decides, signals included.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <ctime>

#include "posix.h"
#include "screen.h"
#include "system.h"

namespace console::system {

namespace {

// The waiting is poll()'s: a read takes what is there.
int terminal_fd = -1;
// Job control is there: only the foreground job may read the terminal and
// change its modes.
bool controlling = false;
// The user's modes, read each time the program takes the terminal in the
// foreground, since the user may change them while it is stopped (`stty
// -ixon`, then `fg`); never in the background, where they are the shell's
// line editor's.
termios user_modes;
// The program's mode as the terminal holds it, to tell whether anyone has
// changed the terminal since; zeroed, it matches no terminal's.
termios program_modes;
bool in_program_mode = false;
// The program has just taken the terminal: what waits there is read.
bool just_taken = false;

// How often the program looks whether it is back in the foreground where
// nothing stops it there.
constexpr long long foreground_look_ms = 100;

long long monotonic_ms() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool open_terminal() {
    static bool tried = false;
    if (tried) return terminal_fd >= 0;
    tried = true;
    terminal_fd = open("/dev/tty", O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // Opened where a standard stream was closed, it would become that
    // stream.
    if (terminal_fd >= 0 && terminal_fd <= STDERR_FILENO) {
        const int above = fcntl(terminal_fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        close(terminal_fd);
        terminal_fd = above;
    }
    controlling = terminal_fd >= 0;
    // No controlling terminal (`su -c`, `setsid -w`): the person types at
    // standard input's. That descriptor is shared, so its blocking mode
    // stays.
    if (!controlling && isatty(STDIN_FILENO) == 1) terminal_fd = STDIN_FILENO;
    return terminal_fd >= 0;
}

bool in_foreground() { return !controlling || tcgetpgrp(terminal_fd) == getpgrp(); }

bool same_modes(const termios& a, const termios& b) {
    if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag || a.c_lflag != b.c_lflag)
        return false;
    for (std::size_t k = 0; k < NCCS; ++k)
        if (a.c_cc[k] != b.c_cc[k]) return false;
    return true;
}

// TCSAFLUSH waits for the output to drain, which a signal may cut short on
// a terminal that drains slowly (a serial line; a pseudo-terminal drains at
// once): the modes must change all the same.
bool set_modes(int when, const termios& modes) {
    for (;;) {
        if (tcsetattr(terminal_fd, when, &modes) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// TCSANOW: what the terminal holds stays, to be read as the first piece of
// a paste.
bool enter_program_mode() {
    // In the background (taken there, or found there after a stop it could
    // not see coming, SIGSTOP), the terminal's modes are the shell's: the
    // program takes them once brought back.
    if (!in_foreground()) {
        in_program_mode = false;
        // Nor are they the program's to give back, at a fault either.
        signals::give_back_at_fault(-1, user_modes);
        return true;
    }
    termios now = {};
    if (tcgetattr(terminal_fd, &now) != 0) return false;
    // Still in the program's mode after a stop it could not see coming
    // (SIGSTOP), or after a SIGCONT with no stop: the copy from before is
    // the user's.
    if (!same_modes(now, program_modes)) user_modes = now;
    termios raw = user_modes;
    // Each byte as it comes, unshown: a key dismisses the output, and what
    // the drop takes is not the answer.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    // Enter as 13, Ctrl+S and Ctrl+Q as keys, all eight bits, as the console
    // reports them.
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    // With job control, ISIG stays: Ctrl+C, Ctrl+\ and Ctrl+Z keep their
    // meaning, and NOFLSH keeps what came before the key in its piece, for
    // the paste rule to see. Without, the terminal would signal whoever
    // started the program: it reads the keys itself (signal_keys_read).
    raw.c_lflag |= NOFLSH;
    if (!controlling) raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    // A read waits for a byte, as the shell's does: a program that stops
    // the program unseen leaves these modes to the shell, which must not
    // read an end of input in them.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    signals::give_back_at_fault(terminal_fd, user_modes);
    if (!set_modes(TCSANOW, raw)) return false;
    // The terminal may keep some of its own modes: those are what it holds.
    if (tcgetattr(terminal_fd, &program_modes) != 0) program_modes = raw;
    in_program_mode = true;
    just_taken = true;
    return true;
}

// What the terminal holds goes with the mode: the rest of a paste, or
// typing that came before the question showed.
void give_back_modes() {
    if (in_program_mode && in_foreground()) set_modes(TCSAFLUSH, user_modes);
    signals::give_back_at_fault(-1, user_modes);
    in_program_mode = false;
}

// On the terminal, not on standard output, whose bytes are the dialogue's.
// Standard input, held where there is no controlling terminal, may be open
// for reading only (`<"$(tty)"`): standard error on the terminal takes it.
void end_open_line() {
    if (!screen::mid_line() || !in_foreground()) return;
    (void)write(controlling || !screen::shows(STDERR_FILENO) ? terminal_fd : STDERR_FILENO, "\n", 1);
    screen::line_ended();
}

// Continued, or brought back by `fg` after `bg`: in the foreground, the
// terminal is taken again.
void resume() {
    // The shell has written after the output since ("Stopped", the command).
    if (!in_program_mode && in_foreground()) screen::line_ended();
    enter_program_mode();
}

bool is_signal_key(int signal_number) {
    return signal_number == SIGINT || signal_number == SIGQUIT || signal_number == SIGTSTP;
}

void act_on(int signal_number) {
    give_back_modes();
    // The shell says which signal ended or stopped the program ("Quit",
    // "Terminated", "Stopped") straight after the output; after Ctrl+C the
    // shells end the line themselves, and after SIGPIPE they say nothing.
    if (signal_number != SIGINT && signal_number != SIGPIPE) end_open_line();
    signals::act_by_default(signal_number);
    resume();
}

// Waits, touching nothing, until the program is in the foreground, and
// takes the terminal again, or until a signal is caught; false when the
// terminal has gone.
bool wait_for_foreground() {
    for (;;) {
        const pid_t foreground = tcgetpgrp(terminal_fd);
        if (foreground < 0) return false;
        if (foreground == getpgrp()) {
            resume();
            return true;
        }
        // From the background, a read, even of nothing, stops the program
        // (SIGTTIN) on Linux until `fg`. Where it does not (SIGTTIN ignored
        // or held, a system that lets it through), the program looks again
        // a little later.
        char nothing = 0;
        (void)read(terminal_fd, &nothing, 0);
        if (in_foreground()) continue;
        if (wait_until_ready(-1, false, foreground_look_ms, signals::wake_fd()) == Ready::wake) return true;
    }
}

// One read: the count, 0 when nothing is there now, -1 when the terminal
// has gone. `ready`: the wait said it was, so nothing there means a
// hang-up. Standard input, held where there is no controlling terminal,
// may block: it is read only once it is ready.
long read_terminal(unsigned char* bytes, std::size_t size, bool ready) {
    if (!ready && wait_until_ready(terminal_fd, false, 0) != Ready::fd) return 0;
    const long got = read(terminal_fd, bytes, size);
    if (got > 0 || (got == 0 && !ready)) return got;
    if (got == 0) return -1;
    // Sent to the background since the look, or a signal.
    const bool sent_away = errno == EIO && controlling && tcgetpgrp(terminal_fd) >= 0 && !in_foreground();
    return would_block() || errno == EINTR || sent_away ? 0 : -1;
}

struct Held {
    bool gone = false;
    int key = 0;
};

// Hands the rule a signal caught; false when none was.
bool take_signal(paste::PasteRule& rule) {
    const int signal_number = signals::take_caught();
    if (signal_number == 0) return false;
    if (signal_number == SIGCONT)
        resume();
    else if (is_signal_key(signal_number) && in_program_mode && in_foreground())
        rule.signal_key(monotonic_ms(), signal_number);
    else
        rule.signal(signal_number);
    return true;
}

// Where the terminal is not the controlling one, Ctrl+C and Ctrl+\ come as
// bytes: each is handed to the rule as the signal key it is, and taken out
// of the piece, as a terminal that signals takes it. Ctrl+Z, whose stop
// nobody there could undo, is a key. Returns what is left of the piece.
std::size_t signal_keys_read(paste::PasteRule& rule, unsigned char* bytes, std::size_t size) {
    if (controlling) return size;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < size; ++k) {
        const cc_t byte = bytes[k];
        const bool is_intr = byte == user_modes.c_cc[VINTR] && byte != _POSIX_VDISABLE;
        const bool is_quit = byte == user_modes.c_cc[VQUIT] && byte != _POSIX_VDISABLE;
        if (is_intr || is_quit)
            rule.signal_key(monotonic_ms(), is_intr ? SIGINT : SIGQUIT);
        else
            bytes[kept++] = bytes[k];
    }
    return kept;
}

// Out of line mode, even a line not yet ended can be read: all the
// terminal held as the program took it.
void take_what_waited(paste::PasteRule& rule, paste::Dropped& typed_ahead) {
    unsigned char bytes[4096];
    for (long got = 0; (got = read_terminal(bytes, sizeof bytes, false)) > 0;) {
        const std::size_t kept = signal_keys_read(rule, bytes, static_cast<std::size_t>(got));
        rule.found_waiting(monotonic_ms(), bytes, kept);
        typed_ahead.took(bytes, kept);
    }
    just_taken = false;
}

// Waits as the rule decided and hands it what came; false once the
// terminal has gone.
bool wait_and_read(paste::PasteRule& rule, const paste::Decision& decision, long long now_ms) {
    const long long limit_ms = decision.at == paste::no_deadline ? -1 : std::max(decision.at - now_ms, 0LL);
    const Ready ready = wait_until_ready(terminal_fd, false, limit_ms, signals::wake_fd());
    if (ready != Ready::fd) return ready != Ready::failed;
    unsigned char bytes[4096];
    const long got = read_terminal(bytes, sizeof bytes, true);
    if (got > 0) {
        const std::size_t kept = signal_keys_read(rule, bytes, static_cast<std::size_t>(got));
        rule.bytes(monotonic_ms(), bytes, kept);
    }
    return got >= 0;
}

// The one loop, for the pause and the drop alike: signals are taken at its
// top, and nothing in it comes back into it.
Held hold(paste::Purpose purpose, const DropScript* script) {
    Held held;
    signals::catch_all();
    // A terminal that cannot be made raw would wait for Enter and echo.
    if (!open_terminal() || !enter_program_mode()) {
        signals::restore_all();
        held.gone = true;
        return held;
    }
    paste::PasteRule rule(purpose, monotonic_ms());
    paste::Dropped typed_ahead;
    bool said = script == nullptr;
    while (!held.gone) {
        if (take_signal(rule)) continue;
        const long long now_ms = monotonic_ms();
        const paste::Decision decision = rule.next(now_ms);
        // A signal acts from the background too.
        if (decision.kind == paste::Decision::Kind::act) {
            act_on(decision.value);
        } else if (!in_foreground()) {
            held.gone = !wait_for_foreground();
        } else if (just_taken) {
            take_what_waited(rule, typed_ahead);
        } else if (script != nullptr && !said) {
            script->say_mistake(script->said, typed_ahead);
            said = true;
        } else if (decision.kind == paste::Decision::Kind::answer) {
            held.key = decision.value;
            break;
        } else if (decision.kind == paste::Decision::Kind::drop_over) {
            if (script != nullptr) script->ask(script->said, rule.dropped());
            break;
        } else {
            held.gone = !wait_and_read(rule, decision, now_ms);
        }
    }
    give_back_modes();
    // The shell's prompt starts a line of its own; the question, still open,
    // waits for its answer.
    if (purpose == paste::Purpose::key) end_open_line();
    signals::restore_all();
    return held;
}

}  // namespace

bool on_held_terminal(int fd) {
    if (isatty(fd) != 1 || !open_terminal()) return false;
    // tcgetpgrp() answers only for the controlling terminal; /dev/tty is a
    // device of its own, not the one it stands for.
    if (controlling) return tcgetpgrp(fd) != -1;
    struct stat it = {};
    struct stat held = {};
    return fstat(fd, &it) == 0 && fstat(terminal_fd, &held) == 0 && it.st_rdev == held.st_rdev;
}

bool drop_after_mistake(const DropScript& script) { return !hold(paste::Purpose::drop, &script).gone; }

int wait_for_key() { return hold(paste::Purpose::key, nullptr).key; }

}  // namespace console::system
