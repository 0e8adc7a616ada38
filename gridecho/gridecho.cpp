// gridecho: reads a block of integers and lists it back, one line of
// tab-separated values for each line read.
#include <cstdint>

#include "console.h"

namespace console {
const char program_name[] = "gridecho";
}

// What --help says of the dialogue below.
constexpr char usage[] =
    "Asks for two counts, at most 100 each: the number of lines, then the number of\n"
    "values in each line, whatever its prompts call them (columns, then rows). Then\n"
    "reads that many lines of integers, typed at the keyboard or given on standard\n"
    "input, and lists them back in that shape, each value followed by a tab. Then\n"
    "waits for one key, so that the output stays in view.\n"
    "\n"
    "Exit status: the key's value (0 when there is no terminal to press it at, or\n"
    "the output is not on it); 1 when the input cannot be used, as said on\n"
    "standard error.\n";

int main(int argc, char* argv[]) {
    using namespace console;
    take_arguments(argc, argv, usage);
    constexpr std::int32_t most = 100;
    std::int32_t a[most][most];

    // The prompts call n the columns and m the rows, but the block is read
    // and listed as n lines of m values: it comes back in the shape typed.
    write_text("Enter the no. of column\n");
    const std::int32_t n = read_count("the column count", most);
    write_text("Enter the no. of rows\n");
    const std::int32_t m = read_count("the row count", most);

    write_text("Enter the elements of Matrix\n");
    for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t j = 0; j < m; ++j) a[i][j] = read_cell("line", i + 1, "value", j + 1);

    write_text("The Entered matrix is:-\n\n");
    for (std::int32_t i = 0; i < n; ++i) {
        for (std::int32_t j = 0; j < m; ++j) {
            write_number(a[i][j]);
            write_char('\t');
        }
        write_char('\n');
    }

    return pause_for_key();
}
