// A folder of a test's own under $TMPDIR (or /tmp), removed with everything in it at its end.
#pragma once

#include <filesystem>
#include <string>

namespace korven::testing_support {

class scratch_folder {
public:
    /// Makes a new, empty folder whose name begins with "korven-" and `tag`, of mode 0755 (a run
    /// as another user reaches it); throws std::runtime_error when it cannot.
    explicit scratch_folder(const std::string& tag);
    ~scratch_folder();
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;
    scratch_folder(scratch_folder&&) = delete;
    scratch_folder& operator=(scratch_folder&&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

    /// Makes the folder anew under its name, empty and with its first owner and mode, for the next
    /// case of a table.
    void renew() const;
    /// Leaves the folder in place at the end, for a look after a failure.
    void keep() { kept_ = true; }

private:
    std::filesystem::path path_;
    bool kept_ = false;
};

}  // namespace korven::testing_support
