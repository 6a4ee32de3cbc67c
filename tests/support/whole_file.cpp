/*
 * Moves whole files to and from strings in binary mode, so that line ends pass unchanged.
 */
#include "support/whole_file.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korven::testing_support {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so the check below also sees a write that fails only at
    // this point.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace korven::testing_support
