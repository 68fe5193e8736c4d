#pragma once
// The lines that the several-ports runner and the bench redraw in place on a
// terminal, fitted to its width: one row per line, never wrapped, and what
// the operator must read (PASSED or FAILED, the exit status, "take it off",
// the percent and the time left) never cut while the terminal can show it.
// A pure function of the lines and the width: no terminal, thread or file.
#include <cstddef>
#include <string>
#include <vector>

namespace orv {

// How a part of a line gives way when the line is too long for the terminal.
// The port name is shortened first; then the step texts are cut at their
// end, then the logger's state is left out. A line that is still too long is
// cut at the width.
enum class TGiveWay {
  Never,  // stays whole
  Step,   // the last step's text, or why the port cannot be opened: cut at its end
  State,  // the logger's state, which is also said above the lines: left out whole
};

struct TLinePart {
  std::string text;  // printable, with its separator from the part before
  TGiveWay giveWay = TGiveWay::Never;
};

struct TScreenLine {
  std::string port;  // printable; empty for a line without a port column
  std::vector<TLinePart> parts;
};

// The parts as one text, whole.
std::string WholeText(const std::vector<TLinePart>& parts);

// The port names in a column as wide as the longest one (or as narrow as the
// lines need), two blanks, then the parts. A line takes at most `columns` - 1
// columns: a terminal that wraps at once when the last column is written
// would otherwise show it on two rows. A port name that does not fit is
// shortened in its middle with "…", keeping its start and at least its last
// 12 columns, which tell adapters apart.
std::vector<std::string> FitScreen(const std::vector<TScreenLine>& lines, std::size_t columns);

}  // namespace orv
