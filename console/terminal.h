// The program's own terminal on POSIX, which the drop after a mistake and
// the closing pause share: one descriptor for the run, one rule for who may
// read it and change its modes (the foreground job), and one guard that
// holds it in the program's mode and gives the user's modes back on every
// stop and every signal that ends the program.
#pragma once

#include <cstddef>

namespace console::system::terminal {

// Opens the controlling terminal the first time it is asked, and keeps it;
// false where there is none.
bool open();

// Takes the terminal: every key comes as its bytes, at once and unechoed,
// with Ctrl+C, Ctrl+\ and Ctrl+Z still signals; the user's modes come back
// on a stop (and the program's again after `fg`), before a signal ends the
// program, and at give_back. `drop_waiting`: what was typed ahead goes.
// `output_on_open_line`: the output on the terminal ended in mid-line, so
// that the shell's words after a stop or the end would follow it; a line
// end goes to the terminal first. False when the terminal refuses the mode.
bool take(bool drop_waiting, bool output_on_open_line);
// What the terminal holds from now on is to be dropped, not left for the
// shell, should the modes go back (a stop, a signal, give_back). At a stop
// or an end by a key (Ctrl+C, Ctrl+\, Ctrl+Z), what comes until nothing has
// for 100 ms goes anyway: the rest of a paste the key was in.
void drop_arriving(bool drop);
void give_back();

// Reads what has come, waiting for a first byte at most `limit_ms` (or
// forever, with system::forever). In the background it reads nothing and
// changes nothing: it waits to be brought back. Returns the count read, 0
// when nothing came in time, -1 when the terminal has gone.
long read_arrived(long long limit_ms, void* buffer, std::size_t size);

// Whether, in the foreground, bytes wait to be read now: in line mode, only
// whole lines count.
bool bytes_waiting();

}  // namespace console::system::terminal
