// The bytes of one key at the closing pause, and its value: a pure step
// over the bytes as the terminal hands them over, one at a time, with
// `no_byte` where none came within the wait between a key's bytes. It
// knows nothing of terminals or time: the caller does the waiting.
//
// A key is one byte; Escape alone (27); an escape sequence (224): Alt with
// a key (ESC x), ESC [ or ESC O with any number of parameter and
// intermediate bytes (0x20-0x3F) up to one final byte, the Linux console's
// ESC [ [ x, and Alt with any of those (ESC ESC [ A); or a UTF-8 character,
// its code, or its lead byte's value when the bytes after the lead do not
// make one (a Latin-1 terminal), the byte that did not continue it taken too.
#pragma once

namespace console::keys {

// Stands for "no byte came within the wait": a key not yet whole ends there.
constexpr int no_byte = -1;

// What an escape sequence's key is worth, as the console reports a key that
// carries no character.
constexpr int extended_key = 224;

class KeyDecoder {
public:
    // Takes the next byte (0-255) or no_byte. Returns true once the key is
    // whole, with that byte or that wait its last; nothing is taken after.
    bool take_byte(int byte);

    [[nodiscard]] bool whole() const { return stage_ == Stage::whole; }
    // The key's value, once whole.
    [[nodiscard]] int value() const { return value_; }

private:
    enum class Stage { first, after_escape, after_two_escapes, after_bracket, sequence, character, whole };

    bool finish(int value);
    bool begin_character(int lead, bool in_sequence);
    bool take_continuation(int byte);

    Stage stage_ = Stage::first;
    int value_ = 0;
    // The UTF-8 character being read: its lead, its code so far and the
    // continuation bytes it still wants; and whether it follows an Escape
    // (Alt with the character), which makes the key 224 whatever it holds.
    int lead_ = 0;
    int code_ = 0;
    int wanted_ = 0;
    int continuations_ = 0;
    bool after_alt_ = false;
};

}  // namespace console::keys
