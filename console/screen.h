// Where the program's own terminal has left its cursor, from what showed
// there last: standard output, standard error, or typing that the terminal
// echoed. A message must start a line of its own, and so must the shell's
// prompt after the program. The writer, the reader, the drop after a
// mistake and the terminal tell it what showed, each operation named for
// its event; nothing else keeps the cursor's place.
#pragma once

#include <cstddef>

#include "system.h"

namespace console::screen {

// Whether what goes through `fd` (0, 1 or 2) shows on the terminal the
// program holds: asked of the system once for each.
bool shows(int fd);

// Before standard input is read, the output not yet sent: typing that waits
// now was echoed before that output, and what comes later after it.
void before_read();
// Typing read: `count` bytes, the last of them a line end or not.
void after_read(std::size_t count, bool ends_line);
// Standard output or standard error has written text there.
void after_write(int fd, bool ends_line);
// The drop after a mistake took what was typed ahead, without reading it.
void after_drop(const paste::Dropped& typed_ahead);
// Something other than the program wrote a line on the terminal (the shell,
// while the program was stopped), or the program ended its line there.
void line_ended();

// Whether the cursor stands after text on its line.
bool mid_line();
// Before a message on standard error: whether a line end must come first.
bool before_message();

}  // namespace console::screen
