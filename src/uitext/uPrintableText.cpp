#include "uPrintableText.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace orv {
namespace {

unsigned char ByteAt(std::string_view text, std::size_t at) { return static_cast<unsigned char>(text[at]); }

// The length of the valid UTF-8 character that `text` begins with; 0 when it
// begins with a byte that starts none (a lone continuation byte, an overlong
// form, a surrogate, a code point above U+10FFFF, a cut sequence).
std::size_t Utf8CharacterLength(std::string_view text) {
  const unsigned char lead = ByteAt(text, 0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range of the second byte
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead == 0xE0) {
    length = 3;
    low = 0xA0;  // no overlong forms
  } else if (lead == 0xED) {
    length = 3;
    high = 0x9F;  // no surrogates
  } else if (lead >= 0xE1 && lead <= 0xEF) {
    length = 3;
  } else if (lead == 0xF0) {
    length = 4;
    low = 0x90;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    length = 4;
  } else if (lead == 0xF4) {
    length = 4;
    high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || ByteAt(text, 1) < low || ByteAt(text, 1) > high) return 0;
  for (std::size_t at = 2; at < length; ++at)
    if ((ByteAt(text, at) & 0xC0) != 0x80) return 0;
  return length;
}

// Whether `character`, one valid UTF-8 character or one byte that starts
// none, is a control: C0, DEL, C1 as UTF-8 (C2 80 to C2 9F) or as a lone byte.
bool IsControl(std::string_view character) {
  const unsigned char lead = ByteAt(character, 0);
  if (character.size() == 1) return lead < 0x20 || lead == 0x7F || (lead >= 0x80 && lead < 0xA0);
  return lead == 0xC2 && ByteAt(character, 1) < 0xA0;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendEscaped(std::string& shown, std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    shown += "\\x";
    shown += kHexDigits[byte >> 4];
    shown += kHexDigits[byte & 0x0F];
  }
}

// "\u202E": a code point of the Basic Multilingual Plane, in four capital
// hexadecimal digits.
void AppendCodePoint(std::string& shown, char32_t point) {
  shown += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) shown += kHexDigits[(point >> shift) & 0x0F];
}

// Calls `visit` with each character of `text` in turn: each valid UTF-8
// character, or one byte that starts none.
template <class TVisit>
void ForEachCharacter(std::string_view text, TVisit visit) {
  while (!text.empty()) {
    const std::size_t length = Utf8CharacterLength(text);
    const std::string_view character = text.substr(0, length == 0 ? 1 : length);
    visit(character);
    text.remove_prefix(character.size());
  }
}

char32_t CodePoint(std::string_view character) {
  const unsigned char lead = ByteAt(character, 0);
  if (character.size() == 1) return lead;
  char32_t point = lead & (0xFF >> (character.size() + 1));
  for (std::size_t at = 1; at < character.size(); ++at) point = point << 6 | (ByteAt(character, at) & 0x3F);
  return point;
}

struct TRange {
  char32_t first;
  char32_t last;
};

// Combining marks and zero-width characters: they take no column of their own.
constexpr std::array kZeroWidth{
    TRange{0x0300, 0x036F}, TRange{0x0483, 0x0489}, TRange{0x0591, 0x05BD}, TRange{0x0610, 0x061A},
    TRange{0x064B, 0x065F}, TRange{0x0E31, 0x0E31}, TRange{0x0E34, 0x0E3A}, TRange{0x1AB0, 0x1AFF},
    TRange{0x1DC0, 0x1DFF}, TRange{0x200B, 0x200F}, TRange{0x2028, 0x202E}, TRange{0x2060, 0x2069},
    TRange{0x20D0, 0x20FF}, TRange{0xFE00, 0xFE0F}, TRange{0xFE20, 0xFE2F}, TRange{0xFEFF, 0xFEFF},
};

// East Asian wide and full-width characters and emoji: two columns each.
constexpr std::array kDoubleWidth{
    TRange{0x1100, 0x115F},   TRange{0x231A, 0x231B},   TRange{0x2329, 0x232A},   TRange{0x23E9, 0x23EC},
    TRange{0x25FD, 0x25FE},   TRange{0x2614, 0x2615},   TRange{0x2648, 0x2653},   TRange{0x26AA, 0x26AB},
    TRange{0x26BD, 0x26BE},   TRange{0x26F5, 0x26F5},   TRange{0x26FA, 0x26FA},   TRange{0x2705, 0x2705},
    TRange{0x270A, 0x270B},   TRange{0x2728, 0x2728},   TRange{0x274C, 0x274C},   TRange{0x2753, 0x2757},
    TRange{0x2795, 0x2797},   TRange{0x2B1B, 0x2B1C},   TRange{0x2B50, 0x2B50},   TRange{0x2E80, 0x303E},
    TRange{0x3041, 0x33FF},   TRange{0x3400, 0x4DBF},   TRange{0x4E00, 0x9FFF},   TRange{0xA000, 0xA4CF},
    TRange{0xA960, 0xA97F},   TRange{0xAC00, 0xD7A3},   TRange{0xF900, 0xFAFF},   TRange{0xFE10, 0xFE19},
    TRange{0xFE30, 0xFE6F},   TRange{0xFF00, 0xFF60},   TRange{0xFFE0, 0xFFE6},   TRange{0x16FE0, 0x18AFF},
    TRange{0x1B000, 0x1B2FF}, TRange{0x1F004, 0x1F004}, TRange{0x1F0CF, 0x1F0CF}, TRange{0x1F18E, 0x1F18E},
    TRange{0x1F191, 0x1F19A}, TRange{0x1F200, 0x1F251}, TRange{0x1F300, 0x1F64F}, TRange{0x1F680, 0x1F6FF},
    TRange{0x1F7E0, 0x1F7EB}, TRange{0x1F90C, 0x1F9FF}, TRange{0x1FA70, 0x1FAFF}, TRange{0x20000, 0x3FFFD},
};

template <std::size_t N>
bool InRanges(const std::array<TRange, N>& ranges, char32_t point) {
  const auto after = std::upper_bound(ranges.begin(), ranges.end(), point,
                                      [](char32_t value, const TRange& range) { return value < range.first; });
  return after != ranges.begin() && point <= std::prev(after)->last;
}

// What makes a terminal or a window show a line other than it is: the line
// and paragraph separators, the bidirectional embeddings and overrides
// (U+202A to U+202E) and the isolates (U+2066 to U+2069).
constexpr std::array kReordering{TRange{0x2028, 0x202E}, TRange{0x2066, 0x2069}};

// Whether `character` (as ForEachCharacter gives it) is one of kReordering,
// each of which takes three bytes.
bool IsReordering(std::string_view character) {
  return character.size() == 3 && InRanges(kReordering, CodePoint(character));
}

// Whether `character` (as ForEachCharacter gives it) is a byte that starts
// no valid UTF-8 character: a lone byte above ASCII.
bool StartsNoCharacter(std::string_view character) { return character.size() == 1 && ByteAt(character, 0) >= 0x80; }

std::size_t CharacterColumns(std::string_view character) {
  if (character.size() == 1) return 1;
  const char32_t point = CodePoint(character);
  if (InRanges(kZeroWidth, point)) return 0;
  return InRanges(kDoubleWidth, point) ? 2 : 1;
}

}  // namespace

std::size_t TextColumns(std::string_view text) {
  std::size_t columns = 0;
  ForEachCharacter(text, [&](std::string_view character) { columns += CharacterColumns(character); });
  return columns;
}

std::string_view FirstColumns(std::string_view text, std::size_t columns) {
  std::size_t length = 0;
  std::size_t used = 0;
  ForEachCharacter(text, [&](std::string_view character) {
    used += CharacterColumns(character);
    if (used <= columns) length += character.size();
  });
  return text.substr(0, length);
}

std::string_view LastColumns(std::string_view text, std::size_t columns) {
  // The end begins at the first character after which no more than
  // `columns` columns are left.
  std::size_t left = TextColumns(text);
  std::size_t start = 0;
  ForEachCharacter(text, [&](std::string_view character) {
    if (left <= columns) return;
    left -= CharacterColumns(character);
    start += character.size();
  });
  return text.substr(start);
}

std::string PrintableText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  ForEachCharacter(text, [&](std::string_view character) {
    if (IsControl(character) || StartsNoCharacter(character)) {
      AppendEscaped(shown, character);
    } else if (IsReordering(character)) {
      AppendCodePoint(shown, CodePoint(character));
    } else {
      shown += character;
    }
  });
  return shown;
}

std::string QuotedText(std::string_view text) { return '"' + PrintableText(text) + '"'; }

}  // namespace orv
