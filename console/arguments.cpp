// The command line: the options every program answers, and the arguments
// it does not read.
#include <initializer_list>
#include <iterator>

#include "internal.h"

namespace console {

namespace {

// The options as users of each system ask for help, and where they read
// more: the parts of that sentence, with the program's name between each two.
#ifdef _WIN32
constexpr std::string_view help_options[] = {"--help", "-h", "/?"};
constexpr char options[] = "  -h, --help     write this text and end\n  /?             the same\n";
constexpr std::string_view more[] = {"README.md, beside ", ".exe, tells more.\n"};
#else
constexpr std::string_view help_options[] = {"--help", "-h"};
constexpr char options[] = "  -h, --help     write this text and end\n";
// `man <program>` finds the page only once it is installed; until then it
// is in the build folder.
constexpr std::string_view more[] = {"The manual page tells more: man ", " once installed, or before\nthat man ./man/",
                                     ".1 in the build folder.\n"};
#endif

void write_parts(std::initializer_list<std::string_view> parts) {
    for (const std::string_view part : parts) write_text(part);
}

}  // namespace

void take_arguments(int argc, const char* const argv[], std::string_view usage) {
    // The first option a user gave is the one answered.
    for (int k = 1; k < argc; ++k) {
        const std::string_view argument = argv[k];
        for (const std::string_view help : help_options)
            if (argument == help) {
                // USAGE_OPTIONS, set in CMakeLists.txt, is the manual pages' too.
                write_parts({"Usage: ", program_name, " ", USAGE_OPTIONS, "\n\n", usage, "\nOptions:\n", options,
                           "      --version  write the version and the licence and end\n\n", more[0]});
                for (std::size_t part = 1; part < std::size(more); ++part) write_parts({program_name, more[part]});
                end_answered();
            }
        if (argument == "--version") {
            write_parts({program_name, " (" PACKAGE_NAME ") " PACKAGE_VERSION "\n",
                       "Copyright (c) 2026 the consoletrio authors\n"
                       "MIT licence: there is no warranty, to the extent permitted by law.\n"});
            end_answered();
        }
    }
    if (argc <= 1) return;
    Message notice;
    notice << "takes no arguments; ignoring ";
    // Each argument quoted on its own, as a refusal shows what it found
    // (arguments can hold any bytes), as many as leave room for the end of
    // the line; the rest are counted.
    const std::string_view ending[] = {" (see ", program_name, " --help)\n"};
    const std::size_t kept = ending[0].size() + ending[1].size() + ending[2].size() + sizeof ", and 2147483647 more";
    int k = 1;
    for (; k < argc && notice.space_left() >= most_shown + 2 + kept; ++k) {
        Quote ignored;
        ignored.add(argv[k]);
        notice << (k > 1 ? ", " : "") << ignored;
    }
    if (k < argc) notice << ", and " << std::int64_t{argc - k} << " more";
    for (const std::string_view part : ending) notice << part;
    write_message(notice.text());
}

}  // namespace console
