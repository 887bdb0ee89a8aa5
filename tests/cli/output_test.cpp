// Where the command's picture goes: into an empty file a thumbnail service
// made and reads back through its own handle, over an earlier output only
// once whole (keeping its permissions, through symbolic links), under names
// as long as the file system takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "command_fixture.h"

#ifdef _WIN32
#include <share.h>

#include <cstdio>
#endif

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using vfktest::Bytes;
using vfktest::RedBlueDocument;
namespace fs = std::filesystem;

class OutputFile : public vfktest::VfkthumbCommand {
 protected:
  // The PNG the command writes for doc.vfk at 8 where nothing was before.
  Bytes FreshPicture() {
    const std::string input = WriteFile("doc.vfk", RedBlueDocument());
    EXPECT_EQ(Vfkthumb({"--size", "8", input, Path("fresh.png")}).status, vfkthumb::kExitWritten);
    const Bytes picture = Read(FilePath("fresh.png"));
    fs::remove(FilePath("fresh.png"));
    return picture;
  }
};

// A thumbnail service made the output and holds it open: the picture must
// be in that very file. A document without a thumbnail leaves it empty.
TEST_F(OutputFile, WritesAnEmptyOutputInPlaceForTheHandleAServiceHolds) {
  const Bytes fresh = FreshPicture();
  ASSERT_FALSE(fresh.empty());
  Bytes damaged = RedBlueDocument();
  damaged[0] = 'X';
  const std::string damagedInput = WriteFile("damaged.vfk", damaged);
  WriteFile("service.png", {});
  std::ifstream held(FilePath("service.png"), std::ios::binary);
  EXPECT_EQ(Vfkthumb({"--size", "8", damagedInput, Path("service.png")}).status,
            vfkthumb::kExitNoThumbnail);
  EXPECT_EQ(fs::file_size(FilePath("service.png")), 0u);
  EXPECT_EQ(Vfkthumb({"--size", "8", Path("doc.vfk"), Path("service.png")}).status,
            vfkthumb::kExitWritten);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(held), std::istreambuf_iterator<char>()), fresh);
  EXPECT_EQ(Names(), (std::vector<std::string>{"damaged.vfk", "doc.vfk", "service.png"}));
}

// The temporary name fits wherever the output's does: a name of 255 bytes
// (the longest most file systems take) is written, and nothing else is
// left, both new and replacing.
TEST_F(OutputFile, TakesTheLongestNameTheFileSystemTakes) {
  const Bytes fresh = FreshPicture();
  const std::string name = std::string(251, 'n') + ".png";
  for (const char* what : {"new", "replacing"}) {
    SCOPED_TRACE(what);
    const auto run = Vfkthumb({"--size", "8", Path("doc.vfk"), Path(name)});
    EXPECT_EQ(run.status, vfkthumb::kExitWritten) << run.err;
    EXPECT_EQ(Read(FilePath(name)), fresh);
    EXPECT_EQ(Names(), (std::vector<std::string>{"doc.vfk", name}));
  }
}

#ifdef _WIN32
// An output another program holds without sharing cannot be replaced: the
// system's own reason is given, the earlier file stays and nothing else is
// left.
TEST_F(OutputFile, ReportsTheSystemsReasonForAFailedReplace) {
  FreshPicture();
  const Bytes earlier(100, 'x');
  WriteFile("held.png", earlier);
  std::FILE* held = _wfsopen(FilePath("held.png").c_str(), L"rb", _SH_DENYRW);
  ASSERT_NE(held, nullptr);
  const auto run = Vfkthumb({"--size", "8", Path("doc.vfk"), Path("held.png")});
  std::fclose(held);
  EXPECT_EQ(run.status, vfkthumb::kExitError);
  EXPECT_NE(run.err.find("held.png: cannot write: "), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Input/output error"), std::string::npos) << run.err;
  EXPECT_EQ(Read(FilePath("held.png")), earlier);
  EXPECT_EQ(Names(), (std::vector<std::string>{"doc.vfk", "held.png"}));
}
#else
// Replacing keeps the earlier file's permissions and writes through a
// symbolic link to the file it names (a dangling one gets that file); other
// hard links to the replaced file keep the earlier bytes.
TEST_F(OutputFile, ReplacesKeepingPermissionsAndSymbolicLinks) {
  const Bytes fresh = FreshPicture();
  const Bytes earlier(100, 'x');
  WriteFile("private.png", earlier);
  fs::permissions(FilePath("private.png"), fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directory(FilePath("real"));
  WriteFile("real/target.png", earlier);
  fs::create_symlink("real/target.png", FilePath("link.png"));
  fs::create_symlink("real/new.png", FilePath("dangling.png"));
  WriteFile("linked.png", earlier);
  fs::create_hard_link(FilePath("linked.png"), FilePath("other-name.png"));
  for (const char* output : {"private.png", "link.png", "dangling.png", "linked.png"}) {
    SCOPED_TRACE(output);
    EXPECT_EQ(Vfkthumb({"--size", "8", Path("doc.vfk"), Path(output)}).status,
              vfkthumb::kExitWritten);
  }
  EXPECT_EQ(Read(FilePath("private.png")), fresh);
  EXPECT_EQ(fs::status(FilePath("private.png")).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(fs::is_symlink(FilePath("link.png")));
  EXPECT_EQ(Read(FilePath("real/target.png")), fresh);
  EXPECT_TRUE(fs::is_symlink(FilePath("dangling.png")));
  EXPECT_EQ(Read(FilePath("real/new.png")), fresh);
  EXPECT_EQ(Read(FilePath("linked.png")), fresh);
  EXPECT_EQ(Read(FilePath("other-name.png")), earlier);
  EXPECT_EQ(Names(), (std::vector<std::string>{"dangling.png", "doc.vfk", "link.png",
                                               "linked.png", "other-name.png", "private.png",
                                               "real"}));
}
#endif

}  // namespace
