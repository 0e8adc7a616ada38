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
class AskAgain final : public system::DropScript {
public:
    AskAgain(const Message& mistake, const Subject& what, WentWith went)
        : mistake_(mistake), what_(what), went_(went) {}

    void say_mistake(const paste::Dropped& typed_ahead) override {
        screen::after_drop(typed_ahead);
        say(mistake_);
        said_ = true;
    }
    void ask(const paste::Dropped& all) override {
        const bool followed = went_.what_followed || all.words;
        Message question;
        if (went_.whole_line)
            question << (followed ? "the whole line and what followed were dropped; " : "the whole line was dropped; ");
        else if (followed)
            question << "what followed was dropped; ";
        question << "go on from " << what_ << ": ";
        write_message(question.text());
    }
    [[nodiscard]] bool said() const { return said_; }

private:
    const Message& mistake_;
    const Subject& what_;
    WentWith went_;
    bool said_ = false;
};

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
    AskAgain asking(mistake, what, went);
    if (system::drop_after_mistake(asking)) return;
    if (!asking.said()) refuse(mistake);
    end_refused();
}

}  // namespace console
