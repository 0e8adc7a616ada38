// Numbers read from standard input, in blocks; a word ends at white space
// or at the end of input.
#include <cerrno>
#include <cstring>
#include <optional>

#include "internal.h"
#include "screen.h"
#include "system.h"

namespace console {
namespace {

char input[4096];
std::size_t input_next = 0;
std::size_t input_end = 0;
// Why the input ended: 0 at its end, errno after a failed read.
constexpr int not_ended = -1;
int input_ended_by = not_ended;
// Cut by the terminal, a line as long as it keeps may have lost its end:
// its last word is not whole, and what follows in the next block is not
// what came next on it.
bool block_cut = false;
static_assert(sizeof input > system::line_kept, "a line as long as the terminal keeps fits in a block, with its line end");

bool refill_input() {
    if (input_ended_by != not_ended || block_cut) return false;
    screen::before_read();
    // The user must see the prompt before the program waits for the answer.
    flush_output();
    for (;;) {
        const long got = system::read_input(input, sizeof input, block_cut);
        if (got > 0) {
            input_next = 0;
            input_end = static_cast<std::size_t>(got);
            screen::after_read(input_end, input[input_end - 1] == '\n');
            // The line end is the terminal's, not the line's.
            if (block_cut) --input_end;
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        input_ended_by = got < 0 ? errno : 0;
        return false;
    }
}

// The next byte of input, not yet taken, or -1 at its end (or at the cut).
inline int peek_input() {
    if (input_next == input_end && !refill_input()) return -1;
    return static_cast<unsigned char>(input[input_next]);
}

using system::is_space;
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Takes the rest of a word the program cannot use, as far as its quote in
// the message has room, and the rest of it that is already read: that is
// the same mistake, not something that followed it. A word longer than the
// quote is not read on for, so that no word, however long, holds the
// refusal back.
void quote_rest_of_word(Quote& word) {
    for (int c = peek_input(); c >= 0 && !is_space(c) && !word.cut; c = peek_input()) {
        word.add(static_cast<char>(c));
        if (!word.cut) ++input_next;
    }
    while (input_next < input_end && !is_space(static_cast<unsigned char>(input[input_next]))) ++input_next;
}

// A line the terminal cut: the number at the cut is not whole, and the
// numbers of the part it lost never came. Typing goes on from that number.
void ask_again_after_cut(const Subject& what) {
    input_next = input_end;
    block_cut = false;
    Message cut;
    // A line of exactly that length comes the same way: the cut is likely,
    // never certain.
    cut << "the line reached the most the terminal keeps of one (" << std::int64_t{system::line_kept}
        << " bytes) and may have been cut at " << what;
    ask_again(cut, what, true);
}

// What was read after a mistake is not for the numbers after it: the rest
// of the block goes, and the mistake is asked again or refused. A word that
// ran into the terminal's cut is not whole, whatever it looked like: the
// cut is the mistake to say.
void drop_block_and_ask_again(const Message& mistake, const Subject& what) {
    if (block_cut && input_next == input_end) return ask_again_after_cut(what);
    bool words_dropped = false;
    for (std::size_t k = input_next; k < input_end && !words_dropped; ++k) words_dropped = !is_space(input[k]);
    input_next = input_end;
    block_cut = false;
    // Nobody is left to answer a question once the input has ended.
    if (input_ended_by != not_ended) refuse(mistake);
    ask_again(mistake, what, words_dropped);
}

// Skips the white space before the next word and returns its first byte.
// The end of input and a read error end the dialogue here: there is
// nothing more to ask for. -1 at the terminal's cut, once asked again.
int start_of_word(const Subject& what) {
    int c = peek_input();
    while (is_space(c)) {
        ++input_next;
        c = peek_input();
    }
    if (c >= 0) return c;
    if (block_cut) {
        ask_again_after_cut(what);
        return -1;
    }
    if (input_ended_by != 0) refuse(Message() << "cannot read " << what << ": " << std::strerror(input_ended_by));
    refuse(Message() << "expected an integer for " << what << ", found the end of input");
}

// Past 2^31 the exact value no longer matters, only that it is too large;
// stopping there keeps any run of digits from overflowing.
constexpr std::uint64_t past_every_int32 = std::uint64_t{1} << 31;

// Takes a run of digits, which may go on from one block into the next, and
// returns its value, or a value past 2^31 for any larger. `digits_from` is
// where those of the last block begin: the digits are copied into `word`
// only when they are about to be overwritten.
inline std::uint64_t take_digits(Quote& word, std::size_t& digits_from) {
    std::uint64_t magnitude = 0;
    digits_from = input_next;
    for (;;) {
        std::size_t at = input_next;
        for (; at < input_end && is_digit(input[at]); ++at)
            if (magnitude <= past_every_int32) magnitude = magnitude * 10 + static_cast<unsigned>(input[at] - '0');
        input_next = at;
        if (at < input_end) return magnitude;
        word.add({input + digits_from, at - digits_from});
        if (!refill_input()) {
            digits_from = input_next;
            return magnitude;
        }
        digits_from = 0;
    }
}

// Asked of the system once, when a word first goes on past its digits.
bool typed_at_a_terminal() {
    static enum : char { unknown, no, yes } typed = unknown;
    if (typed == unknown) typed = system::is_terminal(0) ? yes : no;
    return typed == yes;
}

// Whether the word goes on past a number's digits where it may not. Typed
// at a terminal, a number must end its word: "12-3" or "5x7" is a typo
// inside a number far more likely than two numbers, and taking its first
// digits would leave a wrong value without a word, wherever the mistake is
// said. From a file or a pipe the number ends at its last digit, as C reads
// it, and the rest is the next word. Digits that run into the terminal's
// cut may have lost some. The blank after a number is taken with it, which
// spares the next read a step.
inline bool word_goes_on() {
    if (input_next == input_end) return block_cut;
    if (is_space(static_cast<unsigned char>(input[input_next]))) {
        ++input_next;
        return false;
    }
    return typed_at_a_terminal();
}

// The largest count the program holds; none for a number that is no count.
using MostCount = std::optional<std::int32_t>;

// A number past the 32-bit range, quoted in `word`. A count too large names
// its limit by its digits, as far as the quote kept them, without the sign
// and leading zeros that a value would drop.
void ask_again_past_32_bits(const Subject& what, const MostCount& most, bool negative, const Quote& word) {
    if (most && !negative) {
        std::string_view digits(word.text, word.length);
        if (const std::size_t first = digits.find_first_not_of("+0"); first != std::string_view::npos)
            digits.remove_prefix(first);
        Message too_large;
        too_large << what << ' ' << digits << (word.cut ? "..." : "") << " is larger than " << std::int64_t{*most}
                  << ", the most this program holds";
        return drop_block_and_ask_again(too_large, what);
    }
    drop_block_and_ask_again(
        Message() << "expected an integer from -2147483648 to 2147483647 for " << what << ", found " << word, what);
}

// Reads the next number into `value`; false when what stands there is not
// one, once the mistake has been dealt with.
bool scan_integer(const Subject& what, const MostCount& most, std::int32_t& value) {
    int c = start_of_word(what);
    if (c < 0) return false;

    Quote word;
    const bool negative = c == '-';
    if (c == '-' || c == '+') {
        word.add(static_cast<char>(c));
        ++input_next;
        c = peek_input();
    }
    if (!is_digit(c)) {
        quote_rest_of_word(word);
        drop_block_and_ask_again(Message() << "expected an integer for " << what << ", found " << word, what);
        return false;
    }

    std::size_t digits_from = 0;
    const std::uint64_t magnitude = take_digits(word, digits_from);
    const std::size_t digits_end = input_next;
    if (word_goes_on()) {
        word.add({input + digits_from, digits_end - digits_from});
        quote_rest_of_word(word);
        drop_block_and_ask_again(Message() << "expected an integer for " << what << ", found " << word, what);
        return false;
    }
    if (magnitude > (negative ? past_every_int32 : past_every_int32 - 1)) {
        word.add({input + digits_from, digits_end - digits_from});
        // A value out of range is quoted with the rest of its word, as a
        // pipe has it; a count too large is named by its digits alone.
        if (input_next == digits_end && (!most || negative)) quote_rest_of_word(word);
        ask_again_past_32_bits(what, most, negative, word);
        return false;
    }
    value = static_cast<std::int32_t>(negative ? 0 - static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude));
    return true;
}

// A number, and a count up to `most`; a larger count is a mistake like any
// other.
std::int32_t read_integer(const Subject& what, const MostCount& most) {
    for (;;) {
        std::int32_t value = 0;
        if (!scan_integer(what, most, value)) continue;
        if (!most || value <= *most) return value;
        Message too_large;
        too_large << what << ' ' << std::int64_t{value} << " is larger than " << std::int64_t{*most} << ", the most this program holds";
        drop_block_and_ask_again(too_large, what);
    }
}

}  // namespace

std::int32_t read_number(const char* what) { return read_integer({what, 0, nullptr, 0}, std::nullopt); }

std::int32_t read_count(const char* what, std::int32_t most) { return read_integer({what, 0, nullptr, 0}, most); }

std::int32_t read_cell(const char* outer, std::int32_t i, const char* inner, std::int32_t j) {
    return read_integer({outer, i, inner, j}, std::nullopt);
}

}  // namespace console
