#include "arena/cpus.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace kvirlan {

namespace {

// A small file of the system's (cpu.max, /proc/self/cgroup), whole; none
// when it cannot be read.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In)
        return std::nullopt;
    std::string Text;
    char Piece[4096];
    while (In.read(Piece, sizeof Piece) || In.gcount() > 0) {
        Text.append(Piece, static_cast<std::size_t>(In.gcount()));
        if (Text.size() > (1u << 20))
            return std::nullopt;
    }
    return Text;
}

std::optional<std::uint64_t> ReadCount(std::string_view& Text) {
    std::uint64_t Value = 0;
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    if (Error != std::errc() || End == Text.data())
        return std::nullopt;
    Text.remove_prefix(static_cast<std::size_t>(End - Text.data()));
    return Value;
}

// The path of the process's cgroup v2 in a text of the form of
// /proc/self/cgroup, whose line "0::PATH" names it.
std::optional<std::string> CgroupPath(std::string_view Text) {
    while (!Text.empty()) {
        const std::size_t End = Text.find('\n');
        const std::string_view Line = Text.substr(0, End);
        if (Line.starts_with("0::/"))
            return std::string(Line.substr(3));
        if (End == std::string_view::npos)
            break;
        Text.remove_prefix(End + 1);
    }
    return std::nullopt;
}

// The CPUs in the process's affinity mask; none when it cannot be read.
std::optional<unsigned> AffinityCpus() {
    // The mask is as large as the kernel's CPU numbers: grown until it fits.
    for (int Cpus = 1024; Cpus <= (1 << 20); Cpus *= 2) {
        cpu_set_t* Set = CPU_ALLOC(static_cast<std::size_t>(Cpus));
        if (!Set)
            return std::nullopt;
        const std::size_t Size = CPU_ALLOC_SIZE(static_cast<std::size_t>(Cpus));
        CPU_ZERO_S(Size, Set);
        const bool Read = sched_getaffinity(0, Size, Set) == 0;
        const int Count = Read ? CPU_COUNT_S(Size, Set) : 0;
        CPU_FREE(Set);
        if (Read)
            return Count > 0 ? std::optional<unsigned>(static_cast<unsigned>(Count)) : std::nullopt;
        if (errno != EINVAL)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<unsigned> QuotaCpus(std::string_view CpuMax) {
    if (CpuMax.starts_with("max"))
        return std::nullopt;
    const std::optional<std::uint64_t> Quota = ReadCount(CpuMax);
    if (!Quota || !CpuMax.starts_with(' '))
        return std::nullopt;
    CpuMax.remove_prefix(1);
    const std::optional<std::uint64_t> Period = ReadCount(CpuMax);
    if (!Period || *Period == 0 || !(CpuMax.empty() || CpuMax == "\n"))
        return std::nullopt;
    const std::uint64_t Cpus = *Quota / *Period + (*Quota % *Period != 0 ? 1 : 0);
    return static_cast<unsigned>(std::clamp<std::uint64_t>(Cpus, 1, UINT32_MAX));
}

std::optional<unsigned> CgroupCpus(const std::string& CgroupRoot, const std::string& SelfCgroup) {
    namespace fs = std::filesystem;
    const std::optional<std::string> Self = ReadSmallFile(SelfCgroup);
    if (!Self)
        return std::nullopt;
    const std::optional<std::string> Path = CgroupPath(*Self);
    if (!Path)
        return std::nullopt;
    // The cgroup and every cgroup above it, up to the root of the tree the
    // process sees; a cgroup outside that tree ("/../..", seen from inside a
    // cgroup namespace) is judged by the root alone.
    std::vector<fs::path> Folders = {CgroupRoot};
    const fs::path Relative = fs::path(*Path).relative_path();
    if (std::none_of(Relative.begin(), Relative.end(),
                     [](const fs::path& Part) { return Part == ".."; }))
        for (const fs::path& Part : Relative)
            if (!Part.empty() && Part != ".")
                Folders.push_back(Folders.back() / Part);
    std::optional<unsigned> Fewest;
    for (const fs::path& Folder : Folders)
        if (const std::optional<std::string> Text = ReadSmallFile(Folder / "cpu.max"))
            if (const std::optional<unsigned> Cpus = QuotaCpus(*Text))
                Fewest = std::min(Fewest.value_or(*Cpus), *Cpus);
    return Fewest;
}

unsigned AllowedCpus(const std::string& CgroupRoot, const std::string& SelfCgroup) {
    unsigned Cpus = AffinityCpus().value_or(std::thread::hardware_concurrency());
    if (const std::optional<unsigned> Quota = CgroupCpus(CgroupRoot, SelfCgroup))
        Cpus = Cpus == 0 ? *Quota : std::min(Cpus, *Quota);
    return std::max(Cpus, 1u);
}

} // namespace kvirlan
