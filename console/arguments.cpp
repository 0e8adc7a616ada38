// The command line: the options every program answers, and the arguments
// it does not read.
#include <cstdlib>
#include <initializer_list>

#include "internal.h"

namespace console {

namespace {

// The options as users of each system ask for help, and where they read more.
#ifdef _WIN32
constexpr std::string_view help_options[] = {"--help", "-h", "/?"};
constexpr char options[] = "  -h, --help     write this text and end\n  /?             the same\n";
constexpr std::string_view more[] = {"README.md, beside ", ".exe, tells more.\n"};
#else
constexpr std::string_view help_options[] = {"--help", "-h"};
constexpr char options[] = "  -h, --help     write this text and end\n";
constexpr std::string_view more[] = {"The manual page tells more: man ", "\n"};
#endif

// An option is answered, not a dialogue held: once the answer is shown the
// program ends, with no pause. A failed write is refused as any other.
[[noreturn]] void answer(std::initializer_list<std::string_view> parts) {
    for (const std::string_view part : parts) write_text(part);
    flush_output();
    std::exit(0);
}

}  // namespace

void take_arguments(int argc, const char* const argv[], std::string_view usage) {
    // The first option a user gave is the one answered.
    for (int k = 1; k < argc; ++k) {
        const std::string_view argument = argv[k];
        for (const std::string_view help : help_options)
            if (argument == help)
                answer({"Usage: ", program_name, " [--help | --version]\n\n", usage, "\nOptions:\n", options,
                        "      --version  write the version and the licence and end\n\n", more[0], program_name, more[1]});
        if (argument == "--version")
            answer({program_name, " (" PACKAGE_NAME ") " PACKAGE_VERSION "\n",
                    "Copyright (c) 2026 the consoletrio authors\n"
                    "MIT licence: there is no warranty, to the extent permitted by law.\n"});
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
