// Plays timed events to the paste rule on a made-up clock, with no terminal
// and no waiting: one case a line, its purpose ("key" or "drop") and then
// its events in time order, each "<ms>:<kind>:<argument>":
//   w  bytes (hex) found waiting as the terminal was taken, at 0
//   b  bytes (hex) that one read hands over
//   k  that many key presses, each whole (as the Windows console has them)
//   c  a signal key's signal number          s  another signal's number
// It asks the rule what to do as the program would: after each event and
// at each deadline it sets, an event coming first when it is earlier.
// Writes a line of what the rule decided, "act 2 @1100 answer 113 @1400",
// ending with "over @T dropped COUNT WORDS" for a drop, or "waits" when
// nothing more would ever come of it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "paste_rule.h"

using console::paste::Decision;

namespace {

// Fixed room, as the programs have: nothing here calls on the C++ runtime.
struct Event {
    long long at;
    char kind;
    const unsigned char* bytes;
    std::size_t size;
    long number;
};
constexpr std::size_t most_events = 4096;
Event events[most_events];
unsigned char pool[1 << 16];

void feed(console::paste::PasteRule& rule, const Event& event) {
    switch (event.kind) {
    case 'w':
        return rule.found_waiting(event.at, event.bytes, event.size);
    case 'b':
        return rule.bytes(event.at, event.bytes, event.size);
    case 'k':
        return rule.keys(event.at, static_cast<std::size_t>(event.number), true);
    case 'c':
        return rule.signal_key(event.at, static_cast<int>(event.number));
    default:
        return rule.signal(static_cast<int>(event.number));
    }
}

void play(bool for_key, std::size_t count) {
    console::paste::PasteRule rule(for_key ? console::paste::Purpose::key : console::paste::Purpose::drop, 0);
    std::size_t next_event = 0;
    long long now = 0;
    // Events at the moment of the take come before the first question.
    while (next_event < count && events[next_event].kind == 'w') feed(rule, events[next_event++]);
    for (;;) {
        const Decision decision = rule.next(now);
        switch (decision.kind) {
        case Decision::Kind::answer:
            std::printf("answer %d @%lld\n", decision.value, now);
            return;
        case Decision::Kind::drop_over:
            std::printf("over @%lld dropped %zu %d\n", now, rule.dropped().count, rule.dropped().words ? 1 : 0);
            return;
        case Decision::Kind::act:
            std::printf("act %d @%lld ", decision.value, now);
            continue;
        case Decision::Kind::wait:
            break;
        }
        const bool event_first = next_event < count && (decision.at == console::paste::no_deadline ||
                                                        events[next_event].at < decision.at);
        if (event_first) {
            now = std::max(now, events[next_event].at);
            feed(rule, events[next_event++]);
        } else if (decision.at != console::paste::no_deadline) {
            now = std::max(now, decision.at);
        } else {
            std::printf("waits\n");
            return;
        }
    }
}

}  // namespace

int main() {
    static char line[1 << 17];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        char* token = std::strtok(line, " \n");
        if (token == nullptr) continue;
        const bool for_key = std::strcmp(token, "key") == 0;
        std::size_t count = 0;
        std::size_t used = 0;
        while ((token = std::strtok(nullptr, " \n")) != nullptr && count < most_events) {
            Event& event = events[count++];
            char* rest = nullptr;
            event.at = std::strtoll(token, &rest, 10);
            event.kind = rest[1];
            const char* argument = rest + 3;
            event.bytes = pool + used;
            event.size = 0;
            event.number = 0;
            if (event.kind == 'w' || event.kind == 'b') {
                for (std::size_t k = 0; argument[k] != '\0' && argument[k + 1] != '\0' && used < sizeof pool; k += 2) {
                    const char pair[3] = {argument[k], argument[k + 1], '\0'};
                    pool[used++] = static_cast<unsigned char>(std::strtol(pair, nullptr, 16));
                    ++event.size;
                }
            } else {
                event.number = std::strtol(argument, nullptr, 10);
            }
        }
        play(for_key, count);
    }
    return 0;
}
