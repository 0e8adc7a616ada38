// Standard output, buffered, and messages on standard error.
#include <array>
#include <cerrno>
#include <cstring>

#include "internal.h"
#include "screen.h"
#include "system.h"

namespace console {
namespace {

constexpr int standard_output = 1;
constexpr int standard_error = 2;

// "00" to "99" in a row, so that one division by 100 gives two digits.
constexpr auto digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t k = 0; k < 100; ++k) {
        pairs[2 * k] = static_cast<char>('0' + k / 10);
        pairs[2 * k + 1] = static_cast<char>('0' + k % 10);
    }
    return pairs;
}();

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
std::uint64_t output_sent = 0;

}  // namespace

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

std::uint64_t output_mark() { return output_sent + output_used; }

int send_output() {
    int error = 0;
    if (output_used > 0) screen::after_write(standard_output, output[output_used - 1] == '\n');
    write_all(standard_output, {output, output_used}, error);
    output_sent += output_used;
    output_used = 0;
    return error;
}

void write_message(std::string_view text) {
    int ignored = 0;
    if (screen::before_message()) write_all(standard_error, "\n", ignored);
    write_all(standard_error, text, ignored);
    if (!text.empty()) screen::after_write(standard_error, text.back() == '\n');
}

void say(const Message& message) {
    Message line = message;
    line << '\n';
    write_message(line.text());
}

void write_text(std::string_view text) {
    while (!text.empty()) {
        if (output_used == sizeof output) flush_output();
        text.remove_prefix(append_within(output, sizeof output, output_used, text));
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

}  // namespace console
