// The few calls that differ between POSIX and Windows, behind one interface.
// The rest of console/ is built on top of these.
#pragma once

#include <cstddef>

namespace console::system {

// read(2)/write(2) on POSIX; the runtime's text-mode _read/_write on Windows,
// which turn CR LF into line ends and back. Return the count moved, 0 at end
// of input, or -1 with errno set. A descriptor left non-blocking by another
// program is waited on until it is ready, never made blocking: its mode
// belongs to every program sharing it.
long read_input(char* buffer, std::size_t size);
long write_to(int fd, const char* buffer, std::size_t size);

// True when what goes to `fd` shows on the program's own terminal (on
// Windows, its console): for standard input, the typing that the terminal
// echoes as it reads it.
bool shows_on_terminal(int fd);
// True when standard output shows on the program's own terminal, where it
// stays in view, rather than in a file, a pipe or a pager.
bool output_is_on_terminal();

// True when input is there to be read at once: typed before the program's
// last output, and so echoed before it.
bool input_waiting();

// True when `block`, the last read_input, which ended without a line end,
// was cut there by the person typing (Ctrl+D in mid-line), so that the word
// typed ends with it. False where a read stops where its size or a writer's
// pace happens to cut it, and a word may go on in the next.
bool typing_ended_in_mid_line(const char* block, std::size_t size);

// The most of one typed line that a terminal in line mode keeps, its line
// end not counted: Linux drops the rest of a longer line without a word,
// and a read hands over the bytes kept and a line end. 0 where no such
// limit is known (a Windows console hands a long line over in pieces).
#if defined(__linux__)
constexpr std::size_t line_kept = 4095;
#else
constexpr std::size_t line_kept = 0;
#endif
// True when the last read_input, line_kept bytes and a line end, came from
// a terminal in line mode: a line that the terminal may have cut.
bool line_at_limit();

// What a drop of the input typed or pasted ahead found.
struct DroppedInput {
    // Ctrl+D or a hang-up: nobody is left to answer a question.
    bool input_ended = false;
    // Something other than white space went.
    bool words = false;
    // Bytes went that the terminal echoed as they came, and whether the
    // last of them ended a line.
    bool echoed = false;
    bool echo_ends_line = false;
};
// Drops what waits unread on standard input's terminal, at once: lines
// typed or pasted ahead and a line not yet ended.
DroppedInput drop_waiting_input();
// Drops what comes on standard input's terminal until it has been quiet
// for a second: the rest of a paste still arriving in pieces, a line
// arriving slowly included.
DroppedInput drop_until_quiet();

// Waits for one key; the values are those of console::pause_for_key.
// `line_open`: the output on the terminal ended without a line end, so the
// shell's next words would follow it on the same line.
int wait_for_key(bool line_open);

}  // namespace console::system
