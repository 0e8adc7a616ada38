// What the writer, the reader and the saying of mistakes share inside
// console/; the programs see only console.h.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "console.h"

namespace console {

// The writer.

// Wide enough for any 64-bit integer with its sign.
constexpr std::size_t number_width = 20;
// Writes `value` in plain decimal at `out`, which must have room for
// number_width bytes whatever the value; returns the count written.
std::size_t format_number(std::int64_t value, char* out);

// Sends the buffered output on; returns the error that stopped it, or 0.
// The buffer is emptied either way: output that cannot be written is gone.
int send_output();
// As send_output, and a failure is refused.
void flush_output();
// Writes a message on standard error, on a line of its own.
void write_message(std::string_view text);

// system::is_own_terminal(fd), for 0, 1 or 2, asked of the system once each.
bool on_own_terminal(int fd);
// The terminal echoed typing, the last of it ending a line or not: where
// its cursor stands, for the next message.
void typing_echoed(bool ends_line);
// Asked before the buffered output is sent: no typing waits on the terminal,
// so that what the next read takes is echoed after all the output.
bool typing_will_echo_after_output();
// Typing read from the terminal, `count` bytes.
void typing_read(std::size_t count);
// Whether that typing since the last output, and `count` bytes more, are
// more than waited as it showed: some of it came, and was echoed, after it.
bool typing_outran_output(std::size_t count);
// The typing read last was echoed after all the output, and no output for
// the terminal has been sent or buffered since: typing that waits unread is
// echoed last too.
bool waiting_typing_echoed_last();
// The closing pause, where standard output shows on the program's own
// terminal; 0 at once anywhere else.
int closing_pause();

// Saying a mistake.

// A refusal's text, built without allocating; anything past its room is
// dropped rather than overrun.
class Message {
public:
    Message() { *this << program_name << ": "; }

    Message& operator<<(std::string_view text) {
        const std::size_t room = sizeof text_ - length_;
        const std::size_t count = text.size() < room ? text.size() : room;
        std::memcpy(text_ + length_, text.data(), count);
        length_ += count;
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

// What a number is for, as a refusal names it: "the total" alone, or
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

    void add(int c) {
        if (length < sizeof text)
            text[length++] = static_cast<char>(c);
        else
            cut = true;
    }
    void add(const char* bytes, std::size_t count) {
        const std::size_t room = sizeof text - length;
        const std::size_t kept = count < room ? count : room;
        cut = cut || count > room;
        std::memcpy(text + length, bytes, kept);
        length += kept;
    }
};
// Shown quoted, with every byte that could upset a terminal spelled out: at
// most `most_shown` bytes.
Message& operator<<(Message& message, const Quote& quote);
constexpr std::size_t most_shown = 2 + 4 * sizeof Quote::text + 3;

// Ends the program: the output so far, the message, the closing pause and
// exit status 1.
[[noreturn]] void refuse(const Message& message);
// Whether a mistake is said and asked again rather than refused: a person
// types at the program's own terminal and sees its messages there.
bool mistakes_are_asked_again();
// Says the mistake and asks for `what` again where mistakes are asked
// again; refuses it anywhere else. What was typed or pasted after the
// mistake goes unread: the caller drops what it holds, and `words_dropped`
// tells whether that was more than white space.
void ask_again(const Message& mistake, const Subject& what, bool words_dropped);

}  // namespace console
