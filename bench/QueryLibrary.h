#pragma once
// The large generated library of the benchmarks (see QueryLibrary.cpp).
#include <cstddef>
#include <filesystem>

namespace tolva::bench {

// A word that about one message in fifty holds.
inline constexpr const char* kSearchWord = "deploy";

// Writes the library of `conversations` conversations into the home folder `home` (its
// application-support folder), unless a marker there says it holds that library already.
void ensureQueryLibrary(const std::filesystem::path& home, std::size_t conversations);

}  // namespace tolva::bench
