#include "support/scratch_folder.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace korven::testing_support {

scratch_folder::scratch_folder(const std::string& tag) {
    // mkdtemp gives every folder a name of its own, across test processes run side by side too.
    std::string pattern = (fs::temp_directory_path() / ("korven-" + tag + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch folder " + pattern);
    }
    path_ = pattern;
    fs::permissions(path_, fs::perms(0755));
}

scratch_folder::~scratch_folder() {
    if (!kept_) {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
}

void scratch_folder::renew() const {
    fs::remove_all(path_);
    fs::create_directory(path_);
    fs::permissions(path_, fs::perms(0755));
}

}  // namespace korven::testing_support
