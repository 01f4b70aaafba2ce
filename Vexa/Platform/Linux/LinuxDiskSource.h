#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "Vexa/Platform/DiskSource.h"
#include "Vexa/Platform/Linux/KernelFile.h"
#include "Vexa/Platform/Linux/RootFolder.h"

namespace vexa {

/// Disks from /sys/block (entries with a `device` link: real hardware, so no loop, ram, zram,
/// device-mapper or md device counts twice), their counters from each disk's own `stat` there
/// (the numbers /proc/diskstats prints, made for that disk alone instead of for every loop device
/// and partition, and kept open), and volumes from /proc/self/mountinfo with statvfs and the
/// labels of /dev/disk/by-label, all under a root folder.
class LinuxDiskSource final : public DiskSource {
public:
    struct Capacity {
        std::int64_t total = 0;
        std::int64_t available = 0;
    };
    /// Reads a mounted file system's capacity at a path (root folder included); none on failure.
    using CapacityQuery = std::function<std::optional<Capacity>(const std::string& path)>;

    /// One entry of mountinfo. Parsed entries hold views into the line with its escapes still
    /// in place: the rules below read them as they are (an escape never forms "/", "." or a
    /// prefix they look for), so only the mounts that become volumes are unescaped.
    struct MountEntry {
        std::string_view root;  ///< the part of the file system mounted here ("/" unless a bind mount)
        std::string_view mountPath;
        std::string_view fileSystem;
        std::string_view source;
    };

    explicit LinuxDiskSource(RootFolder root = {}, CapacityQuery capacity = statvfsCapacity);

    std::vector<std::string> discoverDrivers() override;
    void readCounters(const std::vector<std::string>& keys, std::vector<std::optional<DiskByteCounters>>& out) override;
    std::vector<VolumeReading> readVolumes() override;

    /// total = f_blocks × f_frsize, available = f_bavail × f_frsize.
    static std::optional<Capacity> statvfsCapacity(const std::string& path);

    // The rules that decide which mounts are volumes. Only mounts that pass all three are ever
    // asked for their capacity, so a hung server or FUSE daemon cannot stall the sampling queue.

    /// Network and FUSE file systems can block any call on them for as long as their server or
    /// daemon hangs; they are never touched.
    static bool isNetworkOrFUSE(std::string_view fileSystem);
    /// A local volume: backed by a device node in /dev, or the root file system.
    static bool isLocalVolume(const MountEntry& mount);
    /// Where people look for volumes: the root, and the places removable and manually mounted
    /// disks go (/media, /run/media, /mnt).
    static bool isBrowsable(const MountEntry& mount);
    /// A bind mount (a part of a volume that is listed elsewhere) or a path with a dot folder;
    /// never the root, which may mount a subvolume of its device.
    static bool isHidden(const MountEntry& mount);

    /// mountinfo's "\ooo" escapes undone.
    static std::string unescapeOctal(std::string_view text);
    /// udev's "\xHH" escapes of /dev/disk/by-label names undone.
    static std::string unescapeHex(std::string_view text);
    /// Splits one mountinfo line; none when it is malformed.
    static std::optional<MountEntry> parseMount(std::string_view line);

private:
    /// The device path (under the root, symbolic links followed) that each label names.
    std::map<std::string, std::string> labelsByDevice();
    /// `path` (absolute within the root) with symbolic links followed, still within the root.
    std::string resolve(std::string path) const;

    RootFolder root_;
    /// Each asked-for disk's `stat`, by its name in /sys/block.
    std::map<std::string, KeptKernelFile> stats_;
    std::string mountinfoPath_;
    CapacityQuery capacity_;
    KernelFileBuffer buffer_;
};

}  // namespace vexa
