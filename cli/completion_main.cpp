// Writes kvirlan-arena's bash completion into the file given, when the tool
// is built (cli/completion.h).
#include <cstdio>
#include <string>

#include "arena/files.h"
#include "cli/completion.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    if (const auto Failure = kvirlan::WriteWholeFile(argv[1], kvirlan::BashCompletion())) {
        std::fprintf(stderr, "%s: %s\n", argv[1], Failure->c_str());
        return 1;
    }
    return 0;
}
