// The screen model. Typing is echoed by the terminal as it arrives (on
// Windows, as a read takes it), so where the echo left the cursor is known
// only for typing echoed after the last output: what waited (FIONREAD)
// when the output was sent showed before it.
#include "screen.h"

namespace console::screen {
namespace {

constexpr int standard_input = 0;

enum class Known : char { unknown, no, yes };
Known known[3] = {};

bool cursor_mid_line = false;
// The terminal's echo of typing is what showed last.
bool echo_last = false;
// Typing will be echoed after all the output: none waited before the read.
bool echo_after_output = false;
// Bytes of typing read since the last output, and bytes that waited, echoed,
// as that output was sent: more read than waited came after the output.
std::size_t read_since_output = 0;
std::size_t waiting_at_output = 0;

void showed(int fd, bool ends_line) {
    if (!shows(fd)) return;
    cursor_mid_line = !ends_line;
    echo_last = fd == standard_input;
    if (echo_last) return;
    read_since_output = 0;
    waiting_at_output = shows(standard_input) ? system::input_waiting() : 0;
}

}  // namespace

bool shows(int fd) {
    Known& is = known[fd];
    if (is == Known::unknown) is = system::on_held_terminal(fd) ? Known::yes : Known::no;
    return is == Known::yes;
}

void before_read() { echo_after_output = shows(standard_input) && system::input_waiting() == 0; }

void after_read(std::size_t count, bool ends_line) {
    read_since_output += count;
    if (echo_after_output) showed(standard_input, ends_line);
}

void after_write(int fd, bool ends_line) { showed(fd, ends_line); }

void after_drop(const paste::Dropped& typed_ahead) {
    if (typed_ahead.count == 0) return;
    // Typing that arrived as the program read, a paste outrunning it, was
    // echoed after the output, and where that echo stopped is not known: the
    // cursor is taken to be mid-line.
    const bool outran = system::echoes_on_arrival && read_since_output + typed_ahead.count > waiting_at_output;
    if (echo_last || outran) showed(standard_input, typed_ahead.ends_line && !outran);
}

void line_ended() { cursor_mid_line = false; }

bool mid_line() { return cursor_mid_line; }

bool before_message() { return shows(2) && cursor_mid_line; }

}  // namespace console::screen
