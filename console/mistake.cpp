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

namespace {

// The mistake said at once, the question only once the paste is over, so
// that the person answers it, not the rest of a paste.
struct Asking {
    const Message& mistake;
    const Subject& what;
    WentWith went;
    bool said = false;
};

void say_the_mistake(void* said, const paste::Dropped& typed_ahead) {
    auto& asking = *static_cast<Asking*>(said);
    screen::after_drop(typed_ahead);
    say(asking.mistake);
    asking.said = true;
}

void ask_the_question(void* said, const paste::Dropped& all) {
    const auto& asking = *static_cast<const Asking*>(said);
    const bool followed = asking.went.what_followed || all.words;
    Message question;
    if (asking.went.whole_line)
        question << (followed ? "the whole line and more were dropped; " : "the whole line was dropped; ");
    else if (followed)
        question << "what followed was dropped; ";
    question << "go on from " << asking.what << ": ";
    write_message(question.text());
}

}  // namespace

// A person who mistypes one number out of hundreds, at the terminal the
// program holds and seeing its messages there, is told and asked for it
// again. Input from a file or a pipe cannot be asked, nor can a person who
// would not see the question (standard error elsewhere): there the mistake
// is refused. The mistake and the question go to standard error, so that
// standard output holds the dialogue as if it had been typed right.
bool asks_again() { return screen::shows(0) && screen::shows(2); }

void ask_again(const Message& mistake, const Subject& what, WentWith went) {
    if (!asks_again()) refuse(mistake);
    // What the program wrote before the mistake shows before it.
    flush_output();
    Asking asking = {mistake, what, went, false};
    if (system::drop_after_mistake({say_the_mistake, ask_the_question, &asking})) return;
    if (!asking.said) refuse(mistake);
    end_refused();
}

}  // namespace console
