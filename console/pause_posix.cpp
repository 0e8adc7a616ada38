// The closing pause on POSIX: the terminal's modes, the signals that must
// put them back, and telling a key pressed alone from a paste.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <iterator>

#include "key_decoder.h"
#include "posix.h"
#include "system.h"

namespace console::system {

namespace {

// The terminal being read. Set before any signal handler that uses it is
// installed.
int terminal = -1;
// The modes to give back: the user's, read from the terminal each time the
// program takes it in the foreground, since the user may change them while
// the program is stopped (`stty -ixon`, then `fg`). Never read from the
// background, where the modes are the shell's: its line editor's own.
termios user_modes;
volatile sig_atomic_t user_modes_known = 0;
// The pause's mode as the terminal holds it, to tell whether anyone has
// changed the terminal since.
termios key_modes;
// Whether the terminal is in the pause's mode now, and so must be put back.
volatile sig_atomic_t in_key_mode = 0;
// Whether the output on the terminal ended without a line end, so that the
// shell's next words (its prompt, "Stopped", "Quit") would follow it on its
// line.
volatile sig_atomic_t line_open = 0;
// Whether a paste is arriving: one came within the last paste_gap. What the
// terminal holds then is the paste's, and is dropped should the program
// stop or end meanwhile, rather than left for the shell to run.
volatile sig_atomic_t paste_arriving = 0;

// Only the foreground job may change the terminal's modes. The handlers block
// SIGTTOU with every other signal, so a change made from the background would
// go through and leave the shell's terminal raw.
bool in_foreground() { return tcgetpgrp(terminal) == getpgrp(); }

bool same_modes(const termios& a, const termios& b) {
    if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag || a.c_lflag != b.c_lflag) return false;
    for (std::size_t k = 0; k < NCCS; ++k)
        if (a.c_cc[k] != b.c_cc[k]) return false;
    return true;
}

// Reads the user's modes and puts the terminal in the pause's mode. `when` is
// TCSAFLUSH as the wait begins, so that only a key pressed after the output
// is shown answers it, and TCSANOW when the wait goes on after a stop, when
// nothing typed is stale. Returns false when the terminal refused the mode.
// From the background it leaves the terminal alone, and the read that follows
// stops the program until it is brought back. Found there after a stop it
// could not see coming (SIGSTOP), the program no longer owns the modes the
// terminal has: they are the shell's, not its own to put back.
bool enter_key_mode(int when) {
    if (!in_foreground()) {
        in_key_mode = 0;
        return true;
    }
    termios now = {};
    if (tcgetattr(terminal, &now) != 0) return false;
    // Still in the pause's own mode after a stop the program could not see
    // coming (SIGSTOP), or after a SIGCONT with no stop at all: nobody has
    // touched the terminal, and the copy from before is the user's.
    if (user_modes_known == 0 || !same_modes(now, key_modes)) {
        user_modes = now;
        user_modes_known = 1;
    }
    termios raw = user_modes;
    // A key is answered at once and is not shown: it dismisses the output, it
    // is not part of it.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // Ctrl+V and Ctrl+O are keys like any other, not line-editing commands.
    raw.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);
    // Enter arrives as 13 and Ctrl+S, Ctrl+Q as keys, untranslated and all
    // eight bits kept, as the console reports them.
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    // ISIG stays set: Ctrl+C, Ctrl+\ and Ctrl+Z keep their meaning.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(terminal, when, &raw) != 0) return false;
    // The terminal may keep some of its own modes, and it is those that tell
    // later whether it is still in the pause's mode.
    if (tcgetattr(terminal, &key_modes) != 0) key_modes = raw;
    in_key_mode = 1;
    return true;
}

// Puts the user's modes back, dropping with them what a paste still arriving
// has brought.
void give_back_modes() {
    if (in_key_mode != 0 && in_foreground()) tcsetattr(terminal, paste_arriving != 0 ? TCSAFLUSH : TCSANOW, &user_modes);
    in_key_mode = 0;
}

// Ends the output's line on the terminal, not on standard output, whose bytes
// are the dialogue's alone.
void end_open_line() {
    if (line_open == 0 || !in_foreground()) return;
    (void)write(terminal, "\n", 1);
    line_open = 0;
}

// The program may be in the foreground again: after a stop, or when `fg`
// brings back a wait that began in the background or that `bg` left there.
void resume_wait() {
    // The program had given the terminal away, and the shell has written
    // after its output since ("Stopped", the command brought back).
    if (in_key_mode == 0 && in_foreground()) line_open = 0;
    enter_key_mode(TCSANOW);
}

void hold_every_signal() {
    sigset_t every_signal;
    sigfillset(&every_signal);
    sigprocmask(SIG_BLOCK, &every_signal, nullptr);
}

void set_default_and_raise(int signal_number) {
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    sigaction(signal_number, &default_action, nullptr);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    // Returns only once the process is continued, after a stop.
    (void)raise(signal_number);
    // Continued: a second Ctrl+Z waits until the handler is back in place
    // and the terminal taken back, and then gives it back again; let through
    // in between, it would stop the program with the terminal raw.
    hold_every_signal();
}

bool install(int signal_number, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(signal_number, &action, nullptr) == 0;
}

// The terminal goes back, then the program ends by the same signal, as its
// sender expects. The shell says which signal ended it ("Quit",
// "Terminated") straight after the output, so the line is ended first, as
// before a stop; after Ctrl+C the shells end the line themselves (where the
// terminal would have echoed ^C), and after SIGPIPE they say nothing: one
// more line end there would leave an empty line.
extern "C" void on_ending_signal(int signal_number) {
    give_back_modes();
    if (signal_number != SIGINT && signal_number != SIGPIPE) end_open_line();
    set_default_and_raise(signal_number);
}

// Ctrl+Z: the terminal goes back while the program is stopped.
extern "C" void on_stop_signal(int signal_number) {
    const int saved_errno = errno;
    give_back_modes();
    end_open_line();
    set_default_and_raise(signal_number);
    // Here once continued, or at once when the system would not stop the
    // program (nobody could continue it: no shell started it): either way the
    // wait goes on, in raw mode.
    install(signal_number, on_stop_signal);
    resume_wait();
    errno = saved_errno;
}

// Also after a stop that could not be caught (SIGSTOP), during which the
// shell may have reset the terminal.
extern "C" void on_continue_signal(int /*signal_number*/) {
    const int saved_errno = errno;
    resume_wait();
    errno = saved_errno;
}

// Every signal whose default action ends the process and that can be caught,
// each under one name only; the real-time ones are added where the system
// has them. Left out: those whose default stops the process (SIGTSTP is
// handled below; SIGTTIN and SIGTTOU are what stops a wait in the
// background) or does nothing (SIGCHLD, SIGURG, SIGWINCH, the BSDs' SIGIO
// and SIGINFO).
constexpr int ending_signals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,
    SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGPOLL
    SIGPOLL,  // SIGIO is another name for it on Linux
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};

// Room for the real-time signals: 31 on Linux, fewer elsewhere.
constexpr std::size_t real_time_room = 64;

// A signal the pause handles, and the action it found, to put back after.
struct CaughtSignal {
    int signal_number;
    struct sigaction found;
};
CaughtSignal caught_signals[std::size(ending_signals) + 2 + real_time_room];
std::size_t caught_count = 0;

void catch_signal(int signal_number, void (*handler)(int)) {
    struct sigaction found = {};
    // A real-time signal that an emulator keeps for itself is not one here.
    if (sigaction(signal_number, nullptr, &found) != 0) return;
    // A signal ignored when the program started (as under nohup) stays
    // ignored.
    if ((found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_IGN) return;
    if (caught_count == std::size(caught_signals) || !install(signal_number, handler)) return;
    caught_signals[caught_count++] = {signal_number, found};
}

void catch_signals() {
    for (const int signal_number : ending_signals) catch_signal(signal_number, on_ending_signal);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    // They too end the process by default, and any program may send one.
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        catch_signal(signal_number, on_ending_signal);
#endif
    catch_signal(SIGTSTP, on_stop_signal);
    catch_signal(SIGCONT, on_continue_signal);
}

void restore_signal_actions() {
    while (caught_count > 0) {
        const CaughtSignal& caught = caught_signals[--caught_count];
        sigaction(caught.signal_number, &caught.found, nullptr);
    }
}

// Long enough for the rest of a key's bytes to follow its first, even over a
// remote link; short enough that Escape alone still answers at once.
constexpr long long rest_of_key_ms = 100;

// How soon the rest of what was typed ahead of the pause arrives once the
// pause has dropped the first of it. A terminal takes in only so much unread
// input (Linux: 4095 bytes) and holds back what comes beyond that, from a
// paste arriving, until there is room; dropping the input makes room, and
// the rest follows at once, well within this. A person does not answer
// output this soon after it shows.
constexpr long held_back_rest_ms = 100;

// Reads what has arrived on the terminal. A limit of `forever` waits in a
// blocking read, which stops a program in the background until `fg`; one in
// milliseconds waits that long for a first byte. Returns the count read, 0 when
// nothing came in time, -1 when the terminal has gone away (end of file or
// an error: it hung up).
long read_arrived(long long limit_ms, unsigned char* buffer, std::size_t size) {
    for (;;) {
        if (limit_ms != forever) {
            const int ready = wait_until_ready(terminal, false, limit_ms);
            if (ready == 0) return 0;
            if (ready < 0) return -1;
        }
        const long got = read(terminal, buffer, size);
        if (got > 0) return got;
        if (got < 0 && errno == EINTR) continue;
        return -1;
    }
}

enum class KeyCame { alone, with_more, terminal_gone };

// Takes one key into `key`, from the `got` bytes read into `bytes` and, while
// it is unfinished, from those that follow, each within rest_of_key_ms. It came
// alone when nothing came with its bytes and nothing more is there once it is
// whole.
KeyCame take_key(keys::KeyDecoder& key, unsigned char* bytes, std::size_t size, long got) {
    long at = 0;
    for (;;) {
        while (at < got && !key.whole()) key.take_byte(bytes[at++]);
        if (key.whole()) break;
        got = read_arrived(rest_of_key_ms, bytes, size);
        if (got < 0) return KeyCame::terminal_gone;
        at = 0;
        if (got == 0) key.take_byte(keys::no_byte);
    }
    return at == got && wait_until_ready(terminal, false, 0) == 0 ? KeyCame::alone : KeyCame::with_more;
}

// Waits for a key pressed on its own, and returns its value; 0 when the
// terminal goes away. `typed_ahead`: the terminal held unread input as the
// pause began, which it dropped.
//
// What reaches the terminal at once is what one key press or one piece of
// a paste sent: a terminal writes each in one go, so that a read after its
// first byte finds the rest already there. One key's bytes and nothing more
// is a key pressed; more than one key's bytes at once is a paste, and it is
// dropped, as is whatever else comes within paste_gap of a piece of it,
// however little (a paste's last piece may be a single Enter). What arrives
// within held_back_rest of a start with input typed ahead is the rest of
// that input, which the terminal had held back, however little: a piece of
// a paste too. A key pressed alone costs no wait of its own: only the bytes
// that are already there when it is whole are looked at, and only an
// unfinished key waits, for its next byte, as it always has.
int wait_for_lone_key(bool typed_ahead) {
    unsigned char bytes[512];
    const long long began_ms = monotonic_ms();
    // paste_arriving, when set, lasts until then. The caller has set it for
    // a start with input typed ahead.
    long long paste_ends_ms = began_ms + held_back_rest_ms;
    for (;;) {
        long long limit_ms = forever;
        if (paste_arriving != 0) {
            limit_ms = paste_ends_ms - monotonic_ms();
            if (limit_ms <= 0) {
                limit_ms = forever;
                paste_arriving = 0;
            }
        }
        const long got = read_arrived(limit_ms, bytes, sizeof bytes);
        if (got < 0) return 0;
        if (got == 0) continue;  // the paste is over: a key may come

        // A read may end after the paste is over, and bring a key pressed
        // then: after a stop that outlasted the paste, the wait may say
        // ready and the read wait for a key.
        const long long read_ms = monotonic_ms();
        const bool within_paste = paste_arriving != 0 && read_ms < paste_ends_ms;
        const bool rest_held_back = typed_ahead && read_ms < began_ms + held_back_rest_ms;
        keys::KeyDecoder key;
        const KeyCame came = take_key(key, bytes, sizeof bytes, got);
        if (came == KeyCame::terminal_gone) return 0;
        const bool alone = came == KeyCame::alone && !rest_held_back;
        if (alone && !within_paste) return key.value();
        if (!alone) {
            paste_arriving = 1;
            paste_ends_ms = monotonic_ms() + paste_gap_ms;
        }
    }
}

}  // namespace

int wait_for_key(bool output_line_open) {
    terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return 0;
    line_open = output_line_open ? 1 : 0;

    bool ready = false;
    bool typed_ahead = false;
    {
        const SignalsHeld held;
        catch_signals();
        // Input the terminal holds unread, which the pause's mode drops;
        // looked at in the foreground only, where the drop happens. Linux
        // counts only whole lines while the terminal reads line by line, and
        // holds input back only once it is full, which then takes a line.
        int unread = 0;
        typed_ahead = in_foreground() && ioctl(terminal, FIONREAD, &unread) == 0 && unread > 0;
        // What the terminal still holds back of it is dropped too, should
        // the program end before it has come.
        paste_arriving = typed_ahead ? 1 : 0;
        // A terminal that cannot be made raw would wait for Enter and echo
        // what is typed: there is no terminal to read one key from.
        ready = enter_key_mode(TCSAFLUSH);
    }

    const int key = ready ? wait_for_lone_key(typed_ahead) : 0;

    {
        const SignalsHeld held;
        give_back_modes();
        // The shell's prompt starts a line of its own.
        end_open_line();
        restore_signal_actions();
    }
    close(terminal);
    return key;
}

}  // namespace console::system
