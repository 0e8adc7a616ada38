// The signals caught while the program holds its terminal. The handlers
// here are the only code of the program that runs in one; they use only
// calls that are safe there.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "posix.h"

namespace console::system::signals {

namespace {

// Above every signal number: 64 on Linux, 31 on macOS.
constexpr int signal_room = 65;

// Caught: every signal whose default ends or stops the program, and
// SIGCONT. Left alone: those that cannot be caught, those whose default is
// to do nothing, and SIGTTIN and SIGTTOU, which keep the program off the
// terminal in the background. Faults are raised by the program's own
// failing instruction, to which a handler that returns would go back.
enum class Kind : char { caught, left_alone, fault };
Kind kind_of(int signal_number) {
    switch (signal_number) {
    case SIGKILL: case SIGSTOP: case SIGTTIN: case SIGTTOU: case SIGCHLD: case SIGURG: case SIGWINCH:
#ifdef SIGINFO
    case SIGINFO:
#endif
#if defined(__APPLE__)
    case SIGIO:  // which ends the program by default on Linux, not on macOS
#endif
        return Kind::left_alone;
    case SIGILL: case SIGTRAP: case SIGABRT: case SIGBUS: case SIGFPE: case SIGSEGV: case SIGSYS:
        return Kind::fault;
    default:
        return Kind::caught;
    }
}

// One entry a signal number: whether the program's handler is in, the
// action it found there, and whether the signal has come since it was
// last taken.
struct Entry {
    bool installed;
    struct sigaction found;
};
Entry table[signal_room];
volatile sig_atomic_t caught[signal_room] = {};
// Written by a handler, read by the wait; neither end blocks.
int wake_pipe[2] = {-1, -1};

volatile sig_atomic_t fault_fd = -1;
termios fault_modes;

extern "C" void record(int signal_number) {
    const int saved_errno = errno;
    caught[signal_number] = 1;
    (void)write(wake_pipe[1], "", 1);
    errno = saved_errno;
}

void set_default_and_raise(int signal_number) {
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    sigaction(signal_number, &default_action, nullptr);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    (void)raise(signal_number);
}

extern "C" void on_fault(int signal_number) {
    // From the background the modes are the shell's, and with every signal
    // held here, SIGTTOU would not keep the change off them.
    if (fault_fd >= 0 && tcgetpgrp(fault_fd) == getpgrp()) tcsetattr(fault_fd, TCSANOW, &fault_modes);
    set_default_and_raise(signal_number);
}

bool install(int signal_number, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);
    // No SA_RESTART: a read that stopped the program in the background
    // (SIGTTIN) would stop it again once continued, before the wait could
    // act on a signal caught meanwhile.
    action.sa_flags = 0;
    return sigaction(signal_number, &action, nullptr) == 0;
}

void empty_wake_pipe() {
    char scrap[64];
    while (read(wake_pipe[0], scrap, sizeof scrap) > 0) {
    }
}

}  // namespace

void catch_all() {
    if (wake_pipe[0] < 0 && pipe(wake_pipe) == 0)
        for (const int end : wake_pipe) {
            fcntl(end, F_SETFD, FD_CLOEXEC);
            fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
        }
    for (int signal_number = 1; signal_number < signal_room; ++signal_number) {
        const Kind kind = kind_of(signal_number);
        Entry& entry = table[signal_number];
        // No such signal, or one kept by the C library or an emulator for
        // itself; or one ignored as the program started.
        if (kind == Kind::left_alone || entry.installed) continue;
        if (sigaction(signal_number, nullptr, &entry.found) != 0) continue;
        if ((entry.found.sa_flags & SA_SIGINFO) == 0 && entry.found.sa_handler == SIG_IGN) continue;
        entry.installed = install(signal_number, kind == Kind::fault ? on_fault : record);
    }
}

void restore_all() {
    sigset_t found;
    sigset_t every_signal;
    sigfillset(&every_signal);
    sigprocmask(SIG_BLOCK, &every_signal, &found);
    // Held until the mask goes back, and then acted on as without the
    // program's handlers.
    for (int signal_number = 1; signal_number < signal_room; ++signal_number) {
        Entry& entry = table[signal_number];
        if (entry.installed) sigaction(signal_number, &entry.found, nullptr);
        entry.installed = false;
        if (caught[signal_number] != 0 && signal_number != SIGCONT) (void)raise(signal_number);
        caught[signal_number] = 0;
    }
    empty_wake_pipe();
    sigprocmask(SIG_SETMASK, &found, nullptr);
}

int wake_fd() { return wake_pipe[0]; }

int take_caught() {
    empty_wake_pipe();
    for (int signal_number = 1; signal_number < signal_room; ++signal_number)
        if (caught[signal_number] != 0) {
            caught[signal_number] = 0;
            return signal_number;
        }
    return 0;
}

void give_back_at_fault(int fd, const termios& modes) {
    // A fault's handler, which may come between any two stores, sees a
    // descriptor only once the modes it gives back are whole.
    fault_fd = -1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    fault_modes = modes;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    fault_fd = fd;
}

void act_by_default(int signal_number) {
    set_default_and_raise(signal_number);
    // Continued after a stop.
    install(signal_number, record);
}

}  // namespace console::system::signals
