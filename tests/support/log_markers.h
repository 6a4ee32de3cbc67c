// The marker texts of the usage log in the order the program tries them, written out here rather
// than taken from the program, so that the tests and the fuzz targets check its table against them.
#pragma once

#include <cstddef>
#include <iterator>

namespace korven::testing_support {

inline constexpr const char* markers_in_order[] = {
    "Telix Usage Log Opened.",
    "Elapsed time online ",
    "Connected with :",
    "At phone #",
    "Settings",
    "Download using",
    "Upload using",
    "++ File :",
    "Chars per second",
    "Exiting",
    "Voice",
    "Hangup command selected.",
    "Telix Usage Log Closed",
};
inline constexpr std::size_t marker_count = std::size(markers_in_order);

}  // namespace korven::testing_support
