// What the terminal gets while the program holds it, on POSIX: the drop
// after a mistake, and the closing pause, which a key pressed alone
// answers and a paste does not. Both drop a paste on the terminal's quiet
// loop.
#include "key_decoder.h"
#include "posix.h"
#include "system.h"

namespace console::system {

// Only for the program's own terminal, which the caller makes sure of. Out
// of line mode, a line not yet ended shows at once, and typing no longer
// shows.
DroppedInput drop_waiting_input() {
    DroppedInput dropped;
    if (!terminal::open() || !terminal::take_to_drop()) {
        dropped.input_ended = true;
        return dropped;
    }
    // One read takes all the terminal holds: what comes after it is the
    // later drop's.
    char scrap[4096];
    const long got = terminal::read(0, scrap, sizeof scrap);
    if (got > 0) dropped.took(scrap, got);
    if (got < 0) {
        dropped.input_ended = true;
        terminal::give_back();
    }
    return dropped;
}

DroppedInput drop_until_quiet() {
    const DroppedInput dropped = terminal::drop_until_quiet(paste_gap_ms);
    // What came after the last read goes with the mode.
    terminal::give_back();
    return dropped;
}

namespace {

enum class KeyCame { alone, with_more, terminal_gone };

bool is_line_end(int value) { return value == '\n' || value == '\r'; }

// Takes one key into `key`, from the `got` bytes in `bytes` and, while it
// is unfinished, from those that follow within a burst each. It came alone
// when nothing came with its bytes but a line end, and nothing more waits
// once it is whole: a front end that sends a line at a time (an editor's
// shell buffer) sends the key and Enter in one piece.
KeyCame take_key(keys::KeyDecoder& key, unsigned char* bytes, std::size_t size, long got) {
    long at = 0;
    for (;;) {
        while (at < got && !key.whole()) key.take_byte(bytes[at++]);
        if (key.whole()) break;
        got = terminal::read(same_burst_ms, bytes, size);
        if (got < 0) return KeyCame::terminal_gone;
        at = 0;
        if (got == 0) key.take_byte(keys::no_byte);
    }
    const bool with_its_line_end = got - at == 1 && is_line_end(bytes[at]) && !is_line_end(key.value());
    return (at == got || with_its_line_end) && !terminal::bytes_waiting() ? KeyCame::alone : KeyCame::with_more;
}

}  // namespace

// A terminal writes each key press, and each piece of a paste, in one go:
// one key's bytes alone are a key pressed; more are a paste, dropped with
// whatever comes until the terminal has been quiet for paste_gap_ms.
int wait_for_key() {
    if (!terminal::open()) return 0;
    // Linux counts only whole lines while the terminal reads line by line,
    // and holds input back only once it is full, which then takes a line.
    const bool typed_ahead = terminal::bytes_waiting();
    if (!terminal::take_for_key()) return 0;
    // A terminal takes in only so much unread input (Linux: 4095 bytes) and
    // holds back the rest of a paste until there is room; taking the
    // terminal made room, and the rest follows within a burst. Nobody
    // answers output this soon after it shows.
    bool gone = false;
    if (typed_ahead) {
        const DroppedInput rest = terminal::drop_until_quiet(same_burst_ms);
        gone = rest.input_ended || (rest.count > 0 && terminal::drop_until_quiet(paste_gap_ms).input_ended);
    }
    int value = 0;
    unsigned char bytes[512];
    while (!gone) {
        const long got = terminal::read(forever, bytes, sizeof bytes);
        keys::KeyDecoder key;
        const KeyCame came = got < 0 ? KeyCame::terminal_gone : take_key(key, bytes, sizeof bytes, got);
        if (came == KeyCame::alone) {
            value = key.value();
            break;
        }
        gone = came == KeyCame::terminal_gone || terminal::drop_until_quiet(paste_gap_ms).input_ended;
    }
    terminal::give_back();
    return value;
}

}  // namespace console::system
