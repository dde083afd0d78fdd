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

// The fewest CPUs that the quotas of the process's cgroup v2 and of the
// cgroups above it allow: the process's cgroup is read from SelfCgroup (a
// file of the form of /proc/self/cgroup, its "0::PATH" line), the cgroups'
// cpu.max files from the tree under CgroupRoot. None where no quota is set,
// or where the process is in no cgroup v2.
std::optional<unsigned> CgroupCpus(const std::string& CgroupRoot = "/sys/fs/cgroup",
                                   const std::string& SelfCgroup = "/proc/self/cgroup");

// The CPUs the tool may use: those of its affinity mask (all the machine's
// where it cannot be read), fewer where the cgroup's quota allows fewer (as
// CgroupCpus reads it from the two paths); at least 1.
unsigned AllowedCpus(const std::string& CgroupRoot = "/sys/fs/cgroup",
                     const std::string& SelfCgroup = "/proc/self/cgroup");

} // namespace kvirlan
