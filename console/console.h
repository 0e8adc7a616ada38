// What the three programs share: reading integers typed at the keyboard,
// writing to standard output, refusing what they cannot use, and the closing
// key pause.
//
// Every function here either does its whole job or ends the program with a
// refusal: "<program>: <message>" on standard error, the closing pause so that
// the message stays in view, and exit status 1. Callers never test a result,
// so each program stays one straight dialogue.
//
// A number mistyped at the terminal the program holds, whose messages show
// there, is the exception that is not refused: the reader says the mistake
// on standard error, drops what was typed or pasted after it, asks for it
// again and returns only once it has it.
//
// The paste rule, for the closing pause and the drop after a mistake alike
// (console/paste_rule.h is it, as one step):
// - A paste is over once the terminal has been quiet for a second. What the
//   terminal holds as the program takes it, a line not yet ended too, is a
//   paste's first piece; so is more than one key in one piece, or a key
//   that another follows within 100 ms; and ESC[200~ to ESC[201~ is one
//   paste, whatever its gaps. A paste goes: it never answers the pause and
//   never reaches the shell.
// - A key pressed alone answers the pause once 100 ms have passed with
//   nothing behind it; its line end may come with it in one piece, as a
//   front end that sends a line at a time sends it.
// - Ctrl+C, Ctrl+\ and Ctrl+Z act alone within 100 ms; inside a paste, once
//   it is over, 5 seconds after the key at most; a second one in the same
//   paste acts no more. Another program's signal acts at once.
// - The drop says the mistake, drops until the paste is over, shows the
//   question and only then gives the terminal back: typing before the
//   question showed goes, typing after it is the answer.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

// Defined by each program; every refusal starts with it.
extern const char program_name[];

// The command line, taken first thing in main. The dialogue reads no
// arguments, but a user tries --help and a launcher may pass some:
// - --help or -h (and /? on Windows) writes "Usage: <program> ...", then
//   `usage`, which says what the dialogue asks for and writes and the exit
//   statuses, then the options and where the manual is; --version writes the
//   version and the licence. Either ends the program with status 0, with no
//   dialogue and no pause.
// - Anything else is ignored, and one line on standard error says what; the
//   dialogue then runs as without it.
// - No arguments: nothing happens.
void take_arguments(int argc, const char* const argv[], std::string_view usage);

// Reading from standard input. A number is an optionally signed decimal
// integer in the 32-bit range; white space of any kind separates numbers and
// line ends mean nothing more. From a file or a pipe, reading stops right
// after the last digit, so "12abc" gives 12 and leaves "abc" for the next
// read; typed at a terminal, a number must end its word, and "12abc" is one
// mistake. A word ends only at white space or at the end of input.
// Whatever has been written is shown before any read that may have to wait.
//
// `what` names the number in a refusal or a question, as in "the row count".
std::int32_t read_number(const char* what);
// As read_number, and takes a count larger than `most` as a mistake. Counts
// of 0 or less are the caller's to take as "none".
std::int32_t read_count(const char* what, std::int32_t most);
// A table read cell by cell, `inner_count` cells to each of its
// `outer_count` lines; a cell is named in a refusal as "<outer> <i>, <inner>
// <j>", as in "row 2, column 3", both counting from 1.
struct Table {
    const char* outer;
    std::int32_t outer_count;
    const char* inner;
    std::int32_t inner_count;
};
// As read_number, for cell (i, j). Where a mistake is asked again, a line
// typed or pasted with a mistake in it goes whole: the question asks to go
// on from its first cell (or the first the last prompt asked for), so that
// the person types the line again.
std::int32_t read_cell(const Table& table, std::int32_t i, std::int32_t j);

// Writing to standard output. Output is buffered and sent before a read, at
// the pause and at every end of the program; a write that fails ends the
// program with a refusal.
void write_text(std::string_view text);
void write_char(char c);
void write_number(std::int64_t value);

// The closing pause: shows all output, then waits for one key on the
// terminal, unechoed and without Enter, even when standard input is
// redirected, under the paste rule above.
// Returns the key's value as an exit status keeps it, 0 to 255: its byte,
// 27 for Escape alone, 224 for a key that sends an escape sequence, and the
// low 8 bits of a non-ASCII character's code. Returns 0 at once when there
// is no terminal to read a key from or the output is not on it, and when
// the terminal goes away. The terminal is left in the modes the user has.
int pause_for_key();

}  // namespace console
