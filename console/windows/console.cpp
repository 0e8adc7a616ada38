// The Windows console: standard input and output in text mode, and the
// drop after a mistake and the closing pause on the console's input buffer.
#include <conio.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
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

// The keys that wait in the console's input buffer, taken unechoed (a read
// would echo them): how many, whether one typed something other than white
// space, and the last of them.
struct Keys {
    std::size_t count = 0;
    bool words = false;
    INPUT_RECORD last = {};
};

Keys take_waiting_keys(HANDLE input) {
    Keys keys;
    INPUT_RECORD records[64];
    DWORD count = 0;
    while (GetNumberOfConsoleInputEvents(input, &count) != 0 && count > 0 &&
           ReadConsoleInputW(input, records, sizeof records / sizeof records[0], &count) != 0)
        for (DWORD k = 0; k < count; ++k)
            if (is_key(records[k])) {
                const wchar_t c = records[k].Event.KeyEvent.uChar.UnicodeChar;
                keys.words = keys.words || (c != 0 && !is_space(static_cast<int>(c)));
                keys.last = records[k];
                ++keys.count;
            }
    // Should the count and the events part, the handle must not stay
    // signalled with nothing to take.
    FlushConsoleInputBuffer(input);
    return keys;
}

long long monotonic_ms() { return static_cast<long long>(GetTickCount64()); }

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

// _isatty is also true for NUL; only a console has a console mode. A
// process has one console at most.
bool is_terminal(int fd) {
    static constexpr DWORD handles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    DWORD mode = 0;
    return fd >= 0 && fd <= 2 && GetConsoleMode(GetStdHandle(handles[fd]), &mode) != 0;
}

bool on_held_terminal(int fd) { return is_terminal(fd); }

// The console echoes typing only as a read takes it, after any output.
std::size_t input_waiting() { return 0; }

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

// The rest of a line the dialogue was reading, which showed as it was
// typed; false when the console cannot be read.
bool take_rest_of_line(paste::Dropped& typed_ahead) {
    unsigned char scrap[4096];
    while (inside_a_line) {
        bool cut = false;
        const long got = read_input(static_cast<char*>(static_cast<void*>(scrap)), sizeof scrap, cut);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        typed_ahead.took(scrap, static_cast<std::size_t>(got));
    }
    return true;
}

// A key without a character comes as 0 or 224 and then its own code; the
// first is the key's value. The second is not asked for: it waits in the
// runtime, not in the console, and 224 is also "a" with a grave accent in
// many code pages, where a second call would wait for another key. A byte,
// as msvcrt.dll on Windows gives it; Wine's gives a character above 127
// sign-extended (-126 for "e" acute in code page 437), whose low 8 bits are
// the byte.
int key_value(HANDLE input, const INPUT_RECORD& lone_key) {
    DWORD written = 0;
    if (WriteConsoleInputW(input, &lone_key, 1, &written) == 0 || written != 1) return EOF;
    return _getch();
}

// The one loop, for the pause and the drop alike, on the console's input
// buffer: every key is taken as it comes, and a lone key answers the pause
// by being handed back for _getch to read. Returns the key's value, 0 for
// the drop, or EOF when the console cannot be read.
int hold(HANDLE input, paste::Purpose purpose, const DropScript* script) {
    paste::PasteRule rule(purpose, monotonic_ms());
    paste::Dropped typed_ahead;
    if (script != nullptr && !take_rest_of_line(typed_ahead)) return EOF;
    const Keys waiting = take_waiting_keys(input);
    if (waiting.count > 0) rule.found_waiting(monotonic_ms(), waiting.count, waiting.words);
    if (script != nullptr) script->say_mistake(script->said, typed_ahead);
    INPUT_RECORD lone_key = {};
    for (;;) {
        const long long now_ms = monotonic_ms();
        const paste::Decision decision = rule.next(now_ms);
        if (decision.kind == paste::Decision::Kind::drop_over) {
            if (script != nullptr) script->ask(script->said, rule.dropped());
            return 0;
        }
        if (decision.kind == paste::Decision::Kind::answer) return key_value(input, lone_key);
        const long long left_ms = std::max(decision.at - now_ms, 0LL);
        const DWORD limit_ms = decision.at == paste::no_deadline ? INFINITE : static_cast<DWORD>(left_ms);
        const DWORD waited = WaitForSingleObject(input, limit_ms);
        if (waited == WAIT_TIMEOUT) continue;
        if (waited != WAIT_OBJECT_0) return EOF;
        const Keys came = take_waiting_keys(input);
        if (came.count == 1) lone_key = came.last;
        rule.keys(monotonic_ms(), came.count, came.words);
    }
}

}  // namespace

bool drop_after_mistake(const DropScript& script) {
    return hold(GetStdHandle(STD_INPUT_HANDLE), paste::Purpose::drop, &script) != EOF;
}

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
    const int key = hold(console_input, paste::Purpose::key, nullptr);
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
