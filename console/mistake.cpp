// Saying what cannot be used: refused where nobody can answer, asked again
// where a person types at the terminal and sees the question.
#include "internal.h"
#include "screen.h"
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

// A person at the program's own terminal who mistypes one number out of
// hundreds is told and asked for it again. Input from a file or a pipe
// cannot be asked; nor can a person who would not see the question
// (standard error elsewhere), or whose typing is not the program's to drop
// (a terminal not its own): there the mistake is refused.
//
// The mistake and the question go to standard error, so that standard
// output holds the dialogue as if it had been typed right. What was typed
// or pasted after the mistake goes, the rest of a paste still arriving too:
// read on, it would land in the wrong numbers without a word. The mistake
// is said at once; the question only once the terminal has been quiet, so
// that the person answers it, not the rest of a paste.
void ask_again(const Message& mistake, const Subject& what, bool words_dropped) {
    if (!screen::shows(0) || !screen::shows(2)) refuse(mistake);
    // What the program wrote before the mistake shows before it.
    flush_output();
    const system::DroppedInput typed_ahead = system::drop_waiting_input();
    screen::after_drop(typed_ahead);
    if (typed_ahead.input_ended) refuse(mistake);
    say(mistake);

    const system::DroppedInput later = system::drop_until_quiet();
    if (later.input_ended) end_refused();
    Message question;
    if (words_dropped || typed_ahead.words || later.words) question << "what followed was dropped; ";
    question << "go on from " << what << ": ";
    write_message(question.text());
}

}  // namespace console
