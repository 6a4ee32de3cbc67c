// Whole files read and written as bytes, for the tests and the fuzz targets alike.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace korven::testing_support {

/// The bytes of a file, empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

/// Replaces the file's bytes with these; throws std::runtime_error when they cannot be written,
/// so that a test never runs on an input it did not get.
void write_file(const std::filesystem::path& path, std::string_view bytes);

#if KORVEN_ZLIB
/// The bytes as gzip writes them, one member; throws std::runtime_error when zlib cannot.
std::string gzipped(std::string_view bytes);
#endif

}  // namespace korven::testing_support
