/*
 * Checks that a path is opened only if it leads to a regular file, and that the opened file can be
 * read again even after its path has changed hands. Refused paths yield an error text and size 0.
 */
#include "TempDir.h"
#include "VLRegularFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

TEST(RegularFile, OnlyRegularFilesAreOpened)
{
    TempDir dir;
    std::ofstream(dir / "plain.dcm") << "abc";
    // A plain blocking open of a FIFO for reading waits for a writer, and none exists here, so the
    // check must not hang on it.
    ASSERT_EQ(::mkfifo((dir / "fifo.dcm").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.dcm");
    // Links are judged by their target, so this one opens like the plain file and reports its 3
    // bytes.
    fs::create_symlink(dir / "plain.dcm", dir / "link.dcm");
    const struct {
        fs::path path;
        const char *error; // empty: opened
    } cases[] = {
        {dir / "plain.dcm", ""},
        {dir / "link.dcm", ""},
        {dir / "fifo.dcm", "a FIFO, not a regular file"},
        {dir / "folder.dcm", "a folder, not a regular file"},
        {"/dev/null", "a character device, not a regular file"},
        {dir / "missing.dcm", "No such file or directory"},
    };
    for (const auto &c : cases) {
        const VLRegularFile file(c.path);
        EXPECT_EQ(file.good(), *c.error == '\0') << c.path;
        EXPECT_EQ(file.error(), c.error) << c.path;
        EXPECT_EQ(file.size(), file.good() ? 3u : 0u) << c.path;
    }
}

TEST(RegularFile, TheReopenNameStillNamesTheCheckedFileAfterASwap)
{
    TempDir dir;
    std::ofstream(dir / "slice.dcm") << "checked";
    const VLRegularFile file(dir / "slice.dcm");
    ASSERT_TRUE(file.good());
    // Someone replaces the path with a FIFO after the check.
    ASSERT_EQ(::mkfifo((dir / "swap").c_str(), 0600), 0);
    // The rename puts the FIFO at the old path. Reading the original text afterwards shows that
    // the reopen name does not go through that path.
    fs::rename(dir / "swap", dir / "slice.dcm");
    std::string text;
    std::ifstream(file.reopenName()) >> text;
    EXPECT_EQ(text, "checked");
}
