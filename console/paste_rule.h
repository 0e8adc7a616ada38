// The paste rule, as one pure step: what the terminal (on Windows, the
// console) gets while the program holds it, told as timed events, and what
// the program does about it. No system call and no clock: the caller reads,
// waits and acts, on POSIX and on Windows alike. console.h says the rule.
#pragma once

#include <cstddef>

#include "key_decoder.h"

namespace console::paste {

// A terminal emulator, tmux or a remote link passes a paste on in pieces of
// some 4 KB, tens of milliseconds apart, up to some hundreds over a slow or
// busy link; a person who has read a message takes longer than a second to
// type on.
constexpr long long paste_gap_ms = 1000;
// A terminal writes each key press in one go, and nobody presses two keys
// within this: what follows a byte this soon came with it.
constexpr long long same_burst_ms = 100;
// A key held down behind a signal key would hold its stop or end off for good.
constexpr long long signal_key_most_ms = 5000;
// For a wait: until something happens.
constexpr long long no_deadline = -1;

// What a drop took: whether anything but white space went, how many bytes,
// and whether the last of them ended a line. A Ctrl+D typed in line mode
// comes as a NUL once the mode is off: it was neither echoed nor counted.
struct Dropped {
    bool words = false;
    std::size_t count = 0;
    bool ends_line = false;

    void took(const unsigned char* bytes, std::size_t size);
};

enum class Purpose {
    key,   // the closing pause: a key pressed alone answers
    drop,  // after a mistake: all goes, until the terminal is quiet
};

struct Decision {
    enum class Kind {
        wait,       // until `at` (or no_deadline), unless something comes
        answer,     // the key pressed alone: `value`
        act,        // on signal `value`, now; a paste it waited for is over
        drop_over,  // the drop is done
    };
    Kind kind = Kind::wait;
    long long at = no_deadline;
    int value = 0;
};

class PasteRule {
public:
    PasteRule(Purpose purpose, long long now_ms);

    // Bytes the terminal held as the program took it, a line not yet ended
    // included: the first piece of a paste, whatever they are.
    void found_waiting(long long now_ms, const unsigned char* bytes, std::size_t size);
    // Key presses found waiting, each whole (the Windows console's).
    void found_waiting(long long now_ms, std::size_t keys, bool words);
    // One piece, as one read hands it over.
    void bytes(long long now_ms, const unsigned char* bytes, std::size_t size);
    // Key presses, each whole, as the Windows console reports them; a
    // lone one's value is read by the caller.
    void keys(long long now_ms, std::size_t count, bool words);
    // Ctrl+C, Ctrl+\ or Ctrl+Z, caught as its signal.
    void signal_key(long long now_ms, int signal_number);
    // Any other signal, from another program: it acts at once.
    void signal(int signal_number);

    // What to do now; ask again after each event and at each deadline.
    Decision next(long long now_ms);

    [[nodiscard]] const Dropped& dropped() const { return dropped_; }

private:
    void start_paste(long long now_ms);
    void track_markers(const unsigned char* bytes, std::size_t size);
    void take_piece(long long now_ms, const unsigned char* bytes, std::size_t size);

    Purpose purpose_;
    bool in_paste_;
    long long last_byte_ms_;
    // Between a bracketed paste's start and end markers, whatever the gaps.
    bool bracket_open_ = false;
    unsigned char recent_[6] = {};
    // The key being read at the pause, and whether one is whole and waits
    // out a burst to be sure it came alone.
    keys::KeyDecoder key_;
    bool key_begun_ = false;
    bool key_whole_ = false;
    int key_value_ = 0;
    int pending_signal_ = 0;
    long long signal_key_ms_ = 0;
    int act_now_ = 0;
    Dropped dropped_;
};

}  // namespace console::paste
