// The program's own terminal on POSIX: its descriptor, its modes, the
// foreground rule, the one wait, where the signals caught act, and the
// quiet loop. docs/platforms.md tells the whole story.
#include <fcntl.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <sys/select.h>
#include <sys/time.h>
#else
#include <poll.h>
#endif

#include <algorithm>
#include <csignal>
#include <ctime>

#include "posix.h"
#include "screen.h"

namespace console::system {

long long monotonic_ms() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// poll() takes a descriptor of any number, where select() cannot name one
// past FD_SETSIZE (1024), which a parent that leaves that many open makes
// the terminal's; macOS's poll() does not serve terminals.
int wait_until_ready(int fd, bool for_writing, long long limit_ms, int wake) {
#if defined(__APPLE__)
    if (fd >= FD_SETSIZE || wake >= FD_SETSIZE) {
        errno = EBADF;
        return -1;
    }
    fd_set readable;
    fd_set writable;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_SET(fd, for_writing ? &writable : &readable);
    if (wake >= 0) FD_SET(wake, &readable);
    timeval limit = {static_cast<time_t>(limit_ms / 1000), static_cast<suseconds_t>(limit_ms % 1000 * 1000)};
    return select(std::max(fd, wake) + 1, &readable, &writable, nullptr, limit_ms < 0 ? nullptr : &limit);
#else
    pollfd watched[] = {{fd, static_cast<short>(for_writing ? POLLOUT : POLLIN), 0}, {wake, POLLIN, 0}};
    return poll(watched, wake >= 0 ? 2 : 1, static_cast<int>(limit_ms));
#endif
}

}  // namespace console::system

namespace console::system::terminal {

namespace {

// Not blocking: a read takes what is there, and the waiting is poll()'s.
int fd = -1;
// The user's modes, read each time the program takes the terminal in the
// foreground, since the user may change them while it is stopped (`stty
// -ixon`, then `fg`); never in the background, where they are the shell's
// line editor's.
termios user_modes;
// The program's mode as the terminal holds it, to tell whether anyone has
// changed the terminal since; zeroed, it matches no terminal's.
termios program_modes;
bool in_program_mode = false;
// What the terminal gets is being dropped: a signal key waits for the end
// of the paste it may be in, and what the terminal holds when the modes go
// back goes too.
bool dropping = false;
// A signal key is waiting for the end of its paste: others wait for nothing.
bool signal_key_waiting = false;
long long last_byte_ms = 0;

// A signal key inside a paste acts as the terminal takes it in, before the
// rest has come; a key held down behind it would hold the stop or the end
// off for good.
constexpr long long signal_key_most_ms = 5000;
// How often the program looks whether it is back in the foreground where
// nothing stops it there.
constexpr long long look_again_ms = same_burst_ms;

// Only the foreground job may read the terminal and change its modes; with
// SIGTTOU ignored or held, a change from the background would go through
// and leave the shell's terminal raw.
bool in_foreground() { return tcgetpgrp(fd) == getpgrp(); }

bool same_modes(const termios& a, const termios& b) {
    if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag || a.c_lflag != b.c_lflag)
        return false;
    for (std::size_t k = 0; k < NCCS; ++k)
        if (a.c_cc[k] != b.c_cc[k]) return false;
    return true;
}

// `when`: TCSAFLUSH drops what the terminal holds, TCSANOW keeps it. The
// handlers restart no call, and TCSAFLUSH waits for the output to drain: a
// signal then must not leave the modes unchanged.
bool set_modes(int when, const termios& modes) {
    for (;;) {
        if (tcsetattr(fd, when, &modes) == 0) return true;
        if (errno != EINTR) return false;
    }
}

bool enter_program_mode(int when) {
    // In the background (taken there, or found there after a stop it could
    // not see coming, SIGSTOP), the terminal's modes are the shell's: the
    // program takes them once brought back.
    if (!in_foreground()) {
        in_program_mode = false;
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
    signals::give_back_at_fault(fd, user_modes);
    if (!set_modes(when, raw)) return false;
    // The terminal may keep some of its own modes: those are what it holds.
    if (tcgetattr(fd, &program_modes) != 0) program_modes = raw;
    in_program_mode = true;
    return true;
}

// `drop_held`: what the terminal holds goes with the mode.
void give_back_modes(bool drop_held) {
    if (in_program_mode && in_foreground()) set_modes(drop_held ? TCSAFLUSH : TCSANOW, user_modes);
    signals::give_back_at_fault(-1, user_modes);
    in_program_mode = false;
}

// On the terminal, not on standard output, whose bytes are the dialogue's.
void end_open_line() {
    if (!screen::mid_line() || !in_foreground()) return;
    (void)write(fd, "\n", 1);
    screen::line_ended();
}

// Continued, or brought back by `fg` after `bg`: in the foreground, the
// terminal is taken again.
void resume() {
    // The shell has written after the output since ("Stopped", the command).
    if (!in_program_mode && in_foreground()) screen::line_ended();
    enter_program_mode(TCSANOW);
}

bool is_signal_key(int signal_number) {
    return signal_number == SIGINT || signal_number == SIGQUIT || signal_number == SIGTSTP;
}

void act_on(int signal_number) {
    if (signal_number == SIGCONT) return resume();
    if (signal_key_waiting && is_signal_key(signal_number)) return;
    bool in_a_paste = dropping;
    if (is_signal_key(signal_number) && in_program_mode && in_foreground()) {
        // The key is a byte of whatever it came in: what follows it within
        // a burst is the rest of a paste.
        last_byte_ms = monotonic_ms();
        const Deadline give_up = {last_byte_ms + signal_key_most_ms};
        signal_key_waiting = true;
        in_a_paste = in_a_paste || drop_until_quiet(same_burst_ms, give_up).count > 0;
        if (in_a_paste) drop_until_quiet(paste_gap_ms, give_up);
        signal_key_waiting = false;
    }
    give_back_modes(in_a_paste);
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
        const pid_t foreground = tcgetpgrp(fd);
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
        (void)::read(fd, &nothing, 0);
        if (!in_foreground() && wait_until_ready(signals::wake_fd(), false, look_again_ms) > 0)
            return true;
    }
}

bool take(int when) {
    signals::catch_all();
    last_byte_ms = monotonic_ms();
    // A terminal that cannot be made raw would wait for Enter and echo.
    if (enter_program_mode(when)) return true;
    signals::restore_all();
    return false;
}

}  // namespace

bool open() {
    if (fd < 0) fd = ::open("/dev/tty", O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    return fd >= 0;
}

bool take_to_drop() {
    dropping = true;
    return take(TCSANOW);
}

bool take_for_key() {
    dropping = false;
    return take(TCSAFLUSH);
}

void give_back() {
    give_back_modes(dropping);
    // The shell's prompt starts a line of its own.
    end_open_line();
    dropping = false;
    signals::restore_all();
}

long read(long long limit_ms, void* buffer, std::size_t size) {
    const long long deadline_ms = limit_ms == forever ? forever : monotonic_ms() + limit_ms;
    for (;;) {
        if (const int signal_number = signals::take_caught(); signal_number != 0) {
            act_on(signal_number);
            continue;
        }
        if (!in_foreground()) {
            if (!wait_for_foreground()) return -1;
            continue;
        }
        const long long left_ms = deadline_ms == forever ? forever : std::max(deadline_ms - monotonic_ms(), 0LL);
        const int ready = wait_until_ready(fd, false, left_ms, signals::wake_fd());
        if (ready == 0) return 0;
        // After a signal, the program may be in the background.
        if (ready < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        const long got = ::read(fd, buffer, size);
        if (got > 0) {
            last_byte_ms = monotonic_ms();
            return got;
        }
        if (got == 0) return -1;
        // Sent to the background since the look; or ready with nothing
        // left, or a signal.
        if (!would_block() && errno != EINTR && !(errno == EIO && tcgetpgrp(fd) >= 0 && !in_foreground())) return -1;
    }
}

DroppedInput drop_until_quiet(long long quiet_ms, Deadline give_up) {
    const bool was_dropping = dropping;
    dropping = true;
    DroppedInput dropped;
    char scrap[4096];
    for (;;) {
        long long until_ms = last_byte_ms + quiet_ms;
        if (give_up.ms != forever) until_ms = std::min(until_ms, give_up.ms);
        // One look at the clock: a second, later one could make the time
        // left negative, which is forever.
        const long long left_ms = until_ms - monotonic_ms();
        if (left_ms <= 0) break;
        const long got = read(left_ms, scrap, sizeof scrap);
        if (got < 0) {
            dropped.input_ended = true;
            break;
        }
        if (got > 0) dropped.took(scrap, got);
    }
    dropping = was_dropping;
    return dropped;
}

bool bytes_waiting() { return in_foreground() && wait_until_ready(fd, false, 0) > 0; }

}  // namespace console::system::terminal
