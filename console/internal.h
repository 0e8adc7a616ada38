// What the writer, the reader, the mistakes and the ends of the program
// share inside console/; the programs see only console.h.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "console.h"

namespace console {

// Copies as much of `text` as fits in the `size` bytes of `buffer` after
// the `used` ones; returns how much that was.
inline std::size_t append_within(char* buffer, std::size_t size, std::size_t& used, std::string_view text) {
    const std::size_t count = text.size() < size - used ? text.size() : size - used;
    std::memcpy(buffer + used, text.data(), count);
    used += count;
    return count;
}

// The writer.

// Wide enough for any 64-bit integer with its sign.
constexpr std::size_t number_width = 20;
// Writes `value` in plain decimal at `out`, which must have room for
// number_width bytes whatever the value; returns the count written.
std::size_t format_number(std::int64_t value, char* out);

// How many bytes the program has written to standard output, sent or not:
// a change between two reads is a prompt.
std::uint64_t output_mark();
// Sends the buffered output on; returns the error that stopped it, or 0.
// The buffer is emptied either way: output that cannot be written is gone.
int send_output();
// As send_output, and a failure is refused.
void flush_output();
// Writes a message on standard error, on a line of its own.
void write_message(std::string_view text);

// A message's text, built without allocating; anything past its room is
// dropped rather than overrun.
class Message {
public:
    Message() { *this << program_name << ": "; }

    Message& operator<<(std::string_view text) {
        append_within(text_, sizeof text_, length_, text);
        return *this;
    }
    Message& operator<<(std::int64_t value) {
        char digits[number_width];
        return *this << std::string_view(digits, format_number(value, digits));
    }
    Message& operator<<(char c) { return *this << std::string_view(&c, 1); }

    [[nodiscard]] std::string_view text() const { return {text_, length_}; }
    // How many more bytes it takes before it drops them.
    [[nodiscard]] std::size_t space_left() const { return sizeof text_ - length_; }

private:
    char text_[256] = {};
    std::size_t length_ = 0;
};
// Writes `message` as one line on standard error.
void say(const Message& message);

// What a number is for, as a message names it: "the total" alone, or
// "row 2, column 3".
struct Subject {
    const char* outer;
    std::int32_t i;
    const char* inner;
    std::int32_t j;
};
Message& operator<<(Message& message, const Subject& what);

// The first bytes of something a message quotes (a word the program cannot
// use, the arguments it ignores), and whether there was more.
struct Quote {
    char text[24] = {};
    std::size_t length = 0;
    bool cut = false;

    void add(std::string_view bytes) { cut = append_within(text, sizeof text, length, bytes) < bytes.size() || cut; }
    void add(char c) { add(std::string_view(&c, 1)); }
};
// Shown quoted, with every byte that could upset a terminal spelled out: at
// most `most_shown` bytes.
Message& operator<<(Message& message, const Quote& quote);
constexpr std::size_t most_shown = 2 + 4 * sizeof Quote::text + 3;

// Every end of the program (ending.cpp).

// After input the program cannot use: the output so far, `message` on
// standard error, the closing pause, exit status 1.
[[noreturn]] void refuse(const Message& message);
// As refuse, the message already said.
[[noreturn]] void end_refused();
// An option answered: the output, exit status 0, no pause.
[[noreturn]] void end_answered();

// Whether a mistake is asked again rather than refused: a person types at
// the terminal the program holds, and sees its messages there.
bool asks_again();
// What went with a mistake besides it, that the question must say: the
// other numbers of its line, and what followed the line.
struct WentWith {
    bool whole_line = false;
    bool what_followed = false;
};
// Says the mistake and asks to go on from `what` where asks_again();
// refuses it anywhere else. What was typed or pasted after the mistake goes
// unread: the caller drops what it holds, and `went` says what that was.
void ask_again(const Message& mistake, const Subject& what, WentWith went);

}  // namespace console
