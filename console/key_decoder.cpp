#include "key_decoder.h"

namespace console::keys {

namespace {

constexpr int escape = 0x1b;

bool leads_a_character(int byte) { return byte >= 0xc2 && byte <= 0xf4; }
// Parameter and intermediate bytes: everything between an escape sequence's
// introducer and its final byte. No count bounds them, only the wait
// between the bytes: a sequence ends at its final byte however long it is.
bool inside_a_sequence(int byte) { return byte >= 0x20 && byte <= 0x3f; }

}  // namespace

bool KeyDecoder::finish(int value) {
    value_ = value;
    stage_ = Stage::whole;
    return true;
}

bool KeyDecoder::begin_character(int lead, bool in_sequence) {
    lead_ = lead;
    wanted_ = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : 1;
    code_ = lead & (0x3f >> wanted_);
    continuations_ = 0;
    after_alt_ = in_sequence;
    stage_ = Stage::character;
    return false;
}

bool KeyDecoder::take_continuation(int byte) {
    // A terminal that does not speak UTF-8 sends Latin-1: 233 is "é" either way.
    const int fallback = after_alt_ ? extended_key : lead_;
    if (byte == no_byte || (byte & 0xc0) != 0x80) return finish(fallback);
    code_ = code_ << 6 | (byte & 0x3f);
    if (++continuations_ < wanted_) return false;
    static constexpr int shortest[] = {0, 0x80, 0x800, 0x10000};
    const bool well_formed = code_ >= shortest[wanted_] && code_ <= 0x10ffff && (code_ < 0xd800 || code_ > 0xdfff);
    return finish(after_alt_ ? extended_key : well_formed ? code_ : lead_);
}

bool KeyDecoder::take_byte(int byte) {
    switch (stage_) {
    case Stage::first:
        // The first byte is waited for as long as it takes.
        if (byte == no_byte) return false;
        if (byte == escape) {
            stage_ = Stage::after_escape;
            return false;
        }
        if (leads_a_character(byte)) return begin_character(byte, false);
        return finish(byte);
    case Stage::after_escape:
        if (byte == no_byte) return finish(escape);
        if (byte == escape) {
            // Alt with a key that itself sends a sequence: ESC ESC [ A is Alt+Up.
            stage_ = Stage::after_two_escapes;
            return false;
        }
        [[fallthrough]];
    case Stage::after_two_escapes:
        if (byte == '[') {
            stage_ = Stage::after_bracket;
            return false;
        }
        if (byte == 'O') {
            // SS3, maybe with parameters: Ctrl+F1 is ESC O 5 P.
            stage_ = Stage::sequence;
            return false;
        }
        if (byte != no_byte && leads_a_character(byte)) return begin_character(byte, true);
        // Alt with a one-byte key, or Escape pressed twice.
        return finish(extended_key);
    case Stage::after_bracket:
        // The Linux console's F1 to F5 send ESC [ [ A and so on.
        if (byte == '[') {
            stage_ = Stage::sequence;
            return false;
        }
        [[fallthrough]];
    case Stage::sequence:
        if (byte != no_byte && inside_a_sequence(byte)) {
            stage_ = Stage::sequence;
            return false;
        }
        return finish(extended_key);
    case Stage::character:
        return take_continuation(byte);
    case Stage::whole:
        break;
    }
    return true;
}

}  // namespace console::keys
