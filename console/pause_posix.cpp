// The closing pause on POSIX: a key pressed alone answers it; a paste does
// not.
#include "key_decoder.h"
#include "posix.h"
#include "system.h"
#include "terminal.h"

namespace console::system {

namespace {

// Long enough for the rest of a key's bytes to follow its first, even over a
// remote link; short enough that Escape alone still answers at once.
constexpr long long rest_of_key_ms = 100;

// A terminal takes in only so much unread input (Linux: 4095 bytes) and
// holds back the rest of a paste until there is room; the drop of what was
// typed ahead makes room, and the rest follows well within this. Nobody
// answers output this soon after it shows.
constexpr long long held_back_rest_ms = 100;

enum class KeyCame { alone, with_more, terminal_gone };

// Takes one key into `key`, from the `got` bytes in `bytes` and, while it
// is unfinished, from those that follow within rest_of_key_ms each. It came
// alone when nothing came with its bytes and nothing more waits once it is
// whole.
KeyCame take_key(keys::KeyDecoder& key, unsigned char* bytes, std::size_t size, long got) {
    long at = 0;
    for (;;) {
        while (at < got && !key.whole()) key.take_byte(bytes[at++]);
        if (key.whole()) break;
        got = terminal::read_arrived(rest_of_key_ms, bytes, size);
        if (got < 0) return KeyCame::terminal_gone;
        at = 0;
        if (got == 0) key.take_byte(keys::no_byte);
    }
    return at == got && !terminal::bytes_waiting() ? KeyCame::alone : KeyCame::with_more;
}

// A terminal writes each key press, and each piece of a paste, in one go:
// one key's bytes alone are a key pressed; more are a paste, dropped with
// whatever comes until the terminal has been quiet for paste_gap_ms. The
// value of a key pressed alone, or 0 when the terminal goes away.
int wait_for_lone_key(bool typed_ahead) {
    unsigned char bytes[512];
    const long long began_ms = monotonic_ms();
    // A paste is arriving until then.
    long long paste_ends_ms = typed_ahead ? began_ms + held_back_rest_ms : began_ms;
    for (;;) {
        const long long paste_left_ms = paste_ends_ms - monotonic_ms();
        terminal::drop_arriving(paste_left_ms > 0);
        const long got = terminal::read_arrived(paste_left_ms > 0 ? paste_left_ms : forever, bytes, sizeof bytes);
        if (got < 0) return 0;
        if (got == 0) continue;

        // A read may end after the paste is over, with a key pressed then:
        // the wait may outlast a stop.
        const long long read_ms = monotonic_ms();
        const bool within_paste = read_ms < paste_ends_ms;
        // However little comes then, it is the rest of what was typed ahead.
        const bool rest_held_back = typed_ahead && read_ms < began_ms + held_back_rest_ms;
        keys::KeyDecoder key;
        const KeyCame came = take_key(key, bytes, sizeof bytes, got);
        if (came == KeyCame::terminal_gone) return 0;
        const bool alone = came == KeyCame::alone && !rest_held_back;
        if (alone && !within_paste) return key.value();
        if (!alone) paste_ends_ms = monotonic_ms() + paste_gap_ms;
    }
}

}  // namespace

int wait_for_key(bool line_open) {
    if (!terminal::open()) return 0;
    // Linux counts only whole lines while the terminal reads line by line,
    // and holds input back only once it is full, which then takes a line.
    const bool typed_ahead = terminal::bytes_waiting();
    // What the terminal still holds back of it goes too, should the
    // program stop or end before it has come.
    terminal::drop_arriving(typed_ahead);
    if (!terminal::take(true, line_open)) return 0;
    const int key = wait_for_lone_key(typed_ahead);
    terminal::give_back();
    return key;
}

}  // namespace console::system
