#pragma once
// Names that are compared in any case (the desktop program's option words,
// Windows port and device names): only A to Z fold, so that the comparison
// never depends on the locale.
#include <algorithm>
#include <string_view>

namespace orv {

template <class TChar>
constexpr TChar FoldAscii(TChar c) {
  return c >= TChar('A') && c <= TChar('Z') ? static_cast<TChar>(c - TChar('A') + TChar('a')) : c;
}

template <class TChar>
bool EqualFolded(std::basic_string_view<TChar> text, std::basic_string_view<TChar> other) {
  return std::ranges::equal(text, other, [](TChar a, TChar b) { return FoldAscii(a) == FoldAscii(b); });
}

template <class TChar>
bool StartsWithFolded(std::basic_string_view<TChar> text, std::basic_string_view<TChar> prefix) {
  return text.size() >= prefix.size() && EqualFolded(text.substr(0, prefix.size()), prefix);
}

}  // namespace orv
