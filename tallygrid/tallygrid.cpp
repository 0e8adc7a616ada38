// tallygrid: reads a matrix, lists it, and writes the sum of every row and
// then of every column.
#include <cstdint>

#include "console.h"

namespace console {
const char program_name[] = "tallygrid";
}

// What --help says of the dialogue below.
constexpr char usage[] =
    "Asks for the order of a matrix, its row count and then its column count (at\n"
    "most 49 each), and its cells row by row: integers typed at the keyboard or\n"
    "given on standard input. Lists the matrix and writes the sum of every row and\n"
    "then of every column. Then waits for one key, so that the output stays in\n"
    "view; the last sum line has no line end.\n"
    "\n"
    "Exit status: 0; 1 when the input cannot be used, as said on standard error.\n";

int main(int argc, char* argv[]) {
    using namespace console;
    take_arguments(argc, argv, usage);
    // Rows and columns count from 1; row 0 and column 0 stay unused.
    constexpr std::int32_t most = 49;
    std::int32_t a[most + 1][most + 1];

    write_text("Enter the order of matrix ");
    const std::int32_t m = read_count("the row count", most);
    write_text("*\n");
    const std::int32_t n = read_count("the column count", most);

    write_text("\nEnter the elements of matrix \n");
    const Table matrix = {"row", m, "column", n};
    for (std::int32_t i = 1; i <= m; ++i)
        for (std::int32_t j = 1; j <= n; ++j) a[i][j] = read_cell(matrix, i, j);

    write_text("\nElements of matrix are \n");
    for (std::int32_t i = 1; i <= m; ++i) {
        write_char('\n');
        for (std::int32_t j = 1; j <= n; ++j) {
            write_number(a[i][j]);
            write_char(' ');
        }
    }

    // Sums are kept in 64 bits: 49 cells of 32 bits cannot overflow them.
    for (std::int32_t i = 1; i <= m; ++i) {
        std::int64_t sum = 0;
        for (std::int32_t j = 1; j <= n; ++j) sum += a[i][j];
        write_text("\nsum of ");
        write_number(i);
        write_text("  row = ");
        write_number(sum);
    }
    for (std::int32_t j = 1; j <= n; ++j) {
        std::int64_t sum = 0;
        for (std::int32_t i = 1; i <= m; ++i) sum += a[i][j];
        write_text("\nsum of ");
        write_number(j);
        write_text("  columb = ");
        write_number(sum);
    }

    pause_for_key();
    return 0;
}
