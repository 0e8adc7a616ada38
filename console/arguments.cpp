// The command line: the options every program answers, and the arguments
// it does not read.
#include <cstdlib>

#include "internal.h"

namespace console {

namespace {

bool asks_for_help(std::string_view argument) {
#ifdef _WIN32
    // As console programs are asked on Windows.
    if (argument == "/?") return true;
#endif
    return argument == "--help" || argument == "-h";
}

// An option is answered, not a dialogue held: once the answer is shown the
// program ends, with no pause. A failed write is refused as any other.
[[noreturn]] void end_after_answer() {
    flush_output();
    std::exit(0);
}

}  // namespace

void take_arguments(int argc, const char* const argv[], std::string_view usage) {
    // The first option a user gave is the one answered.
    for (int k = 1; k < argc; ++k) {
        const std::string_view argument = argv[k];
        if (asks_for_help(argument)) {
            write_text("Usage: ");
            write_text(program_name);
            write_text(" [--help | --version]\n\n");
            write_text(usage);
            write_text("\nOptions:\n  -h, --help     write this text and end\n");
#ifdef _WIN32
            write_text("  /?             the same\n");
#endif
            write_text("      --version  write the version and the licence and end\n\n");
#ifdef _WIN32
            write_text("README.md, beside the program, tells more.\n");
#else
            write_text("The manual page tells more: man ");
            write_text(program_name);
            write_char('\n');
#endif
            end_after_answer();
        }
        if (argument == "--version") {
            write_text(program_name);
            write_text(" (" PACKAGE_NAME ") " PACKAGE_VERSION "\n"
                       "Copyright (c) 2026 the consoletrio authors\n"
                       "MIT licence: there is no warranty, to the extent permitted by law.\n");
            end_after_answer();
        }
    }
    if (argc <= 1) return;
    // Shown as a refusal shows what it found: arguments can hold any bytes.
    Found ignored;
    for (int k = 1; k < argc; ++k) {
        if (k > 1) ignored.add(' ');
        const std::string_view argument = argv[k];
        ignored.add(argument.data(), argument.size());
    }
    Message notice;
    notice << "takes no arguments; ignoring " << ignored << " (see " << program_name << " --help)\n";
    write_message(notice.text());
}

}  // namespace console
