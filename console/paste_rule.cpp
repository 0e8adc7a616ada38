/*
 * Timed terminal events go in here and one decision at a time comes out: wait, answer with a key,
 * act on a signal or end a drop. The event methods record what came and when, and input that
 * cannot be a key pressed alone goes to start_paste(), which forgets the key read so far. next()
 * then measures the burst and the paste gap from last_byte_ms_, so the times passed in must share
 * one clock that does not go back.
 */
#include "paste_rule.h"

#include <algorithm>
#include <cstring>

#include "system.h"

namespace console::paste {

namespace {

bool is_line_end(int c) { return c == '\n' || c == '\r'; }

constexpr unsigned char paste_starts[] = {0x1b, '[', '2', '0', '0', '~'};
constexpr unsigned char paste_ends[] = {0x1b, '[', '2', '0', '1', '~'};

Decision wait_until(long long at) { return {Decision::Kind::wait, at, 0}; }

}  // namespace

void Dropped::took(const unsigned char* bytes, std::size_t size) {
    for (std::size_t k = 0; k < size; ++k) {
        words = words || !system::is_space(bytes[k]);
        count += bytes[k] != '\0' ? 1 : 0;
    }
    if (size > 0) ends_line = bytes[size - 1] == '\n';
}

// A drop begins as if inside a paste, so even with nothing coming it lasts one gap: built at 0, it
// is over at 1000.
PasteRule::PasteRule(Purpose purpose, long long now_ms)
    : purpose_(purpose), in_paste_(purpose == Purpose::drop), last_byte_ms_(now_ms) {}

void PasteRule::start_paste(long long now_ms) {
    in_paste_ = true;
    last_byte_ms_ = now_ms;
    key_ = keys::KeyDecoder();
    key_begun_ = false;
    key_whole_ = false;
}

// The markers may come split across pieces, and a marker is never a key.
void PasteRule::track_markers(const unsigned char* bytes, std::size_t size) {
    // The window slides by one byte and is compared after each, which carries a half-read marker
    // over to the next piece.
    for (std::size_t k = 0; k < size; ++k) {
        std::memmove(recent_, recent_ + 1, sizeof recent_ - 1);
        recent_[sizeof recent_ - 1] = bytes[k];
        if (std::memcmp(recent_, paste_starts, sizeof recent_) == 0) bracket_open_ = true;
        if (std::memcmp(recent_, paste_ends, sizeof recent_) == 0) bracket_open_ = false;
    }
}

void PasteRule::found_waiting(long long now_ms, const unsigned char* bytes, std::size_t size) {
    if (size == 0) return;
    dropped_.took(bytes, size);
    track_markers(bytes, size);
    start_paste(now_ms);
}

void PasteRule::found_waiting(long long now_ms, std::size_t keys, bool words) {
    if (keys == 0) return;
    dropped_.count += keys;
    dropped_.words = dropped_.words || words;
    start_paste(now_ms);
}

void PasteRule::bytes(long long now_ms, const unsigned char* bytes, std::size_t size) {
    if (size == 0) return;
    dropped_.took(bytes, size);
    // The piece with the end marker closes the bracket but still belongs to the paste; the earlier
    // state keeps its bytes from being read as a key.
    const bool was_open = bracket_open_;
    track_markers(bytes, size);
    if (in_paste_ || key_whole_ || pending_signal_ != 0 || bracket_open_ || was_open) return start_paste(now_ms);
    std::size_t at = 0;
    while (at < size && !key_.whole()) key_.take_byte(bytes[at++]);
    key_begun_ = true;
    last_byte_ms_ = now_ms;
    if (!key_.whole()) return;
    // A front end that sends a line at a time (an editor's shell buffer)
    // sends a key and Enter in one piece.
    const std::size_t rest = size - at;
    // "a" with Enter answers 97 and "ab" is a paste; so is CR LF, since Enter takes no second line
    // end.
    if (rest == 0 || (rest == 1 && is_line_end(bytes[at]) && !is_line_end(key_.value()))) {
        key_whole_ = true;
        key_value_ = key_.value();
        return;
    }
    start_paste(now_ms);
}

void PasteRule::keys(long long now_ms, std::size_t count, bool words) {
    if (count == 0) return;
    dropped_.count += count;
    dropped_.words = dropped_.words || words;
    if (in_paste_ || key_begun_ || key_whole_ || pending_signal_ != 0 || count > 1) return start_paste(now_ms);
    key_whole_ = true;
    key_value_ = 0;
    last_byte_ms_ = now_ms;
}

void PasteRule::signal_key(long long now_ms, int signal_number) {
    // A second signal key in the same paste is part of it, nothing more.
    if (pending_signal_ != 0) return;
    pending_signal_ = signal_number;
    signal_key_ms_ = now_ms;
    // The key is a byte of whatever it came in.
    if (key_begun_ || key_whole_) return start_paste(now_ms);
    // Alone, the signal key now waits out one burst; inside a paste, it moves the paste's end on.
    last_byte_ms_ = now_ms;
}

void PasteRule::signal(int signal_number) {
    if (act_now_ == 0) act_now_ = signal_number;
}

Decision PasteRule::next(long long now_ms) {
    // Goes before any paste or key, which keep their state for the next call.
    if (act_now_ != 0) {
        const Decision act = {Decision::Kind::act, now_ms, act_now_};
        act_now_ = 0;
        return act;
    }
    if (in_paste_ && !bracket_open_ && now_ms >= last_byte_ms_ + paste_gap_ms) in_paste_ = false;
    const long long paste_over_ms = bracket_open_ ? no_deadline : last_byte_ms_ + paste_gap_ms;
    const long long burst_over_ms = last_byte_ms_ + same_burst_ms;
    if (pending_signal_ != 0) {
        const long long most_ms = signal_key_ms_ + signal_key_most_ms;
        // With bytes coming every 500 ms a paste never goes quiet, so a signal key at 0 acts at
        // 5000.
        if ((!in_paste_ && now_ms >= burst_over_ms) || now_ms >= most_ms) {
            const Decision act = {Decision::Kind::act, now_ms, pending_signal_};
            pending_signal_ = 0;
            return act;
        }
        const long long until_ms = in_paste_ ? paste_over_ms : burst_over_ms;
        // no_deadline is -1, which std::min would take for the earliest time; an open bracket
        // leaves only the signal key's own limit.
        return wait_until(until_ms == no_deadline ? most_ms : std::min(until_ms, most_ms));
    }
    if (in_paste_) return wait_until(paste_over_ms);
    if (purpose_ == Purpose::drop) return {Decision::Kind::drop_over, now_ms, 0};
    if (!key_begun_ && !key_whole_) return wait_until(no_deadline);
    if (now_ms < burst_over_ms) return wait_until(burst_over_ms);
    // Quiet for a burst: a key not yet whole ends at the wait, and a whole
    // one came alone.
    if (!key_whole_) {
        // Escape alone becomes 27 here, and a lead byte 233 with nothing after it stays 233.
        key_.take_byte(keys::no_byte);
        key_value_ = key_.value();
    }
    return {Decision::Kind::answer, now_ms, key_value_};
}

}  // namespace console::paste
