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
Message& operator<<(Message& message, const Found& found) {
    static const char hex[] = "0123456789abcdef";
    message << '"';
    for (std::size_t k = 0; k < found.length; ++k) {
        const auto byte = static_cast<unsigned char>(found.text[k]);
        if (byte == '"' || byte == '\\')
            message << '\\' << static_cast<char>(byte);
        else if (byte >= 0x20 && byte < 0x7f)
            message << static_cast<char>(byte);
        else
            message << "\\x" << hex[byte >> 4] << hex[byte & 0xf];
    }
    if (found.cut) message << "...";
    return message << '"';
}

void refuse(const Message& message) {
    // The dialogue so far goes first so that the refusal reads after it. If
    // standard output is what failed, the refusal already says so.
    send_output();
    Message line = message;
    line << '\n';
    write_message(line.text());
    // The message ends its line where standard error shows on the terminal;
    // elsewhere (2>/dev/null) the output may still end mid-line.
    system::wait_for_key(screen_ends_mid_line());
    std::exit(1);
}

// A person at a terminal who mistypes one number out of hundreds is told and
// asked for it again; input from a file or a pipe cannot be asked, and
// neither can a person who would not see the question (standard error
// elsewhere) or whose typing is not the program's to drop (a terminal not
// its own), so there the mistake is refused. The mistake and the question go
// to standard error, so that standard output holds the dialogue as if it had
// been typed right. What was typed or pasted after the mistake goes, the
// rest of a paste still arriving too: read on, it would land in the wrong
// numbers without a word.
void ask_again(const Message& mistake, const Subject& what) {
    if (!system::shows_on_terminal(0) || !system::shows_on_terminal(2)) refuse(mistake);
    // What the program wrote before the mistake shows before it.
    flush_output();
    const system::Dropped dropped = system::drop_typed_ahead();
    if (dropped == system::Dropped::end_of_input) refuse(mistake);
    if (dropped == system::Dropped::echoed) typing_shown(false);
    Message question = mistake;
    question << '\n' << program_name << ": what followed was dropped; go on from " << what << ": ";
    write_message(question.text());
}

}  // namespace console
