// Whether a folder keeps names apart that differ only in letter case: the probe behind the rule that
// two reports in other letter case are one file only where the folder folds case.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "base/platform.h"
#include "support/scratch_folder.h"
#include "support/whole_file.h"

namespace fs = std::filesystem;

namespace korven {
namespace {

TEST(FolderCase, TheProbeAgreesWithTheFolderAndLeavesNothingBehind) {
    testing_support::scratch_folder scratch{"case"};
    fs::path folder = scratch / "work";
    fs::create_directory(folder);
    testing_support::write_file(folder / "name", "x");
    // Whether the other-case spelling finds the same file, seen from outside the program.
    bool apart = !fs::exists(folder / "NAME");
    EXPECT_EQ(apart, folder_keeps_case_apart(folder.string().c_str()));
#ifdef _WIN32
    EXPECT_FALSE(folder_keeps_case_apart(folder.string().c_str()));  // Windows always folds case
#endif
    EXPECT_EQ(1, std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    // Where no probe can be made, the folder counts as one that folds case: the careful answer.
    EXPECT_FALSE(folder_keeps_case_apart((folder / "missing").string().c_str()));
}

}  // namespace
}  // namespace korven
