#pragma once
// Names that are compared in any case (the desktop program's option words,
// Windows port and device names): only A to Z fold, so that the comparison
// never depends on the locale.
namespace orv {

template <class TChar>
constexpr TChar FoldAscii(TChar c) {
  return c >= TChar('A') && c <= TChar('Z') ? static_cast<TChar>(c - TChar('A') + TChar('a')) : c;
}

}  // namespace orv
