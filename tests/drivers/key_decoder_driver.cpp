// Feeds the closing pause's key decoder what a test gives it, with no
// terminal: one case a line, its bytes in hex with "-" where no byte came
// within the wait, as in "1b - 5b 41". Writes for each line the key's value
// and how many of those tokens the key took ("27 2"); a key still not whole
// when the line runs out is given one wait more, as the pause would give it.
// It writes through the programs' own writer and returns from main with no
// closing pause: its output is sent only because every end of a program
// sends it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console.h"
#include "key_decoder.h"

namespace console {
const char program_name[] = "key_decoder_driver";
}

int main() {
    char line[65536];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        console::keys::KeyDecoder key;
        int taken = 0;
        for (char* token = std::strtok(line, " \n"); token != nullptr && !key.whole(); token = std::strtok(nullptr, " \n")) {
            const int byte = std::strcmp(token, "-") == 0 ? console::keys::no_byte : static_cast<int>(std::strtol(token, nullptr, 16));
            key.take_byte(byte);
            ++taken;
        }
        if (!key.whole()) key.take_byte(console::keys::no_byte);
        console::write_number(key.value());
        console::write_char(' ');
        console::write_number(taken);
        console::write_char('\n');
    }
    return 0;
}
