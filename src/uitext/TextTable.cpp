#include "TextTable.h"

#include <algorithm>

#include "uPrintableText.h"

namespace orv {

std::string TableText(const std::vector<TTableColumn>& columns, const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths;
  for (const TTableColumn& column : columns) widths.push_back(std::max(column.width, TextColumns(column.title)));
  for (const auto& row : rows)
    for (std::size_t i = 0; i < columns.size(); ++i) widths[i] = std::max(widths[i], TextColumns(row[i]));

  std::string text;
  const auto addLine = [&](auto cellOf) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const std::string& cell = cellOf(i);
      const bool last = i + 1 == columns.size();
      const std::string padding(widths[i] - TextColumns(cell), ' ');
      if (columns[i].align == TColumnAlign::Right) text += padding;
      text += cell;
      if (last) break;
      if (columns[i].align == TColumnAlign::Left) text += padding;
      text += "  ";
    }
    text += '\n';
  };
  addLine([&](std::size_t i) -> const std::string& { return columns[i].title; });
  for (const auto& row : rows) addLine([&](std::size_t i) -> const std::string& { return row[i]; });
  return text;
}

}  // namespace orv
