/*
 * Checks how a chosen path becomes the list of DICOM files to load: a folder is searched with its
 * subfolders, a single file is judged by its extension alone. Trees of tiny files are built in a
 * TempDir and passed to VLSeriesFileList::collect, whose list and, in places, logged lines are
 * then compared. Folders that cannot be listed need a changed user or lowered limits, so that
 * search runs in a child process.
 */
#include "GuardedChild.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "VLSeriesFileList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void touch(const fs::path &file)
{
    // An ofstream does not create missing folders and would fail without a word, so the parents
    // come first.
    fs::create_directories(file.parent_path());
    std::ofstream{file} << "x";
}

// Folder iteration has no specified order, so lists are compared sorted.
std::vector<fs::path> sorted(std::vector<fs::path> paths)
{
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace

TEST(SeriesFileList, KeepsExactlyDcmFilesFromTheWholeFolder)
{
    TempDir dir;
    // The extension counts in lower case alone: b.DCM and e.Dcm drop out. The folder named
    // folder.dcm must not be listed as if it were a file.
    for (const char *name : {"a.dcm", "b.DCM", "c.txt", "sub/d.dcm", "folder.dcm/e.Dcm", "noext", "f.dcm.bak"})
        touch(dir / name);
    TraceOn trace;
    LogCapture log;
    const std::vector<fs::path> files = VLSeriesFileList::collect(dir.path());
    EXPECT_EQ(sorted(files), (std::vector<fs::path>{dir / "a.dcm", dir / "sub/d.dcm"}));
    // The folder line first, then one line per kept file with its relative path, in list order.
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Congratulations, it's a directory!");
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(lines[i + 1], files[i].lexically_relative(dir.path()).string());
}

TEST(SeriesFileList, AFolderNamedWithATrailingSeparatorLogsRelativePaths)
{
    TempDir dir;
    touch(dir / "x/a.dcm");
    TraceOn trace;
    LogCapture log;
    EXPECT_EQ(VLSeriesFileList::collect((dir / "x").string() + "/").size(), 1u);
    EXPECT_TRUE(log.contains("a.dcm"));
}

TEST(SeriesFileList, NamesWithBlanksPercentHashAndNonAsciiAreKept)
{
    TempDir dir;
    // The last name holds a lone Latin-1 byte, which is not valid UTF-8, so names must pass
    // through as raw bytes. The percent signs would garble the log line if a name were used as a
    // format string.
    const std::vector<fs::path> names = {"with blank.dcm", "50%.dcm", "#1.dcm", "%20 and %.dcm",
                                         "caf\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC.dcm", "latin1-\xE9.dcm"};
    std::vector<fs::path> expected;
    for (const fs::path &name : names) {
        touch(dir / name);
        expected.push_back(dir / name);
    }
    TraceOn trace;
    LogCapture log;
    EXPECT_EQ(sorted(VLSeriesFileList::collect(dir.path())), sorted(expected));
    EXPECT_TRUE(log.contains("%20 and %.dcm"));
}

TEST(SeriesFileList, AChosenFileIsTheListOnlyWithTheDcmExtension)
{
    TempDir dir;
    touch(dir / "scan.dcm");
    touch(dir / "scan.DCM");
    // A missing scan.dcm-like name is still kept: existence is not checked here, just the
    // extension.
    const struct {
        fs::path chosen;
        bool kept;
    } cases[] = {{dir / "scan.dcm", true}, {dir / "scan.DCM", false}, {dir / "missing.dcm", true},
                 {dir / "missing.txt", false}};
    for (const auto &c : cases) {
        LogCapture log;
        const std::vector<fs::path> files = VLSeriesFileList::collect(c.chosen);
        EXPECT_EQ(files, c.kept ? std::vector<fs::path>{c.chosen} : std::vector<fs::path>{}) << c.chosen;
        EXPECT_EQ(log.lines(), std::vector<std::string>{"It seems it's just a file."}) << c.chosen;
    }
}

TEST(SeriesFileList, ExtensionIsTheTextAfterTheLastFullStop)
{
    // The full stop must be in the file name: "dir.dcm/a" has none there. A bare ".dcm" counts,
    // although std::filesystem::path::extension() would give it an empty extension.
    const struct {
        const char *path;
        bool dicom;
    } cases[] = {{"a.dcm", true},   {"a.b.dcm", true},    {".dcm", true},       {"dir.dcm/a", false},
                 {"a.DCM", false},  {"a.dcm ", false},     {"a.dcmx", false},    {"adcm", false},
                 {"a.", false},     {"sub/x.dcm", true}};
    for (const auto &c : cases)
        EXPECT_EQ(VLSeriesFileList::hasDicomExtension(c.path), c.dicom) << c.path;
}

TEST(SeriesFileList, LinksToFoldersAreNotFollowed)
{
    TempDir dir;
    touch(dir / "real/a.dcm");
    // If the link were followed, a.dcm would be listed twice, once under each folder name.
    fs::create_directory_symlink(dir / "real", dir / "link");
    LogCapture log;
    EXPECT_EQ(VLSeriesFileList::collect(dir.path()), std::vector<fs::path>{dir / "real/a.dcm"});
}

TEST(SeriesFileList, AFolderThatCannotBeListedIsLoggedAndTheSearchGoesOn)
{
    TempDir dir;
    touch(dir / "top.dcm");
    touch(dir / "a/deep.dcm");
    touch(dir / "z/side.dcm");
    // When the tests run as root, the child becomes another user, who must still be able to list
    // the top folder. Without these rights the first case would fail at the top folder instead of
    // at "a".
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir / "a", fs::perms::none);
    // Each case runs in a child, whose limits and user stay its own.
    const struct {
        const char *label;
        // Runs in the child before the search and returns false if the condition could not be set
        // up. The group changes before the user, because the right to change it is lost once the
        // process is no longer root.
        std::function<bool()> restrict;
        std::string logged;
        std::vector<fs::path> files;
    } cases[] = {
        {"an unreadable subfolder",
         [] {
             // Root reads any folder: search as nobody instead.
             return ::getuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0);
         },
         "The folder " + (dir / "a").string() + " was not searched: Permission denied.",
         {dir / "top.dcm", dir / "z/side.dcm"}},
        {"too many open files",
         [] {
             // New descriptors take the lowest free number: leave room for none.
             const int lowest = ::dup(0);
             ::close(lowest);
             // The limit is one above the highest number allowed. If the lowest free descriptor is
             // 3, a limit of 3 permits 0 to 2, which are taken, so the next open fails.
             const rlimit none{static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
             return lowest >= 0 && ::setrlimit(RLIMIT_NOFILE, &none) == 0;
         },
         "The folder " + dir.path().string() + " was not searched: Too many open files.",
         {}},
    };
    for (const auto &c : cases) {
        // The status tells which step failed: 10 the restriction, 11 the file list, 12 a log line
        // that is missing or repeated.
        const GuardedChild::Outcome outcome = GuardedChild::run([&] {
            if (!c.restrict())
                return 10;
            LogCapture log;
            if (sorted(VLSeriesFileList::collect(dir.path())) != c.files)
                return 11;
            return log.count(c.logged) == 1 ? 0 : 12;
        });
        EXPECT_TRUE(outcome.exited && outcome.status == 0) << c.label << ": " << outcome.describe();
    }
    // Without its rights back, an ordinary user could not list "a" or remove the file in it.
    fs::permissions(dir / "a", fs::perms::owner_all);
}
