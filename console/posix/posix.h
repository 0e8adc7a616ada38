// What the POSIX code shares: waiting on a descriptor, and the signals
// caught while the program holds its terminal.
#pragma once

#include <termios.h>

#include <cerrno>

namespace console::system {

// Waits until `fd` can be read (or written) without blocking, `wake` (when
// not -1) can be read, or `limit_ms` milliseconds have passed (-1: as long
// as it takes). `fd` is ready too when a read or write would report a state
// (hung up, failed); -1 watches only `wake`.
enum class Ready { timeout, fd, wake, failed };
Ready wait_until_ready(int fd, bool for_writing, long long limit_ms, int wake = -1);

inline bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK; }

}  // namespace console::system

// Signals, while the program holds its terminal: each handler only records
// its signal and wakes the terminal's wait, where what it does is done. A
// fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS) cannot
// wait for that: its handler gives the terminal's modes back itself and
// ends the program.
namespace console::system::signals {

// Catches every signal that ends or stops the program, and SIGCONT; one
// ignored when the program started (as under nohup) stays ignored.
void catch_all();
// Puts the actions found back. A signal caught and not yet taken is raised
// again, to act as it would have without the program's handlers, once
// these are gone.
void restore_all();
// Readable when a signal has been caught since the last take_caught().
int wake_fd();
// A signal caught and not yet taken, or 0.
int take_caught();
// The modes a fault must give back to the terminal `fd`; -1 for none.
void give_back_at_fault(int fd, const termios& modes);
// Does what the signal would have done without the program's handler: ends
// the program, or stops it and returns once it is continued.
void act_by_default(int signal_number);

}  // namespace console::system::signals
