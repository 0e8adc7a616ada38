// totalverdict: reads a total and gives the verdict for the two totals that
// have one.
#include <cstdint>

#include "console.h"

namespace console {
const char program_name[] = "totalverdict";
}

// What --help says of the dialogue below.
constexpr char usage[] =
    "Asks for a total, an integer typed at the keyboard or given on standard input,\n"
    "and writes Fail for 0 and Excellent for 100; any other total gets no verdict.\n"
    "Then waits for one key, so that the output stays in view; the verdict has no\n"
    "line end.\n"
    "\n"
    "Exit status: the key's value (0 when there is no terminal to press it at, or\n"
    "the output is not on it); 1 when the input cannot be used, as said on\n"
    "standard error.\n";

int main(int argc, char* argv[]) {
    using namespace console;
    take_arguments(argc, argv, usage);
    write_text("enter total \n");
    const std::int32_t total = read_number("the total");
    if (total == 0) write_text("Fail");
    if (total == 100) write_text("Excellent");
    return pause_for_key();
}
