/*
 * Moves whole byte strings to and from disk in binary mode, so CR LF pairs pass unchanged, and
 * with KORVEN_ZLIB set packs them as gzip in memory.
 */
#include "support/whole_file.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#if KORVEN_ZLIB
#include <zlib.h>
#endif

namespace korven::testing_support {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // A file that did not open adds nothing here, so it gives the same empty string as an empty
    // file.
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a write that fails only then is caught below.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

#if KORVEN_ZLIB
std::string gzipped(std::string_view bytes) {
    z_stream stream{};
    constexpr int gzip_window = 15 + 16;  // zlib's way of asking for a gzip header and trailer
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, gzip_window, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("zlib cannot compress");
    }
    // Sized for the worst case, so that a single Z_FINISH call can complete the stream.
    std::string packed(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    int result = deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    // Comes before the check so that the throw does not leak zlib's state.
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        throw std::runtime_error("zlib cannot compress");
    }
    return packed;
}
#endif

}  // namespace korven::testing_support
