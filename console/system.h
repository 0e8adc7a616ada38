// The few calls that differ between POSIX and Windows, behind one interface.
// The rest of console/ is built on top of these.
#pragma once

#include <cstddef>

namespace console::system {

// White space, as the programs read it: what separates numbers.
constexpr bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// How long the terminal (on Windows, the console) must have been quiet before
// a paste counts as over. A terminal emulator, tmux or a remote link passes a
// paste on in pieces of some 4 KB, tens of milliseconds apart, up to some
// hundreds over a slow or busy link; a person who has read a message takes
// longer than a second to type on.
constexpr long long paste_gap_ms = 1000;

// read(2)/write(2) on POSIX; the runtime's text-mode _read/_write on Windows,
// which turn CR LF into line ends and back. Return the count moved, 0 at end
// of input, or -1 with errno set. read_input says in `cut` whether the block
// is a line as long as the terminal keeps (line_kept below) and the line end
// the terminal put after it: the line may have lost its rest there. A
// descriptor left non-blocking by another program is waited on until it is
// ready, never made blocking: its mode belongs to every program sharing it.
long read_input(char* buffer, std::size_t size, bool& cut);
long write_to(int fd, const char* buffer, std::size_t size);

// True when what goes through `fd` shows on the program's own terminal (on
// Windows, its console): for standard input, the typing that the terminal
// echoes as it reads it.
bool is_own_terminal(int fd);
// True when `fd` is a terminal, the program's own or not: a person types.
bool is_terminal(int fd);

// How many bytes of standard input can be read at once (whole lines, from
// a terminal in line mode): typed, and echoed, before now.
std::size_t input_waiting();
// A terminal echoes typing as it arrives, before any read; the Windows
// console echoes it only as a read takes it.
#if defined(_WIN32)
constexpr bool echoes_on_arrival = false;
#else
constexpr bool echoes_on_arrival = true;
#endif

// The most of one typed line that a terminal in line mode keeps, its line
// end not counted: Linux drops the rest of a longer line without a word,
// and a read hands over the bytes kept and a line end. 0 where no such
// limit is known (a Windows console hands a long line over in pieces).
#if defined(__linux__)
constexpr std::size_t line_kept = 4095;
#else
constexpr std::size_t line_kept = 0;
#endif

// What a drop of the input typed or pasted ahead found.
struct DroppedInput {
    // A hang-up, or no terminal to drop from: nobody is left to answer.
    bool input_ended = false;
    // Something other than white space went.
    bool words = false;
    // How many bytes went, and whether the last of them ended a line. A
    // Ctrl+D typed in line mode comes as a NUL once the mode is off: it was
    // neither echoed nor counted as waiting.
    std::size_t count = 0;
    bool ends_line = false;

    void took(const char* bytes, long got) {
        for (long k = 0; k < got; ++k) {
            words = words || !is_space(static_cast<unsigned char>(bytes[k]));
            count += bytes[k] != '\0' ? 1 : 0;
        }
        ends_line = bytes[got - 1] == '\n';
    }
};
// After a mistake, on standard input's terminal: drop_waiting_input drops,
// at once, what was typed or pasted ahead, a line not yet ended included,
// and holds the terminal; drop_until_quiet then drops what comes, unechoed,
// until the paste is over (quiet for paste_gap_ms), and gives the terminal
// back. In the background neither touches the terminal: each waits to be
// brought back.
DroppedInput drop_waiting_input();
DroppedInput drop_until_quiet();

// Waits for one key on the terminal (on Windows, the console), where
// standard output shows, and returns its value as console::pause_for_key
// tells it, before the exit status keeps its low 8 bits. Where the output
// there ended in mid-line, the line is ended so that the shell's prompt
// starts one of its own.
int wait_for_key();

}  // namespace console::system
