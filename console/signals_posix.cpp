// The signals caught while the program holds its terminal. The handlers
// here are the only code of the program that runs in one; they use only
// calls that are safe there.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <iterator>

#include "posix.h"

namespace console::system::signals {

namespace {

// Caught: every signal whose default ends or stops the program, and
// SIGCONT. Left alone: those that cannot be caught, those whose default is
// to do nothing, and SIGTTIN and SIGTTOU, which keep the program off the
// terminal in the background.
constexpr int left_alone[] = {
    SIGKILL, SIGSTOP, SIGTTIN, SIGTTOU, SIGCHLD, SIGURG, SIGWINCH,
#ifdef SIGINFO
    SIGINFO,
#endif
#if defined(__APPLE__)
    SIGIO,  // which ends the program by default on Linux, not on macOS
#endif
};
// Raised by the program's own failing instruction, to which a handler that
// returns would go back, to fail again.
constexpr int faults[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

// Above every signal number: 64 on Linux, 31 on macOS.
constexpr int signal_room = 65;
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

struct CaughtSignal {
    int signal_number;
    struct sigaction found;
};
CaughtSignal caught_signals[signal_room];
std::size_t caught_count = 0;

void catch_signal(int signal_number, void (*handler)(int)) {
    struct sigaction found = {};
    // No such signal, or one kept by the C library or an emulator for itself.
    if (sigaction(signal_number, nullptr, &found) != 0) return;
    if ((found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_IGN) return;
    if (caught_count == std::size(caught_signals) || !install(signal_number, handler)) return;
    caught_signals[caught_count++] = {signal_number, found};
}

void make_wake_pipe() {
    if (wake_pipe[0] >= 0 || pipe(wake_pipe) != 0) return;
    for (const int end : wake_pipe) {
        fcntl(end, F_SETFD, FD_CLOEXEC);
        fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
    }
}

void empty_wake_pipe() {
    char scrap[64];
    while (read(wake_pipe[0], scrap, sizeof scrap) > 0) {
    }
}

}  // namespace

void catch_all() {
    make_wake_pipe();
    for (int signal_number = 1; signal_number < signal_room; ++signal_number) {
        const auto is = [signal_number](int listed) { return listed == signal_number; };
        if (std::none_of(std::begin(left_alone), std::end(left_alone), is))
            catch_signal(signal_number, std::any_of(std::begin(faults), std::end(faults), is) ? on_fault : record);
    }
}

void restore_all() {
    sigset_t found;
    sigset_t every_signal;
    sigfillset(&every_signal);
    sigprocmask(SIG_BLOCK, &every_signal, &found);
    while (caught_count > 0) {
        const CaughtSignal& restored = caught_signals[--caught_count];
        sigaction(restored.signal_number, &restored.found, nullptr);
    }
    // Held until the mask goes back, and then acted on as without the
    // program's handlers.
    for (int signal_number = 1; signal_number < signal_room; ++signal_number)
        if (caught[signal_number] != 0) {
            caught[signal_number] = 0;
            if (signal_number != SIGCONT) (void)raise(signal_number);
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
