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
// A number has been taken from the line being read since the last prompt,
// and how much output there was then: output since is a prompt.
bool line_begun = false;
std::uint64_t output_at_take = 0;

// Where mistakes are asked again; asked of the system once.
enum class Known : char { unknown, no, yes };
Known asking = Known::unknown;
bool lines_looked_over() {
    if (asking == Known::unknown) asking = asks_again() ? Known::yes : Known::no;
    return asking == Known::yes;
}
// Where a mistake further on in a line sends the person back to: the
// line's first number.
const Subject* rewind_to = nullptr;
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
    ask_again(cut, what, {false, true});
}

// The messages of a number the program cannot use, each built here alone.
// `word` is what stood there; none at the end of input.
Message not_an_integer(const Subject& what, const Quote* word) {
    Message message;
    message << "expected an integer for " << what << ", found ";
    if (word == nullptr) return message << "the end of input";
    return message << *word;
}
Message out_of_range(const Subject& what, const Quote& word) {
    Message message;
    return message << "expected an integer from -2147483648 to 2147483647 for " << what << ", found " << word;
}
Message too_large(const Subject& what, std::string_view digits, bool cut, std::int32_t most) {
    Message message;
    return message << what << ' ' << digits << (cut ? "..." : "") << " is larger than " << std::int64_t{most}
                   << ", the most this program holds";
}

bool words_within(std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k)
        if (!is_space(static_cast<unsigned char>(input[k]))) return true;
    return false;
}

// What was read after a mistake is not for the numbers after it: the rest
// of the block goes, and the mistake is asked again or refused. A word that
// ran into the terminal's cut is not whole, whatever it looked like: the
// cut is the mistake to say. The line the mistake stood on goes whole where
// none of it has been taken, or where the mistake was found further on.
void drop_block_and_ask_again(const Message& mistake, const Subject& what) {
    if (block_cut && input_next == input_end) return ask_again_after_cut(what);
    const void* found = std::memchr(input + input_next, '\n', input_end - input_next);
    const std::size_t line_end =
        found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - input) : input_end;
    const bool rest_of_line = words_within(input_next, line_end);
    const bool after_the_line = words_within(line_end, input_end);
    WentWith went;
    went.whole_line = rewind_to != nullptr || (!line_begun && !block_cut && rest_of_line);
    went.what_followed = after_the_line || (rest_of_line && !went.whole_line);
    input_next = input_end;
    block_cut = false;
    // Nobody is left to answer a question once the input has ended.
    if (input_ended_by != not_ended) refuse(mistake);
    ask_again(mistake, rewind_to != nullptr ? *rewind_to : what, went);
    // The question is a prompt of its own: what is typed next is a new line.
    line_begun = false;
}

// Skips the white space before the next word and returns its first byte.
// The end of input and a read error end the dialogue here: there is
// nothing more to ask for. -1 at the terminal's cut, once asked again.
template <bool looked_over>
int start_of_word(const Subject& what) {
    int c = peek_input();
    while (is_space(c)) {
        if (looked_over && c == '\n') line_begun = false;
        ++input_next;
        c = peek_input();
    }
    if (c >= 0) return c;
    if (block_cut) {
        ask_again_after_cut(what);
        return -1;
    }
    if (input_ended_by != 0) refuse(Message() << "cannot read " << what << ": " << std::strerror(input_ended_by));
    refuse(not_an_integer(what, nullptr));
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
    if (!most || negative) return drop_block_and_ask_again(out_of_range(what, word), what);
    std::string_view digits(word.text, word.length);
    if (const std::size_t first = digits.find_first_not_of("+0"); first != std::string_view::npos)
        digits.remove_prefix(first);
    drop_block_and_ask_again(too_large(what, digits, word.cut, *most), what);
}

// What a word typed at a terminal is, as scan_integer would take it.
enum class Word { integer, not_an_integer, out_of_range };
Word kind_of_word(const char* word, const char* end) {
    const bool negative = *word == '-';
    if (*word == '-' || *word == '+') ++word;
    if (word == end) return Word::not_an_integer;
    std::uint64_t magnitude = 0;
    for (; word < end; ++word) {
        if (!is_digit(*word)) return Word::not_an_integer;
        if (magnitude <= past_every_int32) magnitude = magnitude * 10 + static_cast<unsigned>(*word - '0');
    }
    return magnitude <= (negative ? past_every_int32 : past_every_int32 - 1) ? Word::integer : Word::out_of_range;
}

// People answer a mistake in a line of numbers by typing the line again. So
// where mistakes are asked again, the cells of a line, from the first the
// last prompt asked for, are looked over before the first is taken; a
// mistake in a later one is said as it stands, and the question goes back
// to the first. A word the block cuts may go on in the next one, and a line
// the terminal cut keeps the rule of the cut: neither is looked at.
bool mistake_further_on(const Table& table, const Subject& first) {
    const char* const block_end = input + input_end;
    const void* found = std::memchr(input + input_next, '\n', input_end - input_next);
    const char* const line_end = found != nullptr ? static_cast<const char*>(found) : block_end;
    const char* at = input + input_next;
    std::int32_t i = first.i;
    std::int32_t j = first.j;
    for (bool first_word = true;; first_word = false) {
        while (at < line_end && is_space(static_cast<unsigned char>(*at))) ++at;
        const char* const word = at;
        while (at < line_end && !is_space(static_cast<unsigned char>(*at))) ++at;
        if (word == line_end || at == block_end) return false;
        if (!first_word && ++j > table.inner_count) {
            j = 1;
            ++i;
        }
        if (i > table.outer_count) return false;
        const Word kind = kind_of_word(word, at);
        // The first number's own mistake is said as any other.
        if (first_word || kind == Word::integer) {
            if (kind != Word::integer) return false;
            continue;
        }
        const Subject later = {table.outer, i, table.inner, j};
        Quote quoted;
        quoted.add({word, static_cast<std::size_t>(at - word)});
        input_next = static_cast<std::size_t>(at - input);
        rewind_to = &first;
        drop_block_and_ask_again(
            kind == Word::out_of_range ? out_of_range(later, quoted) : not_an_integer(later, &quoted), later);
        rewind_to = nullptr;
        return true;
    }
}

// Reads the next number into `value`; false when what stands there is not
// one, once the mistake has been dealt with. `table`: a cell of it.
template <bool looked_over>
bool scan_integer(const Subject& what, const MostCount& most, std::int32_t& value, const Table* table) {
    int c = start_of_word<looked_over>(what);
    if (c < 0) return false;
    if (looked_over && table != nullptr && (!line_begun || output_mark() != output_at_take) && !block_cut &&
        mistake_further_on(*table, what))
        return false;

    Quote word;
    const bool negative = c == '-';
    if (c == '-' || c == '+') {
        word.add(static_cast<char>(c));
        ++input_next;
        c = peek_input();
    }
    if (!is_digit(c)) {
        quote_rest_of_word(word);
        drop_block_and_ask_again(not_an_integer(what, &word), what);
        return false;
    }

    std::size_t digits_from = 0;
    const std::uint64_t magnitude = take_digits(word, digits_from);
    const std::size_t digits_end = input_next;
    if (word_goes_on()) {
        word.add({input + digits_from, digits_end - digits_from});
        quote_rest_of_word(word);
        drop_block_and_ask_again(not_an_integer(what, &word), what);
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
    // The blank taken with the number may have ended its line.
    if (looked_over) {
        line_begun = input[input_next - 1] != '\n';
        output_at_take = output_mark();
    }
    return true;
}

// A number, and a count up to `most`; a larger count is a mistake like any
// other.
// Where mistakes are asked again, the lines are looked over; elsewhere (a
// file, a pipe) a number costs no more than its reading.
template <bool looked_over>
std::int32_t read_integer(const Subject& what, const MostCount& most, const Table* table) {
    for (;;) {
        std::int32_t value = 0;
        if (!scan_integer<looked_over>(what, most, value, table)) continue;
        if (!most || value <= *most) return value;
        char digits[number_width] = {};
        const std::size_t length = format_number(value, digits);
        drop_block_and_ask_again(too_large(what, {digits, length}, false, *most), what);
    }
}

std::int32_t read_any(const Subject& what, const MostCount& most, const Table* table) {
    return lines_looked_over() ? read_integer<true>(what, most, table) : read_integer<false>(what, most, table);
}

[[gnu::noinline]] std::int32_t read_cell_looked_over(const Table& table, std::int32_t i, std::int32_t j) {
    return read_any({table.outer, i, table.inner, j}, std::nullopt, &table);
}

}  // namespace

std::int32_t read_number(const char* what) { return read_any({what, 0, nullptr, 0}, std::nullopt, nullptr); }

std::int32_t read_count(const char* what, std::int32_t most) { return read_any({what, 0, nullptr, 0}, most, nullptr); }

std::int32_t read_cell(const Table& table, std::int32_t i, std::int32_t j) {
    // Every cell of a file or a pipe goes the short way.
    if (asking != Known::no) return read_cell_looked_over(table, i, j);
    return read_integer<false>({table.outer, i, table.inner, j}, std::nullopt, nullptr);
}

}  // namespace console
