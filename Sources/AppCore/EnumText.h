#pragma once
// Closed vocabularies stored and exchanged by raw text. Each enumeration specialises EnumText with
// the raw texts of its cases in declaration order; the helpers below give raw values, exact
// (case-sensitive, untrimmed) construction from text and the list of all cases.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tolva {

template <class E>
struct EnumText;  // static constexpr std::array<std::string_view, N> raw;

template <class E>
constexpr std::string_view rawValue(E value) {
    return EnumText<E>::raw[static_cast<std::size_t>(value)];
}

template <class E>
constexpr std::optional<E> enumFromRaw(std::string_view text) {
    const auto& raw = EnumText<E>::raw;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == text) return static_cast<E>(i);
    }
    return std::nullopt;
}

template <class E>
constexpr auto allCases() {
    constexpr std::size_t n = EnumText<E>::raw.size();
    std::array<E, n> cases{};
    for (std::size_t i = 0; i < n; ++i) cases[i] = static_cast<E>(i);
    return cases;
}

}  // namespace tolva
