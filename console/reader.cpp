// Numbers read from standard input, in blocks; a word ends at white space,
// or where the person typing ended a line early with Ctrl+D.
#include <cerrno>
#include <cstring>

#include "internal.h"
#include "system.h"

namespace console {
namespace {

char input[4096];
std::size_t input_next = 0;
std::size_t input_end = 0;
bool input_over = false;
int input_error = 0;
// The block was cut short by the person typing: a word ends with it.
bool word_ends_with_block = false;

bool refill_input() {
    if (input_over) return false;
    // The user must see the prompt before the program waits for the answer.
    flush_output();
    const bool shown_after_output = typing_will_show_after_output();
    for (;;) {
        const long got = system::read_input(input, sizeof input);
        if (got > 0) {
            input_next = 0;
            input_end = static_cast<std::size_t>(got);
            const bool ends_line = input[input_end - 1] == '\n';
            word_ends_with_block = !ends_line && system::typing_ended_in_mid_line();
            if (shown_after_output) typing_shown(ends_line);
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) input_error = errno;
        input_over = true;
        return false;
    }
}

// The next byte of input, not yet taken, or -1 at its end.
inline int peek_input() {
    if (input_next == input_end && !refill_input()) return -1;
    return static_cast<unsigned char>(input[input_next]);
}

// As peek_input, or -1 where the word being read has ended with its block.
inline int peek_in_word() {
    if (input_next == input_end && word_ends_with_block) return -1;
    return peek_input();
}

inline bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Takes the rest of an unusable word, as far as the refusal shows it.
void take_rest_of_word(Found& found) {
    for (int c = peek_in_word(); c >= 0 && !is_space(c) && !found.cut; c = peek_in_word()) {
        found.add(c);
        if (!found.cut) ++input_next;
    }
}

// What was read after a mistake is not for the numbers after it.
void mistaken(const Message& mistake, const Subject& what) {
    input_next = input_end;
    ask_again(mistake, what);
}

// Reads the next number into `value`; false when what stands there is not
// one, once the mistake has been dealt with. The end of input and a read
// error end the dialogue here: there is nothing more to ask for.
bool scan_integer(const Subject& what, std::int32_t& value) {
    int c = peek_input();
    while (is_space(c)) {
        ++input_next;
        c = peek_input();
    }
    if (c < 0) {
        if (input_error != 0) refuse(Message() << "cannot read " << what << ": " << std::strerror(input_error));
        refuse(Message() << "expected an integer for " << what << ", found the end of input");
    }

    Found found;
    const bool negative = c == '-';
    if (c == '-' || c == '+') {
        found.add(c);
        ++input_next;
        c = peek_in_word();
    }
    if (!is_digit(c)) {
        take_rest_of_word(found);
        mistaken(Message() << "expected an integer for " << what << ", found " << found, what);
        return false;
    }

    // Past 2^31 the exact value no longer matters, only that it is too large;
    // stopping there keeps any run of digits from overflowing.
    constexpr std::uint64_t past_every_int32 = std::uint64_t{1} << 31;
    std::uint64_t magnitude = 0;
    // Where this number's digits begin in the buffer: they are copied out
    // for a refusal only when they are about to be overwritten.
    std::size_t digits_from = input_next;
    for (;;) {
        std::size_t at = input_next;
        for (; at < input_end && is_digit(input[at]); ++at)
            if (magnitude <= past_every_int32) magnitude = magnitude * 10 + static_cast<unsigned>(input[at] - '0');
        input_next = at;
        if (at < input_end || word_ends_with_block) break;
        // The number may go on in the next block of input.
        found.add(input + digits_from, at - digits_from);
        if (!refill_input()) {
            digits_from = input_next;
            break;
        }
        digits_from = 0;
    }

    if (magnitude > (negative ? past_every_int32 : past_every_int32 - 1)) {
        found.add(input + digits_from, input_next - digits_from);
        take_rest_of_word(found);
        mistaken(Message() << "expected an integer from -2147483648 to 2147483647 for " << what << ", found " << found, what);
        return false;
    }
    value = static_cast<std::int32_t>(negative ? 0 - static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude));
    return true;
}

// A number up to `most`; anything larger is a mistake like any other.
std::int32_t read_integer(const Subject& what, std::int32_t most) {
    for (;;) {
        std::int32_t value = 0;
        if (!scan_integer(what, value)) continue;
        if (value <= most) return value;
        Message too_large;
        too_large << what << ' ' << std::int64_t{value} << " is larger than " << std::int64_t{most} << ", the most this program holds";
        mistaken(too_large, what);
    }
}

}  // namespace

std::int32_t read_number(const char* what) { return read_integer({what, 0, nullptr, 0}, INT32_MAX); }

std::int32_t read_count(const char* what, std::int32_t most) { return read_integer({what, 0, nullptr, 0}, most); }

std::int32_t read_cell(const char* outer, std::int32_t i, const char* inner, std::int32_t j) {
    return read_integer({outer, i, inner, j}, INT32_MAX);
}

}  // namespace console
