#include "console.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "system.h"

namespace console {
namespace {

constexpr int standard_output = 1;
constexpr int standard_error = 2;

// Wide enough for any 64-bit integer with its sign.
constexpr std::size_t number_width = 20;

// "00" to "99" in a row, so that one division by 100 gives two digits.
constexpr auto digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t k = 0; k < 100; ++k) {
        pairs[2 * k] = static_cast<char>('0' + k / 10);
        pairs[2 * k + 1] = static_cast<char>('0' + k % 10);
    }
    return pairs;
}();

// Writes `value` in plain decimal at `out`, which must have room for
// number_width bytes whatever the value; returns the count written.
std::size_t format_number(std::int64_t value, char* out) {
    // Work on the magnitude as unsigned: -INT64_MIN does not fit in int64.
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char digits[2 * number_width] = {};
    char* const end = digits + number_width;
    char* first = end;
    const auto put_pair = [&first](std::size_t pair) {
        *--first = digit_pairs[2 * pair + 1];
        *--first = digit_pairs[2 * pair];
    };
    // Only sums pass 32 bits; 32-bit division is the cheaper, and the only
    // one a 32-bit processor does without a call.
    while (magnitude > UINT32_MAX) {
        put_pair(static_cast<std::size_t>(magnitude % 100));
        magnitude /= 100;
    }
    auto rest = static_cast<std::uint32_t>(magnitude);
    while (rest >= 100) {
        put_pair(rest % 100);
        rest /= 100;
    }
    if (rest >= 10)
        put_pair(rest);
    else
        *--first = static_cast<char>('0' + rest);
    if (value < 0) *--first = '-';
    // A copy of fixed size compiles to a few moves; the bytes past the number
    // land in room the caller has and are written over later.
    std::memcpy(out, first, number_width);
    return static_cast<std::size_t>(end - first);
}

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

Message& operator<<(Message& message, const Subject& what) {
    message << what.outer;
    if (what.inner != nullptr) message << ' ' << std::int64_t{what.i} << ", " << what.inner << ' ' << std::int64_t{what.j};
    return message;
}

// What stood where a number was expected: its first bytes, for the refusal.
struct Found {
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

// Shown quoted and with every byte that could upset a terminal (controls,
// anything outside ASCII) spelled as \xNN.
Message& operator<<(Message& message, const Found& found) {
    static const char hex[] = "0123456789abcdef";
    message << '"';
    for (std::size_t k = 0; k < found.length; ++k) {
        const auto byte = static_cast<unsigned char>(found.text[k]);
        if (byte == '"' || byte == '\\')
            message << '\\' << static_cast<char>(byte);
        else if (byte >= 0x20 && byte < 0x7f)
            message << static_cast<char>(byte);
        else
            message << "\\x" << hex[byte >> 4] << hex[byte & 0xf];
    }
    if (found.cut) message << "...";
    return message << '"';
}

void write_all(int fd, std::string_view bytes, int& error) {
    while (!bytes.empty()) {
        const long written = system::write_to(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            error = written < 0 ? errno : EIO;
            return;
        }
    }
}

char output[8192];
std::size_t output_used = 0;

// Sends the buffered output on; returns the error that stopped it, or 0.
// The buffer is emptied either way: output that cannot be written is gone.
// What the terminal showed last, so that a message starts a line of its own
// where output with no line end (a prompt), the question after a mistake, or
// typing ended by Ctrl+D rather than Enter left the cursor after text.
enum class Shown { nothing, prompt, typing, question };
Shown shown_last = Shown::nothing;
char last_output = '\n';
char last_typed = '\n';

int send_output() {
    int error = 0;
    if (output_used > 0) {
        shown_last = Shown::prompt;
        last_output = output[output_used - 1];
    }
    write_all(standard_output, {output, output_used}, error);
    output_used = 0;
    return error;
}

// Only asked when there is a message to write, and only where a person
// types at the terminal that shows it.
bool cursor_after_text() {
    if (!system::input_is_typed()) return false;
    switch (shown_last) {
        case Shown::question: return true;
        case Shown::typing: return last_typed != '\n';
        case Shown::prompt: return last_output != '\n' && system::output_is_on_terminal();
        case Shown::nothing: return false;
    }
    return false;
}

void write_message(const Message& message) {
    int ignored = 0;
    if (cursor_after_text()) write_all(standard_error, "\n", ignored);
    write_all(standard_error, message.text(), ignored);
}

[[noreturn]] void refuse(const Message& message) {
    // The dialogue so far goes first so that the refusal reads after it. If
    // standard output is what failed, the refusal already says so.
    send_output();
    Message line = message;
    line << '\n';
    write_message(line);
    // The message ends its line.
    system::wait_for_key(false);
    std::exit(1);
}

void flush_output() {
    if (const int error = send_output(); error != 0) refuse(Message() << "cannot write standard output: " << std::strerror(error));
}

char input[4096];
std::size_t input_next = 0;
std::size_t input_end = 0;
bool input_over = false;
int input_error = 0;

bool refill_input() {
    if (input_over) return false;
    // The user must see the prompt before the program waits for the answer.
    flush_output();
    for (;;) {
        const long got = system::read_input(input, sizeof input);
        if (got > 0) {
            input_next = 0;
            input_end = static_cast<std::size_t>(got);
            shown_last = Shown::typing;
            last_typed = input[input_end - 1];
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

inline bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Takes the rest of an unusable word, as far as the refusal shows it.
void take_rest_of_word(Found& found) {
    for (int c = peek_input(); c >= 0 && !is_space(c) && !found.cut; c = peek_input()) {
        found.add(c);
        if (!found.cut) ++input_next;
    }
}

// A person at a terminal who mistypes one number out of hundreds is told and
// asked for it again; input from a file or a pipe cannot be asked, so there
// the mistake is refused. The mistake and the question go to standard error,
// so that standard output holds the dialogue as if it had been typed right.
// What was typed after the mistake goes: pasted lines read on would land in
// the wrong numbers without a word. Numbers taken before it are kept.
void ask_again(const Message& mistake, const Subject& what) {
    if (!system::input_is_typed()) refuse(mistake);
    flush_output();
    input_next = input_end;
    system::drop_typed_ahead();
    Message line = mistake;
    line << '\n' << program_name << ": go on from " << what << ": ";
    write_message(line);
    shown_last = Shown::question;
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
        c = peek_input();
    }
    if (!is_digit(c)) {
        take_rest_of_word(found);
        ask_again(Message() << "expected an integer for " << what << ", found " << found, what);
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
        if (at < input_end) break;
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
        ask_again(Message() << "expected an integer from -2147483648 to 2147483647 for " << what << ", found " << found, what);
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
        ask_again(too_large, what);
    }
}

}  // namespace

std::int32_t read_number(const char* what) { return read_integer({what, 0, nullptr, 0}, INT32_MAX); }

std::int32_t read_count(const char* what, std::int32_t most) { return read_integer({what, 0, nullptr, 0}, most); }

std::int32_t read_cell(const char* outer, std::int32_t i, const char* inner, std::int32_t j) {
    return read_integer({outer, i, inner, j}, INT32_MAX);
}

void write_text(std::string_view text) {
    while (!text.empty()) {
        if (output_used == sizeof output) flush_output();
        const std::size_t room = sizeof output - output_used;
        const std::size_t count = text.size() < room ? text.size() : room;
        std::memcpy(output + output_used, text.data(), count);
        output_used += count;
        text.remove_prefix(count);
    }
}

void write_char(char c) {
    if (output_used == sizeof output) flush_output();
    output[output_used++] = c;
}

void write_number(std::int64_t value) {
    if (sizeof output - output_used < number_width) flush_output();
    output_used += format_number(value, output + output_used);
}

int pause_for_key() {
    flush_output();
    // Typing shows on the terminal only when typed there.
    const bool typed_last = shown_last == Shown::typing && system::input_is_typed();
    return system::wait_for_key(typed_last ? last_typed != '\n' : last_output != '\n');
}

}  // namespace console
