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

// True when the last read_input, which ended without a line end, was cut
// there by the person typing (Ctrl+D in mid-line), so that the word typed
// ends with it. False where a read stops where its size or a writer's pace
// happens to cut it, and a word may go on in the next.
bool typing_ended_in_mid_line();

enum class Dropped { unseen, echoed, end_of_input };
// Drops what is typed or pasted on standard input's terminal and not yet
// read, until the terminal has been quiet for a while: the rest of a paste
// that is still arriving goes too, a line arriving slowly included. Reports
// `echoed` when typing that came after the program's last output was echoed
// after it and left the cursor after text, and `end_of_input` when the
// input ended meanwhile.
Dropped drop_typed_ahead();

// Waits for one key; the values are those of console::pause_for_key.
// `line_open`: the output on the terminal ended without a line end, so the
// shell's next words would follow it on the same line.
int wait_for_key(bool line_open);

}  // namespace console::system
