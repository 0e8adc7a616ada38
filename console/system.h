// The few calls that differ between POSIX and Windows, behind one interface.
// console.cpp builds everything else on top of these.
#pragma once

#include <cstddef>

namespace console::system {

// read(2)/write(2) on POSIX; the runtime's text-mode _read/_write on Windows,
// which turn CR LF into line ends and back. Return the count moved, 0 at end
// of input, or -1 with errno set.
long read_input(char* buffer, std::size_t size);
long write_to(int fd, const char* buffer, std::size_t size);

// True when standard input is a person typing at a terminal (on Windows, a
// console) who sees standard error there too, and so can be told of a
// mistake and asked again.
bool input_is_typed();
// True when standard output is the program's own terminal (on Windows, the
// console), where it stays in view, rather than a file, a pipe or a pager.
bool output_is_on_terminal();
// Drops what has been typed or pasted on standard input's terminal but not
// yet read: the rest of the line and any lines ahead.
void drop_typed_ahead();

// Waits for one key; the values are those of console::pause_for_key.
// `line_open`: the output on the terminal ended without a line end, so the
// shell's next words would follow it on the same line.
int wait_for_key(bool line_open);

}  // namespace console::system
