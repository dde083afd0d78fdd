// The CPUs the tool may use, which bound the threads worth starting for the
// rounds of a tournament or a hill: every thread holds a game state of over
// a megabyte, and a thread with no CPU of its own only waits. They are not
// always the machine's cores: taskset, a container's cpuset or a service
// manager narrows the affinity mask, and a cgroup's CPU quota allows a share
// of the time of fewer CPUs than the mask holds.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kvirlan {

// The CPUs that a cgroup v2 quota allows, from the text of its cpu.max:
// "QUOTA PERIOD" (microseconds of CPU time in every period) allows QUOTA /
// PERIOD CPUs, rounded up, at least 1; "max PERIOD" sets no quota. None for
// no quota or a text that is none.
std::optional<unsigned> QuotaCpus(std::string_view CpuMax);

// The CPUs that a cgroup v1 quota allows, from the texts of its
// cpu.cfs_quota_us and cpu.cfs_period_us: as QuotaCpus, where a quota of -1
// sets none.
std::optional<unsigned> VersionOneQuotaCpus(std::string_view Quota, std::string_view Period);

// The fewest CPUs that the quotas of the process's cgroups and of the
// cgroups above them allow, read from SelfCgroup (a file of the form of
// /proc/self/cgroup): of its cgroup v2 (the "0::PATH" line), from the
// cpu.max files of the tree under CgroupRoot, and of its cgroup v1 of the
// cpu controller (a line "ID:cpu,cpuacct:PATH"), from the
// cpu.cfs_quota_us and cpu.cfs_period_us files of the hierarchy
// CgroupRoot/cpu,cpuacct (or CgroupRoot/cpu). None where no quota is set.
std::optional<unsigned> CgroupCpus(const std::string& CgroupRoot = "/sys/fs/cgroup",
                                   const std::string& SelfCgroup = "/proc/self/cgroup");

// The CPUs the tool may use: those of its affinity mask (all the machine's
// where it cannot be read), fewer where the cgroup's quota allows fewer (as
// CgroupCpus reads it from the two paths); at least 1.
unsigned AllowedCpus(const std::string& CgroupRoot = "/sys/fs/cgroup",
                     const std::string& SelfCgroup = "/proc/self/cgroup");

} // namespace kvirlan
