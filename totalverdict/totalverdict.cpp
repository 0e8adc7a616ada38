// totalverdict: reads a total and gives the verdict for the two totals that
// have one.
#include <cstdint>

#include "console.h"

namespace console {
const char program_name[] = "totalverdict";
}

int main() {
    using namespace console;
    write_text("enter total \n");
    const std::int32_t total = read_number("the total");
    if (total == 0) write_text("Fail");
    if (total == 100) write_text("Excellent");
    return pause_for_key();
}
