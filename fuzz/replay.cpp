// Runs a fuzz target's inputs once each, without libFuzzer: the seed corpus
// and the inputs of faults once found, as a test in every build. Arguments
// are input files or folders of them.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> Inputs;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path Path(argv[i]);
        if (std::filesystem::is_directory(Path)) {
            for (const auto& Entry : std::filesystem::directory_iterator(Path))
                if (Entry.is_regular_file())
                    Inputs.push_back(Entry.path());
        } else {
            Inputs.push_back(Path);
        }
    }
    std::sort(Inputs.begin(), Inputs.end());
    if (Inputs.empty()) {
        std::fprintf(stderr, "no inputs\n");
        return 1;
    }
    for (const std::filesystem::path& Input : Inputs) {
        std::ifstream In(Input, std::ios::binary);
        const std::string Bytes((std::istreambuf_iterator<char>(In)),
                                std::istreambuf_iterator<char>());
        if (!In.eof() && In.fail()) {
            std::fprintf(stderr, "%s: cannot read\n", Input.c_str());
            return 1;
        }
        std::fprintf(stderr, "%s\n", Input.c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size());
    }
    std::printf("%zu inputs\n", Inputs.size());
    return 0;
}
