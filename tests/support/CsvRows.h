#pragma once
// The record's oracle: the cells of a CSV file as a spreadsheet reads them.
#include <filesystem>
#include <string>
#include <vector>

namespace orv::test {

// The rows of a CSV file, its header first; a quoted cell may hold commas,
// doubled quotes and line breaks.
std::vector<std::vector<std::string>> CsvRows(const std::filesystem::path& path);

}  // namespace orv::test
