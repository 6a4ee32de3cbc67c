// The random source of the tests: a fixed seed, so that every run tests the same inputs.
#pragma once

#include <random>

namespace korven::testing_support {

inline std::mt19937 seeded(unsigned seed) { return std::mt19937(seed); }

}  // namespace korven::testing_support
