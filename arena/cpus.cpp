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

// The lines of a text of the form of /proc/self/cgroup, "ID:CONTROLLERS:PATH"
// each, split into their controllers and their path: "0::PATH" names the
// process's cgroup v2, and a line whose controllers hold "cpu" its cgroup
// in the hierarchy of cgroup v1 that sets CPU quotas.
struct TCgroupLine {
    std::string_view Id;
    std::string_view Controllers;
    std::string_view Path;
};

std::vector<TCgroupLine> CgroupLines(std::string_view Text) {
    std::vector<TCgroupLine> Lines;
    while (!Text.empty()) {
        const std::size_t End = Text.find('\n');
        const std::string_view Line = Text.substr(0, End);
        const std::size_t First = Line.find(':');
        const std::size_t Second =
            First == std::string_view::npos ? First : Line.find(':', First + 1);
        if (Second != std::string_view::npos && Line.substr(Second + 1).starts_with('/'))
            Lines.push_back({Line.substr(0, First), Line.substr(First + 1, Second - First - 1),
                             Line.substr(Second + 1)});
        if (End == std::string_view::npos)
            break;
        Text.remove_prefix(End + 1);
    }
    return Lines;
}

bool HoldsCpuController(std::string_view Controllers) {
    while (true) {
        const std::size_t Comma = Controllers.find(',');
        if (Controllers.substr(0, Comma) == "cpu")
            return true;
        if (Comma == std::string_view::npos)
            return false;
        Controllers.remove_prefix(Comma + 1);
    }
}

// The fewest CPUs that the quota of the cgroup at Path (under the tree at
// Root) or of a cgroup above it allows, each read by Quota from its folder.
// A cgroup outside that tree ("/../..", seen from inside a cgroup
// namespace) is judged by the root alone.
template <typename TQuota>
std::optional<unsigned> FewestOnTheWay(const std::filesystem::path& Root, std::string_view Path,
                                       const TQuota& Quota) {
    namespace fs = std::filesystem;
    std::vector<fs::path> Folders = {Root};
    const fs::path Relative = fs::path(Path).relative_path();
    if (std::none_of(Relative.begin(), Relative.end(),
                     [](const fs::path& Part) { return Part == ".."; }))
        for (const fs::path& Part : Relative)
            if (!Part.empty() && Part != ".")
                Folders.push_back(Folders.back() / Part);
    std::optional<unsigned> Fewest;
    for (const fs::path& Folder : Folders)
        if (const std::optional<unsigned> Cpus = Quota(Folder))
            Fewest = std::min(Fewest.value_or(*Cpus), *Cpus);
    return Fewest;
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

std::optional<unsigned> VersionOneQuotaCpus(std::string_view Quota, std::string_view Period) {
    while (Quota.ends_with('\n'))
        Quota.remove_suffix(1);
    if (Quota.empty() || Quota.find_first_of(" \n") != std::string_view::npos)
        return std::nullopt;
    std::string CpuMax(Quota);
    CpuMax += ' ';
    CpuMax += Period;
    return QuotaCpus(CpuMax);
}

std::optional<unsigned> CgroupCpus(const std::string& CgroupRoot, const std::string& SelfCgroup) {
    namespace fs = std::filesystem;
    const std::optional<std::string> Self = ReadSmallFile(SelfCgroup);
    if (!Self)
        return std::nullopt;
    std::optional<unsigned> Fewest;
    const auto Count = [&](std::optional<unsigned> Cpus) {
        if (Cpus)
            Fewest = std::min(Fewest.value_or(*Cpus), *Cpus);
    };
    for (const TCgroupLine& Line : CgroupLines(*Self)) {
        if (Line.Id == "0" && Line.Controllers.empty()) {
            Count(FewestOnTheWay(CgroupRoot, Line.Path,
                                 [](const fs::path& Folder) -> std::optional<unsigned> {
                                     const auto Text = ReadSmallFile(Folder / "cpu.max");
                                     return Text ? QuotaCpus(*Text) : std::nullopt;
                                 }));
        } else if (HoldsCpuController(Line.Controllers)) {
            // The hierarchy is mounted under the name of its controllers
            // ("cpu,cpuacct"), with a link named after each ("cpu").
            fs::path Hierarchy = fs::path(CgroupRoot) / std::string(Line.Controllers);
            std::error_code Error;
            if (!fs::is_directory(Hierarchy, Error))
                Hierarchy = fs::path(CgroupRoot) / "cpu";
            Count(FewestOnTheWay(
                Hierarchy, Line.Path, [](const fs::path& Folder) -> std::optional<unsigned> {
                    const auto Quota = ReadSmallFile(Folder / "cpu.cfs_quota_us");
                    const auto Period = ReadSmallFile(Folder / "cpu.cfs_period_us");
                    return Quota && Period ? VersionOneQuotaCpus(*Quota, *Period) : std::nullopt;
                }));
        }
    }
    return Fewest;
}

unsigned AllowedCpus(const std::string& CgroupRoot, const std::string& SelfCgroup) {
    unsigned Cpus = AffinityCpus().value_or(std::thread::hardware_concurrency());
    if (const std::optional<unsigned> Quota = CgroupCpus(CgroupRoot, SelfCgroup))
        Cpus = Cpus == 0 ? *Quota : std::min(Cpus, *Quota);
    return std::max(Cpus, 1u);
}

} // namespace kvirlan
