/*
 * Finds disks and their byte counters in sysfs, and volumes with their names and space from the
 * mount table. Counters are read for the keys the caller passes, with one stat file per disk kept
 * open between calls. Volumes take two passes over the same mount text: the first notes network
 * and FUSE mounts, the second measures the local volumes that can be reached without crossing one.
 * Paths are kept as seen inside the root folder and get its prefix just before the system is
 * asked. Both kinds of reading share one text buffer.
 */
#include "Vexa/Platform/Linux/LinuxDiskSource.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>
#include <limits>

#include "Vexa/Platform/Linux/FolderListing.h"

namespace vexa {

using namespace kernel_text;

namespace {

constexpr std::uint64_t kSectorBytes = 512;  // the block layer counts 512-byte sectors on every device
// Bounds the walk in resolve, so links that point at each other cannot keep it going.
constexpr int kMaxLinkDepth = 16;

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Multiplies without overflow by dividing first, and stops at the largest signed value. With a
// unit of 4096, counts above 2251799813685247 are clamped.
std::int64_t clampedProduct(std::uint64_t count, std::uint64_t unit) {
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (unit != 0 && count > max / unit) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(count * unit);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

LinuxDiskSource::LinuxDiskSource(RootFolder root, CapacityQuery capacity)
    : root_(std::move(root)), mountinfoPath_(root_.path("/proc/self/mountinfo")), capacity_(std::move(capacity)) {}

std::vector<std::string> LinuxDiskSource::discoverDrivers() {
    std::vector<std::string> keys;
    std::string folder = root_.path("/sys/block/");
    FolderListing listing(folder);
    while (auto name = listing.next()) {
        if (name->front() == '.') continue;
        // Block devices with no hardware behind them, such as loop devices, have no "device"
        // entry. lstat looks at the link itself, so its target need not exist.
        struct stat info {};
        std::string link = folder;
        link += *name;
        link += "/device";
        if (lstat(link.c_str(), &info) == 0) keys.emplace_back(*name);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

void LinuxDiskSource::readCounters(const std::vector<std::string>& keys,
                                   std::vector<std::optional<DiskByteCounters>>& out) {
    // Slot i of the result belongs to key i; a disk that cannot be read keeps its place as none.
    out.assign(keys.size(), std::nullopt);
    // Files of disks no longer asked for are closed.
    std::erase_if(stats_,
                  [&](const auto& entry) { return std::find(keys.begin(), keys.end(), entry.first) == keys.end(); });
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string& key = keys[i];
        // A key is a name listed in /sys/block; anything that could leave that folder is no disk.
        if (key.empty() || key.front() == '.' || key.find('/') != std::string::npos) continue;
        auto found = stats_.find(key);
        if (found == stats_.end())
            found = stats_.emplace(key, KeptKernelFile(root_.path("/sys/block/") + key + "/stat")).first;
        // The text lies in the shared buffer and is overwritten by the next disk's read, so both
        // numbers are taken out within this round.
        auto text = found->second.read(buffer_, KernelFileKind::generatedWhole);
        if (!text) continue;
        // reads merged sectors-read ms writes merged sectors-written ...
        std::string_view rest = *text;
        // Seven fields reach as far as sectors written. "100 5 2048 30 50 2 4096" gives 2048 * 512
        // = 1048576 bytes read and 4096 * 512 = 2097152 written.
        std::string_view fields[7];
        if (!nextFields(rest, fields)) continue;
        auto read = parseNumber<std::uint64_t>(fields[2]);
        auto written = parseNumber<std::uint64_t>(fields[6]);
        if (read && written) out[i] = DiskByteCounters{*read * kSectorBytes, *written * kSectorBytes};
    }
}

std::optional<LinuxDiskSource::Capacity> LinuxDiskSource::statvfsCapacity(const std::string& path) {
    struct statvfs info {};
    if (statvfs(path.c_str(), &info) != 0) return std::nullopt;
    // Block counts are in units of f_frsize; f_bsize stands in where a file system reports that as
    // zero.
    std::uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    // f_bavail leaves out the blocks reserved for privileged users, so available can be less than
    // the free space.
    return Capacity{clampedProduct(info.f_blocks, unit), clampedProduct(info.f_bavail, unit)};
}

bool LinuxDiskSource::isNetworkOrFUSE(std::string_view fileSystem) {
    static constexpr std::string_view remote[] = {
        "nfs",   "nfs4", "cifs",   "smb3", "smbfs", "ncpfs",     "afs",  "ceph",    "9p",     "sshfs",
        "davfs", "coda", "lustre", "gfs2", "ocfs2", "glusterfs", "fuse", "fuseblk", "autofs", "virtiofs",
    };
    // Covers types that carry a helper's name, such as "fuse.sshfs"; the table matches whole names
    // only.
    if (startsWith(fileSystem, "fuse.")) return true;
    return std::find(std::begin(remote), std::end(remote), fileSystem) != std::end(remote);
}

bool LinuxDiskSource::isLocalVolume(const MountEntry& mount) {
    // The root counts as local whatever its source, which need not be a /dev path.
    return mount.mountPath == "/" || startsWith(mount.source, "/dev/");
}

bool LinuxDiskSource::isBrowsable(const MountEntry& mount) {
    std::string_view path = mount.mountPath;
    // The closing slashes matter: "/mnt/data" is listed, while "/mnt" itself and "/mnt2/data" are
    // not.
    return path == "/" || startsWith(path, "/media/") || startsWith(path, "/run/media/") || startsWith(path, "/mnt/");
}

bool LinuxDiskSource::isHidden(const MountEntry& mount) {
    // The root is the startup volume whatever part of its device it mounts: btrfs installs
    // mount a subvolume there ("/@", "/root"), which would otherwise pass for a bind mount.
    if (mount.mountPath == "/") return false;
    // A mount that shows just a subfolder of its file system, such as a bind mount, would list the
    // same space twice.
    if (mount.root != "/") return true;
    return mount.mountPath.find("/.") != std::string_view::npos;
}

// Undoes the escapes of the mount table: "\040" becomes 0 * 64 + 4 * 8 + 0 = 32, a space. Anything
// that is not a backslash with three octal digits, or is above 255 like "\777", stays as written.
std::string LinuxDiskSource::unescapeOctal(std::string_view text) {
    auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && isOctal(text[i + 1]) && isOctal(text[i + 2]) &&
            isOctal(text[i + 3])) {
            int value = (text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0');
            if (value <= 0xFF) {
                out.push_back(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// Undoes the escapes in by-label names: "\x20" becomes 2 * 16 + 0 = 32, a space. Incomplete
// sequences are kept unchanged.
std::string LinuxDiskSource::unescapeHex(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            int high = hexDigit(text[i + 2]), low = hexDigit(text[i + 3]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 3;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::optional<LinuxDiskSource::MountEntry> LinuxDiskSource::parseMount(std::string_view line) {
    // id parent major:minor root mount-point options [optional fields...] - type source super-options
    std::string_view fields[6], field;
    if (!nextFields(line, fields)) return std::nullopt;
    bool separator = false;
    // The number of optional fields varies from line to line, so the type and source can be found
    // only by looking for the lone "-".
    while (nextField(line, field)) {
        if (field == "-") {
            separator = true;
            break;
        }
    }
    std::string_view type, source;
    if (!separator || !nextField(line, type) || !nextField(line, source)) return std::nullopt;
    // The fields are views into the mount text and still escaped; they last until the buffer is
    // read again.
    return MountEntry{fields[3], fields[4], type, source};
}

// Follows links one step at a time, keeping the path free of the root prefix.
// "/dev/disk/by-label/DATA" with the target "../../sdb1" becomes "/dev/sdb1", where the walk ends
// because that is no link. Only the last part of the path is followed.
std::string LinuxDiskSource::resolve(std::string path) const {
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        auto target = readLink(root_.path(path).c_str());
        if (!target || target->empty()) break;
        std::filesystem::path next(std::move(*target));
        // Links point within the root: an absolute target is taken relative to it.
        path =
            (next.is_absolute() ? next : std::filesystem::path(path).parent_path() / next).lexically_normal().string();
    }
    return std::filesystem::path(path).lexically_normal().string();
}

std::map<std::string, std::string> LinuxDiskSource::labelsByDevice() {
    std::map<std::string, std::string> labels;
    const std::string folder = "/dev/disk/by-label/";
    FolderListing listing(root_.path(folder));
    while (auto name = listing.next()) {
        if (name->front() == '.') continue;
        // Keyed by the resolved device, so a mount source can be looked up after resolving it in
        // the same way. When two labels lead to one device, the first listed stays.
        labels.emplace(resolve(folder + std::string(*name)), unescapeHex(*name));
    }
    return labels;
}

std::vector<VolumeReading> LinuxDiskSource::readVolumes() {
    std::vector<VolumeReading> volumes;
    auto text = buffer_.read(mountinfoPath_);
    if (!text) return volumes;
    // Filled when the first volume from /dev needs a name. The optional tells "not listed yet"
    // from "no labels", so the folder is listed at most once per call.
    std::optional<std::map<std::string, std::string>> labels;
    // Reaching a mount point below a network or FUSE mount walks through that mount, wherever it
    // is listed; one mounted later on the same path covers the volume, so the path reaches it.
    struct Remote {
        std::string_view path;
        std::size_t index;
    };
    std::vector<Remote> remotes;
    std::string_view rest = *text, line;
    // The index counts lines that do not parse as well, so it means the same line in both passes.
    for (std::size_t index = 0; nextLine(rest, line); ++index) {
        std::optional<MountEntry> mount = parseMount(line);
        if (mount && isNetworkOrFUSE(mount->fileSystem)) remotes.push_back({mount->mountPath, index});
    }
    // With a remote mount at "/mnt/nas", "/mnt/nas/disk" is ruled out wherever it is listed, but
    // "/mnt/nas2" is not, as no slash follows the prefix. The same path is ruled out only if the
    // remote mount comes later. Both paths are compared in escaped form.
    auto reachedThroughRemote = [&](std::string_view path, std::size_t index) {
        for (const Remote& remote : remotes) {
            if (path == remote.path && remote.index > index) return true;
            if (path.size() > remote.path.size() && startsWith(path, remote.path) &&
                (remote.path.back() == '/' || path[remote.path.size()] == '/'))
                return true;
        }
        return false;
    };
    rest = *text;
    for (std::size_t index = 0; nextLine(rest, line); ++index) {
        std::optional<MountEntry> mount = parseMount(line);
        if (!mount || isNetworkOrFUSE(mount->fileSystem)) continue;
        // These tests come before the capacity query, since asking a network mount whose server
        // does not answer can block.
        if (!isLocalVolume(*mount) || !isBrowsable(*mount) || isHidden(*mount) ||
            reachedThroughRemote(mount->mountPath, index))
            continue;
        std::string mountPath = unescapeOctal(mount->mountPath);
        std::optional<Capacity> capacity = capacity_(root_.path(mountPath));
        if (!capacity) continue;

        VolumeReading volume;
        if (startsWith(mount->source, "/dev/")) {
            if (!labels) labels = labelsByDevice();
            if (!labels->empty()) {
                // The source may itself be a link, as under /dev/mapper, so it is resolved to the
                // device name that the labels use.
                auto found = labels->find(resolve(unescapeOctal(mount->source)));
                if (found != labels->end()) volume.name = found->second;
            }
        }
        // Without a label, the last part of the path serves: "/mnt/backup" becomes "backup". For
        // "/" that part is empty, so the path itself becomes the name.
        if (volume.name.empty()) {
            std::size_t slash = mountPath.rfind('/');
            volume.name = mountPath.substr(slash == std::string::npos ? 0 : slash + 1);
        }
        if (volume.name.empty()) volume.name = mountPath;
        volume.mountPath = std::move(mountPath);
        volume.total = capacity->total;
        volume.availableForImportantUsage = capacity->available;
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

}  // namespace vexa
