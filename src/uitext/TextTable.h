#pragma once
// A table in text, as the summaries and the overview of the images print it.
#include <cstddef>
#include <string>
#include <vector>

namespace orv {

enum class TColumnAlign { Left, Right };

struct TTableColumn {
  std::string title;
  TColumnAlign align = TColumnAlign::Left;
  std::size_t width = 0;  // at least this many characters, the title's at least
};

// The title line and one line for each row, each ending with "\n": every
// column as wide as its widest cell, two spaces between columns, the last
// column not padded. A row has a cell for every column.
std::string TableText(const std::vector<TTableColumn>& columns, const std::vector<std::vector<std::string>>& rows);

}  // namespace orv
