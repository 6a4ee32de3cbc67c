#include "support/scratch_folder.h"

#include <random>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace korven::testing_support {

scratch_folder::scratch_folder(const std::string& tag) {
    // create_directory makes a folder only where none is, so every folder gets a name of its own,
    // across test processes run side by side too.
    static std::mt19937_64 names{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("korven-" + tag + "-" + std::to_string(names() % 1000000000));
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            fs::permissions(path_, fs::perms(0755));
            return;
        }
    }
    throw std::runtime_error("cannot make a scratch folder for " + tag);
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
