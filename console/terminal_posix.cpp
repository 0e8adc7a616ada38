// The program's own terminal on POSIX: its descriptor, the foreground rule,
// and the guard that keeps the user's modes safe whatever ends or stops the
// program. docs/platforms.md tells the whole story.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <iterator>

#include "posix.h"
#include "system.h"
#include "terminal.h"

namespace console::system::terminal {

namespace {

// Not blocking: a read takes what is there, and the waiting is poll()'s,
// which a signal ends so that the foreground can be looked at again.
int fd = -1;
// The user's modes, read each time the program takes the terminal in the
// foreground, since the user may change them while it is stopped (`stty
// -ixon`, then `fg`); never in the background, where they are the shell's
// line editor's.
termios user_modes;
// The program's mode as the terminal holds it, to tell whether anyone has
// changed the terminal since; zeroed, it matches no terminal's.
termios program_modes;
volatile sig_atomic_t in_program_mode = 0;
volatile sig_atomic_t dropping = 0;
volatile sig_atomic_t line_open = 0;

// Only the foreground job may read the terminal and change its modes; with
// SIGTTOU ignored or held, a change from the background would go through
// and leave the shell's terminal raw. Asked with every signal held before
// any change.
bool in_foreground() { return tcgetpgrp(fd) == getpgrp(); }

bool same_modes(const termios& a, const termios& b) {
    if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag || a.c_lflag != b.c_lflag)
        return false;
    for (std::size_t k = 0; k < NCCS; ++k)
        if (a.c_cc[k] != b.c_cc[k]) return false;
    return true;
}

// `when`: TCSAFLUSH drops what was typed ahead, TCSANOW keeps it.
bool enter_program_mode(int when) {
    // In the background (taken there, or found there after a stop it could
    // not see coming, SIGSTOP), the terminal's modes are the shell's: the
    // program takes them once brought back.
    if (!in_foreground()) {
        in_program_mode = 0;
        return true;
    }
    termios now = {};
    if (tcgetattr(fd, &now) != 0) return false;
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
    // ISIG stays: Ctrl+C, Ctrl+\ and Ctrl+Z keep their meaning.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd, when, &raw) != 0) return false;
    // The terminal may keep some of its own modes: those are what it holds.
    if (tcgetattr(fd, &program_modes) != 0) program_modes = raw;
    in_program_mode = 1;
    return true;
}

void give_back_modes(bool drop_waiting) {
    if (in_program_mode != 0 && in_foreground()) tcsetattr(fd, drop_waiting ? TCSAFLUSH : TCSANOW, &user_modes);
    in_program_mode = 0;
}

// A signal key inside a paste (Ctrl+C, Ctrl+\, Ctrl+Z) acts as soon as the
// terminal takes it in: the rest of its piece may not be in yet, and the
// next piece may be on its way. Nobody types within 100 ms of the key, so
// what comes until nothing has for that long is the paste's, and goes; a
// terminal that never stops holds the stop or the end off for a paste's gap
// at most. Signals sent by other programs take no key, and wait for nothing.
constexpr long long next_piece_ms = 100;

void give_back_modes_at_signal(int signal_number) {
    const bool from_a_key = signal_number == SIGINT || signal_number == SIGQUIT || signal_number == SIGTSTP;
    bool pasted = false;
    if (from_a_key && in_program_mode != 0 && in_foreground()) {
        const long long give_up_ms = monotonic_ms() + paste_gap_ms;
        char dropped[256];
        for (;;) {
            const long long left_ms = give_up_ms - monotonic_ms();
            if (left_ms <= 0 || wait_until_ready(fd, false, std::min(left_ms, next_piece_ms)) <= 0) break;
            if (::read(fd, dropped, sizeof dropped) <= 0) break;
            pasted = true;
        }
    }
    give_back_modes(pasted || dropping != 0);
}

// On the terminal, not on standard output, whose bytes are the dialogue's.
void end_open_line() {
    if (line_open == 0 || !in_foreground()) return;
    (void)write(fd, "\n", 1);
    line_open = 0;
}

// Continued, or brought back by `fg` after `bg`: in the foreground, the
// terminal is taken again.
void resume() {
    // The shell has written after the output since ("Stopped", the command).
    if (in_program_mode == 0 && in_foreground()) line_open = 0;
    enter_program_mode(TCSANOW);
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
    // A second Ctrl+Z let through while the mode is taken again would find
    // it set but not yet marked, and stop the program with the terminal raw.
    hold_every_signal(nullptr);
}

bool install(int signal_number, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(signal_number, &action, nullptr) == 0;
}

// The shell says which signal ended the program ("Quit", "Terminated")
// straight after the output, so the line is ended first; after Ctrl+C the
// shells end the line themselves, and after SIGPIPE they say nothing.
extern "C" void on_ending_signal(int signal_number) {
    give_back_modes_at_signal(signal_number);
    if (signal_number != SIGINT && signal_number != SIGPIPE) end_open_line();
    set_default_and_raise(signal_number);
}

extern "C" void on_stop_signal(int signal_number) {
    const int saved_errno = errno;
    give_back_modes_at_signal(signal_number);
    end_open_line();
    set_default_and_raise(signal_number);
    // Continued, or not stopped at all (no shell to continue it).
    install(signal_number, on_stop_signal);
    resume();
    errno = saved_errno;
}

// Also after a stop that could not be caught (SIGSTOP).
extern "C" void on_continue_signal(int /*signal_number*/) {
    const int saved_errno = errno;
    resume();
    errno = saved_errno;
}

// Every catchable signal whose default ends the process, each under one
// name. Left out: those whose default stops it (SIGTSTP is caught below;
// SIGTTIN and SIGTTOU are what keep it off the terminal in the background)
// or does nothing.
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

struct CaughtSignal {
    int signal_number;
    struct sigaction found;
};
CaughtSignal caught_signals[std::size(ending_signals) + 2 + real_time_room];
std::size_t caught_count = 0;

void catch_signal(int signal_number, void (*handler)(int)) {
    struct sigaction found = {};
    // A real-time signal that an emulator keeps for itself is not one here.
    if (sigaction(signal_number, nullptr, &found) != 0) return;
    // One ignored when the program started (as under nohup) stays ignored.
    if ((found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_IGN) return;
    if (caught_count == std::size(caught_signals) || !install(signal_number, handler)) return;
    caught_signals[caught_count++] = {signal_number, found};
}

void catch_signals() {
    for (const int signal_number : ending_signals) catch_signal(signal_number, on_ending_signal);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        catch_signal(signal_number, on_ending_signal);
#endif
    catch_signal(SIGTSTP, on_stop_signal);
    catch_signal(SIGCONT, on_continue_signal);
}

void restore_signal_actions() {
    while (caught_count > 0) {
        const CaughtSignal& caught = caught_signals[--caught_count];
        sigaction(caught.signal_number, &caught.found, nullptr);
    }
}

// How often the program looks whether it is back in the foreground where
// nothing stops it there.
constexpr long look_again_ns = 100 * 1000000L;

// Waits, touching nothing, until the program is in the foreground, and
// takes the terminal again; false when the terminal has gone.
bool wait_for_foreground() {
    for (;;) {
        const pid_t foreground = tcgetpgrp(fd);
        if (foreground < 0) return false;
        if (foreground == getpgrp()) {
            const SignalsHeld held;
            resume();
            return true;
        }
        // From the background, a read, even of nothing, stops the program
        // (SIGTTIN) on Linux until `fg`. Where it does not (SIGTTIN ignored
        // or held, a system that lets it through), the program looks again
        // a little later.
        char nothing = 0;
        (void)::read(fd, &nothing, 0);
        if (tcgetpgrp(fd) != getpgrp()) {
            const timespec a_while = {0, look_again_ns};
            nanosleep(&a_while, nullptr);
        }
    }
}

}  // namespace

bool open() {
    if (fd < 0) fd = ::open("/dev/tty", O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    return fd >= 0;
}

bool take(bool drop_waiting, bool output_on_open_line) {
    const SignalsHeld held;
    line_open = output_on_open_line ? 1 : 0;
    catch_signals();
    // A terminal that cannot be made raw would wait for Enter and echo.
    if (enter_program_mode(drop_waiting ? TCSAFLUSH : TCSANOW)) return true;
    restore_signal_actions();
    return false;
}

void drop_arriving(bool drop) { dropping = drop ? 1 : 0; }

void give_back() {
    const SignalsHeld held;
    give_back_modes(dropping != 0);
    // The shell's prompt starts a line of its own.
    end_open_line();
    restore_signal_actions();
    dropping = 0;
}

long read_arrived(long long limit_ms, void* buffer, std::size_t size) {
    const long long deadline_ms = monotonic_ms() + limit_ms;
    for (;;) {
        if (!in_foreground() && !wait_for_foreground()) return -1;
        // A signal ends the wait: after a stop the program may be in the
        // background, and after a stop the limit may be over.
        const long long left_ms = limit_ms == forever ? forever : std::max(deadline_ms - monotonic_ms(), 0LL);
        const int ready = wait_until_ready(fd, false, left_ms);
        if (ready == 0) return 0;
        if (ready < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        const long got = ::read(fd, buffer, size);
        if (got > 0) return got;
        if (got == 0) return -1;
        // Sent to the background since the look; or ready with nothing
        // left, or a signal.
        if (would_block() || errno == EINTR || (errno == EIO && tcgetpgrp(fd) >= 0 && !in_foreground())) continue;
        return -1;
    }
}

bool bytes_waiting() { return in_foreground() && wait_until_ready(fd, false, 0) > 0; }

}  // namespace console::system::terminal
