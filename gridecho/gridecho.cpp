// gridecho: reads a block of integers and lists it back, one line of
// tab-separated values for each line read.
#include <cstdint>

#include "console.h"

namespace console {
const char program_name[] = "gridecho";
}

// What --help says of the dialogue below.
constexpr char usage[] =
    "Asks for the number of columns, then the number of rows, at most 100 each.\n"
    "Then reads the integers a column at a time, typed at the keyboard or given on\n"
    "standard input, and lists each column on a line of its own, its rows across,\n"
    "each value followed by a tab. Messages name a value so: \"column 2, row 3\" is\n"
    "the third value of the second line. Then waits for one key, so that the output\n"
    "stays in view.\n"
    "\n"
    "Exit status: the key's value (0 when there is no terminal to press it at, or\n"
    "the output is not on it); 1 when the input cannot be used, as said on\n"
    "standard error.\n";

int main(int argc, char* argv[]) {
    using namespace console;
    take_arguments(argc, argv, usage);
    constexpr std::int32_t most = 100;
    std::int32_t a[most][most];

    // The prompts, which cannot change, ask first for the columns, n, then
    // for the rows, m; the block is read and listed as n lines of m values.
    // The messages keep the prompts' words for the counts and the cells
    // alike, so that a person can hold them against what was asked: a
    // column is one line of the listing (and of the typing), its rows the
    // values across it. "column 2, row 3" is the third value of the second
    // line, and "the row count" is how many values each line holds. Words of
    // lines and values for the cells would give one run two sets of names.
    write_text("Enter the no. of column\n");
    const std::int32_t n = read_count("the column count", most);
    write_text("Enter the no. of rows\n");
    const std::int32_t m = read_count("the row count", most);

    write_text("Enter the elements of Matrix\n");
    const Table block = {"column", n, "row", m};
    for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t j = 0; j < m; ++j) a[i][j] = read_cell(block, i + 1, j + 1);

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
