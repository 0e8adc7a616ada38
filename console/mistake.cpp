// Saying what cannot be used: refused where nobody can answer, asked again
// where a person types at the terminal and sees the question.
#include <cstdlib>

#include "internal.h"
#include "system.h"

namespace console {

Message& operator<<(Message& message, const Subject& what) {
    message << what.outer;
    if (what.inner != nullptr) message << ' ' << std::int64_t{what.i} << ", " << what.inner << ' ' << std::int64_t{what.j};
    return message;
}

// Controls and anything outside ASCII are spelled as \xNN.
Message& operator<<(Message& message, const Quote& quote) {
    static const char hex[] = "0123456789abcdef";
    message << '"';
    for (std::size_t k = 0; k < quote.length; ++k) {
        const auto byte = static_cast<unsigned char>(quote.text[k]);
        if (byte == '"' || byte == '\\')
            message << '\\' << static_cast<char>(byte);
        else if (byte >= 0x20 && byte < 0x7f)
            message << static_cast<char>(byte);
        else
            message << "\\x" << hex[byte >> 4] << hex[byte & 0xf];
    }
    if (quote.cut) message << "...";
    return message << '"';
}

namespace {

// The closing pause, so that the refusal said stays in view, and status 1.
[[noreturn]] void end_refused() {
    closing_pause();
    std::exit(1);
}

void say(const Message& message) {
    Message line = message;
    line << '\n';
    write_message(line.text());
}

}  // namespace

void refuse(const Message& message) {
    // The dialogue so far goes first so that the refusal reads after it. If
    // standard output is what failed, the refusal already says so.
    send_output();
    say(message);
    end_refused();
}

// A person at a terminal who mistypes one number out of hundreds is told and
// asked for it again; input from a file or a pipe cannot be asked, and
// neither can a person who would not see the question (standard error
// elsewhere) or whose typing is not the program's to drop (a terminal not
// its own), so there the mistake is refused.
bool mistakes_are_asked_again() { return on_own_terminal(0) && on_own_terminal(2); }

// The mistake and the question go to standard error, so that standard
// output holds the dialogue as if it had been typed right. What was typed
// or pasted after the mistake goes, the rest of a paste still arriving too:
// read on, it would land in the wrong numbers without a word. The mistake
// is said at once; the question only once the terminal has been quiet, so
// that the person answers it, not the rest of a paste.
void ask_again(const Message& mistake, const Subject& what, bool words_dropped) {
    if (!mistakes_are_asked_again()) refuse(mistake);
    // Asked before the output goes, which would show after that typing.
    const bool echo_last = waiting_typing_echoed_last();
    // What the program wrote before the mistake shows before it.
    flush_output();
    const system::DroppedInput waiting = system::drop_waiting_input();
    // What waited was echoed after the output where the typing read last
    // was. So was some of it where more was read since the output than
    // waited then, as of a paste arriving as the program reads: where its
    // echo stops is not known, and the mistake starts a line of its own.
    const bool paste_outran = typing_outran_output(waiting.count);
    if (waiting.count > 0 && (echo_last || paste_outran)) typing_echoed(waiting.ends_line && !paste_outran);
    if (waiting.input_ended) refuse(mistake);
    say(mistake);

    const system::DroppedInput later = system::drop_until_quiet();
    if (later.input_ended) end_refused();
    Message question;
    if (words_dropped || waiting.words || later.words) question << "what followed was dropped; ";
    question << "go on from " << what << ": ";
    write_message(question.text());
}

}  // namespace console
