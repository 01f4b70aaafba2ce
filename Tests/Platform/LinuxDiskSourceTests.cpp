/*
 * Checks how disks, their byte counters and mounted volumes are read from sys and proc files below
 * a root folder. For volumes, the mount table is parsed, hidden and remote mounts are dropped, and
 * the remaining paths are measured by a capacity callback or by statvfs. Several tests pass a
 * callback that records its paths, since being asked at all is what must not happen for a remote
 * mount. The static steps of parsing, unescaping and classifying are also tested directly on text.
 * Counter files stay open inside a source, so the order of readings matters there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Tests/Support/TestPaths.h"
#include "Vexa/Platform/Linux/LinuxDiskSource.h"

using namespace vexa;
using vexa::testing::fixturesRoot;
using vexa::testing::TempDir;

TEST(LinuxDiskSource, DiscoversOnlyDisksWithADeviceLink) {
    LinuxDiskSource source(fixturesRoot() / "disk-basic");
    // The names come in sorted order. A '!' stands where the kernel's own name has a slash, as a
    // folder name in sysfs cannot hold one.
    EXPECT_EQ(source.discoverDrivers(), (std::vector<std::string>{"cciss!c0d0", "nvme0n1", "sda"}));
    EXPECT_TRUE(LinuxDiskSource(fixturesRoot() / "no-such-root").discoverDrivers().empty());
}

TEST(LinuxDiskSource, CountsSectorsOfFiveHundredTwelveBytes) {
    LinuxDiskSource source(fixturesRoot() / "disk-basic");
    std::vector<std::optional<DiskByteCounters>> out;
    // The result has one slot for each name, in the order asked. A disk that cannot be read leaves
    // its slot empty, so the slots after it still match their names.
    source.readCounters({"sda", "nvme0n1", "cciss!c0d0", "sdb", "gone", "../block/sda", ".."}, out);
    ASSERT_EQ(out.size(), 7u);
    ASSERT_TRUE(out[0] && out[1] && out[2]);
    // Sectors in these files are 512 bytes whatever the disk's own block size, so 2048 sectors are
    // 1,048,576 bytes.
    EXPECT_EQ(out[0]->read, 2048u * 512);
    EXPECT_EQ(out[0]->written, 4096u * 512);
    EXPECT_EQ(out[1]->read, 100u * 512);  // an older kernel's eleven fields
    EXPECT_EQ(out[1]->written, 300u * 512);
    EXPECT_EQ(out[2]->read, 8u * 512);  // "cciss/c0d0" to the kernel
    EXPECT_FALSE(out[3]);               // too few fields
    EXPECT_FALSE(out[4]);               // gone
    EXPECT_FALSE(out[5]);               // names that leave /sys/block are no disks
    EXPECT_FALSE(out[6]);

    LinuxDiskSource missing(fixturesRoot() / "no-such-root");
    // The vector still holds seven slots from the reading above. It must shrink to one, with no
    // old counters left in it.
    missing.readCounters({"sda"}, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(out[0]);
}

// The counters' files stay open between readings: each reading sees the disk's new counts, and
// a disk no longer asked for has its file closed, so that one asked for again is opened anew.
TEST(LinuxDiskSource, ReadsEachDisksCountersAfreshThroughItsKeptFile) {
    TempDir dir;
    const auto statPath = dir.path() / "sys/block/sda/stat";
    std::filesystem::create_directories(statPath.parent_path());
    // The third field is the sectors read and the seventh the sectors written, here 10 and 20.
    std::ofstream(statPath) << "1 0 10 0 1 0 20 0 0 0 0\n";
    LinuxDiskSource source(dir.path());
    std::vector<std::optional<DiskByteCounters>> out;
    source.readCounters({"sda"}, out);
    ASSERT_TRUE(out[0]);
    EXPECT_EQ(out[0]->read, 10u * 512);
    // Rewritten in place, as the kernel makes an attribute's text at every read.
    std::ofstream(statPath, std::ios::in | std::ios::out) << "2 0 30 0 2 0 40 0 0 0 0\n";
    source.readCounters({"sda"}, out);
    ASSERT_TRUE(out[0]);
    EXPECT_EQ(out[0]->read, 30u * 512);
    EXPECT_EQ(out[0]->written, 40u * 512);

    // A new file under the name: the kept descriptor still reads the old one until the disk has
    // been left out of a reading.
    std::ofstream(dir.path() / "stat.new") << "3 0 50 0 3 0 60 0 0 0 0\n";
    // The rename puts another file under the name while an open descriptor goes on referring to
    // the old one. Writing in place could not show whether the file was opened anew.
    std::filesystem::rename(dir.path() / "stat.new", statPath);
    // Asking for no disks is what drops sda's kept file. Without this call the next reading would
    // still give 30 sectors and not 50.
    source.readCounters({}, out);
    EXPECT_TRUE(out.empty());
    source.readCounters({"sda"}, out);
    ASSERT_TRUE(out[0]);
    EXPECT_EQ(out[0]->read, 50u * 512);
}

TEST(LinuxDiskSource, ListsLocalVisibleVolumesAndNeverTouchesRemoteOrFUSEMounts) {
    const std::string root = (fixturesRoot() / "disk-basic").string();
    std::vector<std::string> asked;
    LinuxDiskSource source(fixturesRoot() / "disk-basic", [&](const std::string& path) {
        // The callback gets paths below the fixture root. The prefix is cut off so that they
        // compare as plain mount paths.
        asked.push_back(path.substr(root.size()));
        // This mount is asked for but has no capacity to give, so it is left out: six paths asked,
        // five volumes listed.
        return path.ends_with("/mnt/gone") ? std::nullopt
                                           : std::optional(LinuxDiskSource::Capacity{1'000'000, 400'000});
    });
    std::vector<VolumeReading> volumes = source.readVolumes();

    // Only these were ever asked for their capacity: no network, FUSE or autofs mount nor one
    // below them, no bind, hidden, system or virtual mount.
    EXPECT_EQ(asked, (std::vector<std::string>{"/", "/media/user/My Disk", "/run/media/user/Back\\up", "/mnt/gone",
                                               "/mnt/tab\tname\nx", "/mnt/nasty"}));
    ASSERT_EQ(volumes.size(), 5u);
    EXPECT_EQ(volumes[0].name, "System");
    EXPECT_EQ(volumes[0].mountPath, "/");
    EXPECT_EQ(volumes[0].total, 1'000'000);
    EXPECT_EQ(volumes[0].availableForImportantUsage, 400'000);
    EXPECT_EQ(volumes[1].name, "My Disk");
    EXPECT_EQ(volumes[1].mountPath, "/media/user/My Disk");
    EXPECT_EQ(volumes[2].name, "Backup/Old");  // label found through the /dev/mapper link
    EXPECT_EQ(volumes[2].mountPath, "/run/media/user/Back\\up");
    EXPECT_EQ(volumes[3].name, "tab\tname\nx");  // no label: the last path component, raw
}

TEST(LinuxDiskSource, MeasuresCapacityWithStatvfs) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "proc/self");
    // No callback is passed, so statvfs measures real folders below the temporary root. "/" maps
    // to that root and exists, while /mnt/missing was not created and drops out.
    std::ofstream(dir.path() / "proc/self/mountinfo") << "1 0 0:20 / / rw - overlay overlay rw\n"
                                                         "2 1 8:1 / /mnt/missing rw - ext4 /dev/sda1 rw\n";
    std::vector<VolumeReading> volumes = LinuxDiskSource(dir.path()).readVolumes();
    ASSERT_EQ(volumes.size(), 1u);
    // There is no label to find and "/" has no last path component, so the path itself serves as
    // the name.
    EXPECT_EQ(volumes[0].name, "/");
    EXPECT_GT(volumes[0].total, 0);
    EXPECT_GE(volumes[0].availableForImportantUsage, 0);
    EXPECT_LE(volumes[0].availableForImportantUsage, volumes[0].total);

    EXPECT_TRUE(LinuxDiskSource(fixturesRoot() / "no-such-root").readVolumes().empty());
}

TEST(LinuxDiskSource, HidesBindMountsAndDotFoldersButNeverTheRoot) {
    // The flag is the expected isHidden. In a mount line the fourth field is the folder inside the
    // file system and the fifth the mount point. A fourth field other than "/" marks a part of a
    // volume, except when it is mounted at "/" itself.
    const std::pair<const char*, bool> cases[] = {
        {"1 0 0:31 /@ / rw - btrfs /dev/nvme0n1p2 rw,subvol=/@", false},  // btrfs subvolume as root
        {"1 0 0:31 /root / rw - btrfs /dev/sda3 rw,subvol=/root", false},
        {"1 0 8:2 / / rw - ext4 /dev/sda2 rw", false},
        {"2 1 8:17 /sub /mnt/bind rw - exfat /dev/sdb1 rw", true},  // a part of a volume listed elsewhere
        {"3 1 8:49 / /mnt/.hidden rw - ext4 /dev/sdd1 rw", true},
        {"4 1 8:50 / /media/user/disk rw - ext4 /dev/sde1 rw", false},
    };
    for (const auto& [line, hidden] : cases) {
        auto mount = LinuxDiskSource::parseMount(line);
        ASSERT_TRUE(mount) << line;
        EXPECT_EQ(LinuxDiskSource::isHidden(*mount), hidden) << line;
    }

    // The startup volume of a btrfs install is listed, so free space has a volume to read.
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "proc/self");
    std::ofstream(dir.path() / "proc/self/mountinfo") << "1 0 0:31 /@ / rw - btrfs /dev/nvme0n1p2 rw,subvol=/@\n"
                                                         "2 1 0:31 /@home /home rw - btrfs /dev/nvme0n1p2 rw\n";
    // The fixed capacity makes each path that is asked for appear as a volume, whether or not its
    // folder exists, so the list depends on the mount rules alone.
    LinuxDiskSource source(dir.path(), [](const std::string&) {
        return std::optional(LinuxDiskSource::Capacity{1'000'000, 400'000});
    });
    std::vector<VolumeReading> volumes = source.readVolumes();
    // /home is another subvolume of the same device 0:31. Listing it too would show the same space
    // twice.
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0].mountPath, "/");
}

TEST(LinuxDiskSource, NeverReachesAVolumeThroughARemoteMountListedAfterIt) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "proc/self");
    // The whole table has to be read before the first path is measured. /mnt/a/b looks local on
    // its own line, but the share mounted later at /mnt/a lies across its path, and a lookup there
    // would go to the server. Where two mounts share a point, the later one decides: /mnt/x ends
    // up remote and /mnt/data local.
    std::ofstream(dir.path() / "proc/self/mountinfo")
        << "1 0 8:2 / / rw - ext4 /dev/sda2 rw\n"
           "2 1 8:17 / /mnt/a/b rw - ext4 /dev/sdb1 rw\n"  // later hidden under the share at /mnt/a
           "3 1 8:18 / /mnt/x rw - ext4 /dev/sdb2 rw\n"    // later covered by the share at /mnt/x
           "4 1 0:40 / /mnt/data rw - autofs systemd-1 rw\n"
           "5 4 8:19 / /mnt/data rw - ext4 /dev/sdb3 rw\n"  // mounted on top of the automount point
           "6 1 0:41 / /mnt/a rw - nfs4 server:/a rw\n"
           "7 1 0:42 / /mnt/x rw - cifs //server/x rw\n";
    const std::string root = dir.path().string();
    std::vector<std::string> asked;
    LinuxDiskSource source(dir.path(), [&](const std::string& path) {
        asked.push_back(path.substr(root.size()));
        return std::optional(LinuxDiskSource::Capacity{1'000'000, 400'000});
    });
    // The volumes themselves do not matter here, only which paths the callback saw.
    source.readVolumes();
    EXPECT_EQ(asked, (std::vector<std::string>{"/", "/mnt/data"}));
}

TEST(LinuxDiskSource, UndoesMountinfoAndUdevEscapes) {
    // An escape is a backslash and three octal digits for one byte: \040 is 4 * 8 = 32, a space.
    // \400 would be 256, more than a byte holds, so it stays as it is, like the short and
    // non-octal ones. \303\251 becomes two bytes that together make one UTF-8 letter.
    const std::pair<std::string, std::string> octal[] = {
        {"/media/My\\040Disk", "/media/My Disk"},
        {"a\\011b\\012c", "a\tb\nc"},
        {"back\\134slash", "back\\slash"},
        {"short\\04", "short\\04"},
        {"not\\999", "not\\999"},
        {"big\\400", "big\\400"},
        {"\\303\\251t\\303\\251", "\xC3\xA9t\xC3\xA9"},
    };
    for (const auto& [raw, expected] : octal) EXPECT_EQ(LinuxDiskSource::unescapeOctal(raw), expected) << raw;
    // This form takes exactly two hex digits, so \x20 is 32, a space. Anything else, such as a
    // single digit at the end, stays in the text unchanged.
    const std::pair<std::string, std::string> hex[] = {
        {"My\\x20Disk", "My Disk"},
        {"a\\x2fb", "a/b"},
        {"bad\\xZZ", "bad\\xZZ"},
        {"end\\x2", "end\\x2"},
    };
    for (const auto& [raw, expected] : hex) EXPECT_EQ(LinuxDiskSource::unescapeHex(raw), expected) << raw;

    // The number of fields such as master:1 varies from line to line, so the file system type can
    // only be found after the lone "-" and not at a fixed position.
    auto mount = LinuxDiskSource::parseMount(
        "36 35 98:0 /mnt1 /mnt/a\\040b rw,noatime master:1 shared:2 - ext3 "
        "/dev/my\\040disk rw,errors=continue");
    ASSERT_TRUE(mount);
    EXPECT_EQ(mount->root, "/mnt1");
    // Unescaping comes after the line is split into fields. A space decoded earlier would look
    // like the end of a field.
    EXPECT_EQ(LinuxDiskSource::unescapeOctal(mount->mountPath), "/mnt/a b");
    EXPECT_EQ(mount->fileSystem, "ext3");
    EXPECT_EQ(LinuxDiskSource::unescapeOctal(mount->source), "/dev/my disk");
    EXPECT_FALSE(LinuxDiskSource::parseMount("36 35 98:0 / /mnt rw shared:1 ext3 /dev/sda1"));  // no separator
    // The separator is there but no type or source follows it, so the line is refused.
    EXPECT_FALSE(LinuxDiskSource::parseMount("36 35 98:0 / /mnt rw -"));
}

TEST(LinuxDiskSource, NamesNetworkAndFUSEFileSystems) {
    for (const char* type :
         {"nfs", "nfs4", "cifs", "smb3", "fuse", "fuseblk", "fuse.sshfs", "fuse.gvfsd-fuse", "9p", "ceph", "autofs"}) {
        EXPECT_TRUE(LinuxDiskSource::isNetworkOrFUSE(type)) << type;
    }
    // "fusefoo" shows that the rule is not a bare prefix test: "fuse", "fuseblk" and names
    // beginning with "fuse." match, other names that start with the same letters do not.
    for (const char* type : {"ext4", "btrfs", "xfs", "vfat", "exfat", "ntfs3", "overlay", "fusefoo"}) {
        EXPECT_FALSE(LinuxDiskSource::isNetworkOrFUSE(type)) << type;
    }
}

TEST(LinuxDiskSource, LiveMachineHasARootVolumeAndReadableDisks) {
    LinuxDiskSource source;
    std::vector<std::string> drivers = source.discoverDrivers();
    std::vector<std::optional<DiskByteCounters>> counters;
    source.readCounters(drivers, counters);
    ASSERT_EQ(counters.size(), drivers.size());
    // Each name that discoverDrivers gives must be readable by readCounters, or the two disagree
    // about what a disk is.
    for (std::size_t i = 0; i < drivers.size(); ++i) EXPECT_TRUE(counters[i]) << drivers[i];

    std::vector<VolumeReading> volumes = source.readVolumes();
    auto root = std::find_if(volumes.begin(), volumes.end(), [](const auto& v) { return v.mountPath == "/"; });
    ASSERT_NE(root, volumes.end());
    EXPECT_GT(root->total, 0);
    EXPECT_LE(root->availableForImportantUsage, root->total);
}
