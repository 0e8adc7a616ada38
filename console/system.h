// The few calls that differ between POSIX (console/posix/) and Windows
// (console/windows/), behind one interface. The rest of console/ is built
// on top of these.
#pragma once

#include <cstddef>

#include "paste_rule.h"

namespace console::system {

// White space, as the programs read it: what separates numbers.
constexpr bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// read(2)/write(2) on POSIX; the runtime's text-mode _read/_write on Windows,
// which turn CR LF into line ends and back. Return the count moved, 0 at end
// of input, or -1 with errno set. read_input says in `cut` whether the block
// is a line as long as the terminal keeps (line_kept below) and the line end
// the terminal put after it: the line may have lost its rest there. A
// descriptor left non-blocking by another program is waited on until it is
// ready, never made blocking: its mode belongs to every program sharing it.
long read_input(char* buffer, std::size_t size, bool& cut);
long write_to(int fd, const char* buffer, std::size_t size);

// True when `fd` is a terminal (on Windows, the console): a person types
// there, or reads.
bool is_terminal(int fd);
// True when what goes through `fd` shows on the terminal that the pause
// and the drop hold: the controlling terminal, or where there is none
// (`su -c`, `setsid`), the one standard input is on. For standard input,
// the typing that terminal echoes as it reads it.
bool on_held_terminal(int fd);

// How many bytes of standard input can be read at once (whole lines, from
// a terminal in line mode): typed, and echoed, before now.
std::size_t input_waiting();
// A terminal echoes typing as it arrives, before any read; the Windows
// console echoes it only as a read takes it.
#if defined(_WIN32)
constexpr bool echoes_on_arrival = false;
#else
constexpr bool echoes_on_arrival = true;
#endif

// The most of one typed line that a terminal in line mode keeps, its line
// end not counted: Linux drops the rest of a longer line without a word,
// and a read hands over the bytes kept and a line end. 0 where no such
// limit is known (a Windows console hands a long line over in pieces).
#if defined(__linux__)
constexpr std::size_t line_kept = 4095;
#else
constexpr std::size_t line_kept = 0;
#endif

// What the drop after a mistake says, at its two moments, given the
// caller's `said`.
struct DropScript {
    // The terminal is held and what waited on it has gone, unechoed.
    void (*say_mistake)(void* said, const paste::Dropped& typed_ahead);
    // The paste is over; the terminal is still held, so that nothing typed
    // shows before the question does.
    void (*ask)(void* said, const paste::Dropped& all);
    void* said;
};
// The drop after a mistake, on standard input's terminal: takes it, drops
// all it gets under the paste rule with the script's two moments between,
// and gives it back, dropping what came before the question showed. False
// when nobody is left to answer: no terminal to hold, or a hang-up.
bool drop_after_mistake(const DropScript& script);

// The closing pause: waits for a key pressed alone on the held terminal
// and returns its value as console::pause_for_key tells it, before the
// exit status keeps its low 8 bits; 0 where there is no terminal or it
// goes away. Where the output there ended in mid-line, the line is ended
// so that the shell's prompt starts one of its own.
int wait_for_key();

}  // namespace console::system
