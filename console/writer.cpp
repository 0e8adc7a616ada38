// Standard output, buffered; messages on standard error; and what the
// program's terminal shows last, so that a message starts a line of its own.
#include <array>
#include <cerrno>
#include <cstring>

#include "internal.h"
#include "system.h"

namespace console {
namespace {

constexpr int standard_input = 0;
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

// What the program's terminal shows last, from whichever of standard input
// (echoed as typed), output and error shows there.
class Screen {
public:
    void show(int fd, bool ends_line) {
        if (!on_terminal(fd)) return;
        mid_line_ = !ends_line;
        typing_last_ = fd == standard_input;
        if (typing_last_) return;
        typed_since_output_ = 0;
        waiting_at_output_ = on_terminal(standard_input) ? system::input_waiting() : 0;
    }
    [[nodiscard]] bool mid_line() const { return mid_line_; }
    [[nodiscard]] bool typing_last() const { return typing_last_; }
    void typed(std::size_t count) { typed_since_output_ += count; }
    // More typing has been read since the output showed than waited then:
    // the rest came, and was echoed, after it.
    [[nodiscard]] bool typed_after_output(std::size_t more) const {
        return typed_since_output_ + more > waiting_at_output_;
    }

    // Asked once for each descriptor, when something first goes through it.
    bool on_terminal(int fd) {
        Known& known = known_[fd];
        if (known == Known::unknown) known = system::is_own_terminal(fd) ? Known::yes : Known::no;
        return known == Known::yes;
    }

private:
    enum class Known : char { unknown, no, yes };
    Known known_[3] = {};
    bool mid_line_ = false;
    bool typing_last_ = false;
    std::size_t typed_since_output_ = 0;
    std::size_t waiting_at_output_ = 0;
};

Screen screen;

char output[8192];
std::size_t output_used = 0;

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

int send_output() {
    int error = 0;
    if (output_used > 0) screen.show(standard_output, output[output_used - 1] == '\n');
    write_all(standard_output, {output, output_used}, error);
    output_used = 0;
    return error;
}

void flush_output() {
    if (const int error = send_output(); error != 0) refuse(Message() << "cannot write standard output: " << std::strerror(error));
}

void write_message(std::string_view text) {
    int ignored = 0;
    if (screen.on_terminal(standard_error) && screen.mid_line()) write_all(standard_error, "\n", ignored);
    write_all(standard_error, text, ignored);
    if (!text.empty()) screen.show(standard_error, text.back() == '\n');
}

bool on_own_terminal(int fd) { return screen.on_terminal(fd); }

void typing_echoed(bool ends_line) { screen.show(standard_input, ends_line); }

void typing_read(std::size_t count) { screen.typed(count); }

bool typing_outran_output(std::size_t count) { return system::echoes_on_arrival && screen.typed_after_output(count); }

bool typing_will_echo_after_output() { return screen.on_terminal(standard_input) && system::input_waiting() == 0; }

// The pause keeps the output in view: output that goes elsewhere than the
// program's own terminal (a file, a pager, another program) has nothing to
// keep there, and a pager would be fighting the pause for the keys.
int closing_pause() { return screen.on_terminal(standard_output) ? system::wait_for_key(screen.mid_line()) : 0; }

bool waiting_typing_echoed_last() {
    return screen.typing_last() && (output_used == 0 || !screen.on_terminal(standard_output));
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
    return closing_pause();
}

}  // namespace console
