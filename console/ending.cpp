// Every end of the program: the closing pause, a refusal, an option
// answered, and a return from main, which all send the output first.
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "screen.h"
#include "system.h"

namespace console {
namespace {

// The pause keeps the output in view: output that goes elsewhere than the
// program's own terminal (a file, a pager, another program) has nothing to
// keep there, and a pager would be fighting the pause for the keys.
int closing_pause() { return screen::shows(1) ? system::wait_for_key() : 0; }

void say_cannot_write(int error) { say(Message() << "cannot write standard output: " << std::strerror(error)); }

// Whatever ends the program, a return from main included, the output goes
// first; at that point a failed write can only be said and the status set.
void send_output_at_exit() {
    if (const int error = send_output(); error != 0) {
        say_cannot_write(error);
        std::_Exit(1);
    }
}
const int sent_at_exit = std::atexit(send_output_at_exit);

}  // namespace

void flush_output() {
    if (const int error = send_output(); error != 0) {
        say_cannot_write(error);
        end_refused();
    }
}

void refuse(const Message& message) {
    // The dialogue so far goes first so that the refusal reads after it.
    if (const int error = send_output(); error != 0) say_cannot_write(error);
    say(message);
    end_refused();
}

void end_refused() {
    // The refusal stays in view.
    closing_pause();
    std::exit(1);
}

void end_answered() {
    flush_output();
    std::exit(0);
}

int pause_for_key() {
    flush_output();
    // An exit status keeps 8 bits, on every system alike.
    return closing_pause() & 0xff;
}

}  // namespace console
