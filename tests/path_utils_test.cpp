// The upward asset search.
#include "FatalReport.h"
#include "OutputCapture.h"
#include "PathUtils.h"
#include "Utils.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// A scratch directory tree removed again at the end of the test.
class ScratchTree {
 public:
  // The root is named after the process id, so test processes running at the same time get
  // separate trees. A tree left behind under the same name is removed before the directories are
  // created.
  ScratchTree() : root_(fs::temp_directory_path() / ("quillfrost-path-" + std::to_string(::getpid()))) {
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  // The whole tree is removed on destruction, along with whatever a test created under it.
  ~ScratchTree() { fs::remove_all(root_); }

  // Creates the directory and any parents if they are missing, then returns its full path.
  fs::path dir(const std::string& relative) const {
    fs::create_directories(root_ / relative);
    return root_ / relative;
  }
  // Creates the parent directories, then writes a one-byte file; the temporary ofstream is closed
  // at the end of the statement, so the file exists with its content on return.
  fs::path file(const std::string& relative) const {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
    return path;
  }

 private:
  fs::path root_;
};

// candidates is an out parameter that collects every match found on the way up, and it is filled
// even when the search ends in a fatal report.
std::string search(const fs::path& from, const std::string& relative, std::vector<std::string>& candidates) {
  return tovSearchUpwards(from, relative, candidates);
}

TEST(AssetSearch, FindsTheOneMatchBetweenExecutableAndProjectRoot) {
  ScratchTree tree;
  // The CMakeLists.txt makes project/ the last directory searched from build/bin. That is why
  // d.ini, one level above it, is not found.
  tree.file("project/CMakeLists.txt");
  const fs::path exe = tree.dir("project/build/bin");
  const struct {
    const char* file;
    const char* lookup;
    bool found;
  } cases[] = {
      {"project/build/bin/assets/a.ini", "assets/a.ini", true},  // next to the executable
      {"project/build/assets/b.ini", "assets/b.ini", true},      // in a parent below the root
      {"project/assets/c.ini", "assets/c.ini", true},            // in the project root itself
      {"d.ini", "d.ini", false},                                 // above the project root
      {"project/build/bin/assets/e.ini/inner", "assets/e.ini", false},  // a directory is no match
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Files from earlier cases stay in the tree, but each case looks up its own name, so no two
    // cases collide.
    const fs::path expected = tree.file(c.file);
    std::vector<std::string> candidates;
    const std::string result = search(exe, c.lookup, candidates);
    EXPECT_EQ(result, c.found ? expected.string() : "");
  }
}

TEST(AssetSearch, ExecutableDirectoryWithCMakeListsIsTheOnlyOneSearched) {
  ScratchTree tree;
  tree.file("top/only.ini");
  tree.file("top/exe/CMakeLists.txt");
  std::vector<std::string> candidates;
  // The CMakeLists.txt sits in the starting directory itself, so the search stops there, and
  // only.ini one level up is never seen.
  EXPECT_EQ(search(tree.dir("top/exe"), "only.ini", candidates), "");
}

TEST(AssetSearch, WithoutCMakeListsTheSearchReachesTheRoot) {
  ScratchTree tree;
  // No CMakeLists.txt exists anywhere in this tree, so nothing stops the walk before the
  // filesystem root.
  const fs::path deep = tree.dir("a/b/c/d");
  std::vector<std::string> candidates;
  // An absolute path names the same file at every level up to the root: many matches.
  const fs::path file = tree.file("a/target.ini");
  EXPECT_EQ(fatalReportOf([&] { search(deep, file.string(), candidates); }).message,
            "Remove all duplicates to fix this!");
  // More than four candidates: the four levels a/b/c/d below the scratch root, plus the levels
  // above it, each report the same absolute file.
  EXPECT_GT(candidates.size(), 4u);
}

TEST(AssetSearch, SeveralMatchesAreListedNearestFirstAndEndTheProgram) {
  ScratchTree tree;
  tree.file("project/CMakeLists.txt");
  const fs::path near = tree.file("project/build/bin/assets/x.ini");
  const fs::path far = tree.file("project/build/assets/x.ini");
  std::vector<std::string> candidates;
  const FatalReport fatal = fatalReportOf([&] { search(tree.dir("project/build/bin"), "assets/x.ini", candidates); });
  EXPECT_EQ(fatal.message, "Remove all duplicates to fix this!");
  const std::string& out = fatal.output;
  // The positions of the five expected lines are compared below, so the check covers their order
  // as well as their presence.
  const size_t ambiguous = out.find("WARNING: Ambiguous asset file path: 'assets/x.ini' (in PathUtils.cpp at line #");
  const size_t found = out.find(
      "WARNING: Found this path at multiple locations. Don't know which one shall be used. Candidates are: (in ");
  const size_t first = out.find("LOG:       - " + near.string() + " (in PathUtils.cpp");
  const size_t second = out.find("LOG:       - " + far.string() + " (in PathUtils.cpp");
  const size_t fatalLine = out.find(fatalLineStart("Remove all duplicates to fix this!", "PathUtils.cpp"));
  ASSERT_NE(ambiguous, std::string::npos) << out;
  ASSERT_NE(found, std::string::npos) << out;
  ASSERT_NE(first, std::string::npos) << out;
  ASSERT_NE(second, std::string::npos) << out;
  ASSERT_NE(fatalLine, std::string::npos) << out;
  // The order is: both warnings, then the candidates nearest first (bin/assets before
  // build/assets), and the fatal line last.
  EXPECT_LT(ambiguous, found);
  EXPECT_LT(found, first);
  EXPECT_LT(first, second);
  EXPECT_LT(second, fatalLine);
}

TEST(AssetSearch, FromTheRealExecutable) {
  const fs::path exeDir = tovGetExecutableDirectory();
  EXPECT_TRUE(fs::exists(exeDir / "path_utils_test"));
  // QUILLFROST_SOURCE_DIR must be defined for this test's build; the real asset is expected under
  // the source tree.
  EXPECT_EQ(tovFindAssetPath("assets/settings/window.ini"),
            (fs::path(QUILLFROST_SOURCE_DIR) / "assets/settings/window.ini").string());
  // A missing asset makes tovFindAssetPath return an empty string, while tovFindFile below ends in
  // a fatal report for the same kind of miss.
  EXPECT_EQ(tovFindAssetPath("assets/settings/missing.ini"), "");
  const std::string missing = "Could not find shader file: assets/shaders_vk/missing.vert";
  const FatalReport fatal = fatalReportOf([] { tovFindFile("assets/shaders_vk/missing.vert"); });
  EXPECT_EQ(fatal.message, missing);
  EXPECT_EQ(fatal.output.rfind(fatalLineStart(missing, "PathUtils.cpp"), 0), 0u) << fatal.output;
}

TEST(AssetSearch, FileExistsOnlyForReadableFiles) {
  ScratchTree tree;
  const fs::path file = tree.file("f.txt");
  EXPECT_TRUE(tovFileExists(file.string()));
  // A directory does not count as an existing file, even though the path exists.
  EXPECT_FALSE(tovFileExists(tree.dir("d").string()));
  EXPECT_FALSE(tovFileExists((file.parent_path() / "none.txt").string()));
}

// A FIFO or a device is never an asset: opening a FIFO for reading waits for a writer, and
// reading /dev/zero never ends. The test holds its FIFO open for writing, so that a check that
// opens it anyway comes back at once (and wrongly true) instead of blocking.
TEST(AssetSearch, OnlyRegularFilesAndLinksToThemCount) {
  ScratchTree tree;
  const fs::path file = tree.file("regular.ini");
  const fs::path fifo = tree.dir("kinds") / "fifo.ini";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // O_RDWR lets the open succeed on a FIFO that has no reader, and O_NONBLOCK keeps it from
  // waiting. This descriptor is the writer that makes a wrongful open of the FIFO return at once.
  const int fifoWriter = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fifoWriter, 0);
  const fs::path linkToFile = tree.dir("kinds") / "link-to-regular.ini";
  fs::create_symlink(file, linkToFile);
  const fs::path linkToZero = tree.dir("kinds") / "link-to-zero.ini";
  // A symlink to a device must be refused like the device itself, so the check looks at the link's
  // target.
  fs::create_symlink("/dev/zero", linkToZero);
  const fs::path linkToDirectory = tree.dir("kinds") / "link-to-directory.ini";
  fs::create_symlink(tree.dir("d"), linkToDirectory);
  const struct {
    fs::path path;
    bool exists;
  } cases[] = {
      {file, true}, {linkToFile, true}, {fifo, false}, {linkToZero, false}, {linkToDirectory, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(tovFileExists(c.path.string()), c.exists);
  }
  // The writer is held open until all cases have been checked.
  close(fifoWriter);
}

// Searched upwards, an absolute path would be found once per level and end as ambiguous.
TEST(AssetSearch, AbsolutePathNamesOneFile) {
  ScratchTree tree;
  const fs::path file = tree.file("absolute/renderer.ini");
  // Output is captured to show that absolute lookups print nothing, whether they hit or miss.
  OutputCapture capture;
  EXPECT_EQ(tovFindAssetPath(file.string()), file.string());
  EXPECT_EQ(tovFindAssetPath((file.parent_path() / "missing.ini").string()), "");
  // An absolute path to a directory is not an asset, so the result is empty just as for a missing
  // file.
  EXPECT_EQ(tovFindAssetPath(file.parent_path().string()), "");
  EXPECT_EQ(capture.text(), "");
}

}  // namespace
