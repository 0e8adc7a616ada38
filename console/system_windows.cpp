#include <conio.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "system.h"

namespace console::system {
namespace {

unsigned clamp_count(std::size_t size) { return size < INT_MAX ? static_cast<unsigned>(size) : INT_MAX; }

// Whether the last read ended inside a line. A console line longer than the
// read waits in the console's own line buffer for the next one, out of reach
// of FlushConsoleInputBuffer.
bool inside_a_line = false;

// Takes the keys that wait in the console's input buffer, unechoed: a read
// would echo them. True when one of them typed something other than white
// space.
bool take_waiting_keys(HANDLE input) {
    bool words = false;
    INPUT_RECORD records[64];
    DWORD count = 0;
    while (GetNumberOfConsoleInputEvents(input, &count) != 0 && count > 0 &&
           ReadConsoleInputW(input, records, sizeof records / sizeof records[0], &count) != 0)
        for (DWORD k = 0; k < count; ++k) {
            const auto& event = records[k];
            if (event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown != 0) {
                const wchar_t c = event.Event.KeyEvent.uChar.UnicodeChar;
                words = words || (c != 0 && !is_space(static_cast<int>(c)));
            }
        }
    // Should the count and the events part, the handle must not stay
    // signalled with nothing to take.
    FlushConsoleInputBuffer(input);
    return words;
}

}  // namespace

// The runtime's descriptors are in text mode: CR LF in, line ends out, and
// Ctrl+Z ends typed input, as the console's users expect. The console hands
// over whole lines, cut short only by the size of a read, the rest of a
// longer one whole in the next: none is cut.
long read_input(char* buffer, std::size_t size, bool& cut) {
    cut = false;
    // A console read cut off by Ctrl+C returns no bytes, before the Ctrl+C
    // handler ends the program: an interruption, not the end of input.
    SetLastError(ERROR_SUCCESS);
    const long got = _read(0, buffer, clamp_count(size));
    if (got == 0 && GetLastError() == ERROR_OPERATION_ABORTED) {
        errno = EINTR;
        return -1;
    }
    inside_a_line = got > 0 && buffer[got - 1] != '\n';
    return got;
}

long write_to(int fd, const char* buffer, std::size_t size) { return _write(fd, buffer, clamp_count(size)); }

// _isatty is also true for NUL; only a console has a console mode.
bool is_own_terminal(int fd) {
    static constexpr DWORD handles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    DWORD mode = 0;
    return fd >= 0 && fd <= 2 && GetConsoleMode(GetStdHandle(handles[fd]), &mode) != 0;
}

// A process has one console at most.
bool is_terminal(int fd) { return is_own_terminal(fd); }

// The console echoes typing only as a read takes it, after any output.
std::size_t input_waiting() { return 0; }

DroppedInput drop_waiting_input() {
    DroppedInput dropped;
    // The rest of the line showed with it, as it was typed.
    char scrap[4096];
    while (inside_a_line) {
        bool cut = false;
        const long got = read_input(scrap, sizeof scrap, cut);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            dropped.input_ended = true;
            return dropped;
        }
        dropped.took(scrap, got);
    }
    dropped.words = take_waiting_keys(GetStdHandle(STD_INPUT_HANDLE)) || dropped.words;
    return dropped;
}

DroppedInput drop_until_quiet() {
    // Keys wait in the console's input buffer, unechoed, until a read takes
    // them; the handle is signalled while any do.
    DroppedInput dropped;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    while (WaitForSingleObject(input, static_cast<DWORD>(paste_gap_ms)) == WAIT_OBJECT_0) dropped.words = take_waiting_keys(input) || dropped.words;
    return dropped;
}

namespace {

// Ends the line where the console's cursor stands after text once the key
// is taken (the output, or typing the console echoed, ended without a line
// end), so that whatever writes next starts a line of its own. It goes to
// the console itself, never to standard output, which holds the dialogue
// alone.
void end_line_on_the_console() {
    HANDLE console_output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    if (console_output == INVALID_HANDLE_VALUE) return;
    CONSOLE_SCREEN_BUFFER_INFO screen = {};
    if (GetConsoleScreenBufferInfo(console_output, &screen) != 0 && screen.dwCursorPosition.X != 0) {
        DWORD written = 0;
        WriteConsoleA(console_output, "\r\n", 2, &written, nullptr);
    }
    CloseHandle(console_output);
}

// A key pressed, as the pause counts keys: a key going down. Its release is
// none, nor is a modifier going down on its own: Shift goes down before a
// capital letter, and repeats while it is held.
bool is_key(const INPUT_RECORD& record) {
    if (record.EventType != KEY_EVENT || record.Event.KeyEvent.bKeyDown == 0) return false;
    switch (record.Event.KeyEvent.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
        return false;
    default:
        return true;
    }
}

// Waits for a key pressed on its own and returns what _getch makes of it;
// EOF when the console cannot be read.
//
// A key pressed alone is the only key waiting when the pause looks. More
// than one key at once, or more records than a key press brings, is a
// paste: it is dropped, and so is whatever comes until the console has been
// quiet for paste_gap_ms, however little (its last piece may be a lone
// Enter). Only then does a key answer.
int take_lone_key(HANDLE input) {
    constexpr DWORD room = 64;
    INPUT_RECORD records[room];
    bool paste_arriving = false;
    for (;;) {
        const DWORD waited = WaitForSingleObject(input, paste_arriving ? static_cast<DWORD>(paste_gap_ms) : INFINITE);
        if (waited == WAIT_TIMEOUT) {
            paste_arriving = false;
            continue;
        }
        DWORD got = 0;
        if (waited != WAIT_OBJECT_0 || PeekConsoleInputW(input, records, room, &got) == 0) return EOF;
        DWORD keys = 0;
        DWORD first_key = got;
        for (DWORD k = 0; k < got; ++k)
            if (is_key(records[k]) && keys++ == 0) first_key = k;
        if (paste_arriving || keys > 1 || got == room) {
            FlushConsoleInputBuffer(input);
            paste_arriving = true;
            continue;
        }
        // What waits before the key, or in place of one, is no key: it goes,
        // so that _getch reads the key itself.
        if (first_key > 0 && ReadConsoleInputW(input, records, first_key, &got) == 0) return EOF;
        if (keys == 1) return _getch();
        // Should the handle say ready with nothing there, it must not stay
        // so.
        if (got == 0) FlushConsoleInputBuffer(input);
    }
}

}  // namespace

// The console, not the screen model, knows where its cursor stands: it
// echoes typing itself.
int wait_for_key() {
    // _getch reads the console's own input whatever standard input is; with
    // no console to read from there is nobody to press a key.
    HANDLE console_input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console_input == INVALID_HANDLE_VALUE) return 0;
    // For the whole wait, the mode _getch reads in: Ctrl+C is a key, counted
    // as any other, not a signal to the program.
    DWORD user_mode = 0;
    const bool has_mode = GetConsoleMode(console_input, &user_mode) != 0;
    SetConsoleMode(console_input, 0);
    // Keys typed before the output was shown (an Enter too many, the rest of
    // a pasted block) must not answer the pause: it waits for a key pressed
    // once the output is there to be read.
    FlushConsoleInputBuffer(console_input);

    // A key without a character comes as 0 or 224 and then its own code; the
    // first is the key's value. The second is not asked for: it waits in the
    // runtime, not in the console, and 224 is also "à" in many code pages,
    // where a second call would wait for another key.
    // A byte, as msvcrt.dll on Windows gives it; Wine's gives a character
    // above 127 sign-extended (-126 for "é" in code page 437), whose low 8
    // bits are the byte.
    const int key = take_lone_key(console_input);
    // Whatever came after the key, such as a paste begun as it was read, goes
    // with the program: left in the console's input buffer, it would be read
    // by the shell, which runs its lines as commands.
    FlushConsoleInputBuffer(console_input);
    if (has_mode) SetConsoleMode(console_input, user_mode);
    CloseHandle(console_input);
    end_line_on_the_console();
    return key == EOF ? 0 : key;
}

}  // namespace console::system
