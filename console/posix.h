// What the POSIX console code shares: a clock, waiting on a descriptor, the
// signals caught while the program holds its terminal, and the terminal.
#pragma once

#include <termios.h>

#include <cerrno>
#include <cstddef>

#include "system.h"

namespace console::system {

// Milliseconds on a clock that nobody sets, and that goes on while the
// program is stopped.
long long monotonic_ms();

// For waits: as long as it takes.
constexpr long long forever = -1;

// A terminal writes each key press, and each piece of a paste, in one go,
// and nobody presses two keys within this: what follows a byte this soon is
// the rest of what it came with (a key's escape sequence, a paste's piece).
constexpr long long same_burst_ms = 100;

// Waits until `fd` can be read (or written) without blocking, `wake` (when
// not -1) can be read, or `limit_ms` milliseconds have passed. Returns more
// than 0 when one is ready (or a read or write would report a state: hung
// up, failed), 0 when the time ran out, -1 on an error, EINTR among them.
int wait_until_ready(int fd, bool for_writing, long long limit_ms, int wake = -1);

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

// The program's own terminal, which the drop after a mistake and the
// closing pause share: one descriptor for the run; one rule for who may
// read it and change its modes (the foreground job); one place where the
// signals caught meanwhile act, and one quiet loop.
//
// Held, the terminal gives every key as its bytes, at once and unechoed,
// with Ctrl+C, Ctrl+\ and Ctrl+Z still signals. The user's modes come back
// on a stop (and the program's again after `fg`), before a signal ends the
// program, and at give_back. A paste is over once the terminal has been
// quiet for paste_gap_ms. A signal key pressed alone acts at once; one
// inside a paste, or while one is dropped, acts once that paste is over,
// and what came goes. Other signals act at once.
namespace console::system::terminal {

// Opens the controlling terminal the first time it is asked, and keeps it;
// false where there is none.
bool open();

// Takes the terminal to drop all it gets until give_back.
bool take_to_drop();
// Takes the terminal for one key: what was typed ahead goes.
bool take_for_key();
void give_back();

// Reads what has come, waiting for a first byte at most `limit_ms` (or
// forever). In the background it reads nothing and changes nothing: it
// waits to be brought back. Returns the count read, 0 when nothing came in
// time, -1 when the terminal has gone.
long read(long long limit_ms, void* buffer, std::size_t size);

// A moment on the monotonic clock, or forever.
struct Deadline {
    long long ms;
};
// Drops what comes until nothing has for `quiet_ms` since the last byte,
// or the deadline has come.
DroppedInput drop_until_quiet(long long quiet_ms, Deadline give_up = {forever});

// Whether, in the foreground, bytes wait to be read now: in line mode, only
// whole lines count.
bool bytes_waiting();

}  // namespace console::system::terminal
