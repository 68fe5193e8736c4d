#include "ScreenLines.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "uitext/uPrintableText.h"

namespace orv {
namespace {

constexpr std::string_view kEllipsis = "…";
constexpr std::string_view kColumnGap = "  ";
// A port name is never shortened below its first 5 and last 12 columns.
constexpr std::size_t kPortHeadAtLeast = 5;
constexpr std::size_t kPortTailAtLeast = 12;
constexpr std::size_t kShortestPort = kPortHeadAtLeast + 1 + kPortTailAtLeast;
// A step text cut shorter than this (its separator and its "…" counted: three
// characters of its own) says nothing: it is left out.
constexpr std::size_t kShortestStep = 6;

// The columns of `parts`, without those that give way as `left` says.
std::size_t PartsColumns(const std::vector<TLinePart>& parts, std::optional<TGiveWay> left = std::nullopt) {
  std::size_t columns = 0;
  for (const TLinePart& part : parts)
    if (part.giveWay != left) columns += TextColumns(part.text);
  return columns;
}

// The widest port column that lets `parts` keep what they would keep in the
// narrowest one, `shortest`, in `room` columns (the gap included): the name
// gives way before the step texts, and they before the state.
std::size_t PortColumnFor(const std::vector<TLinePart>& parts, std::size_t shortest, std::size_t room) {
  const auto widestWith = [&](std::size_t body) -> std::optional<std::size_t> {
    if (shortest + kColumnGap.size() + body > room) return std::nullopt;
    return room - kColumnGap.size() - body;
  };
  if (const auto column = widestWith(PartsColumns(parts))) return *column;
  if (widestWith(PartsColumns(parts, TGiveWay::Step))) return shortest;  // the step texts are cut
  if (const auto column = widestWith(PartsColumns(parts, TGiveWay::State))) return *column;
  return shortest;
}

// `port` in exactly `columns` columns: padded, or shortened in its middle.
std::string PortInColumn(const std::string& port, std::size_t columns) {
  std::string shown = port;
  if (TextColumns(port) > columns) {
    const std::size_t room = std::max(columns, kShortestPort) - TextColumns(kEllipsis);
    // The end tells adapters apart (a serial number, a USB path), so it gets the larger share.
    const std::size_t head = room / 3;
    shown = std::string(FirstColumns(port, head)) + std::string(kEllipsis) +
            std::string(LastColumns(port, room - head));
  }
  const std::size_t used = TextColumns(shown);
  if (used < columns) shown.append(columns - used, ' ');
  return shown;
}

// `parts` with their step texts cut to what `room` leaves them, and without
// the states when `withoutStates`.
std::vector<TLinePart> GiveWay(std::vector<TLinePart> parts, bool withoutStates, std::size_t room) {
  if (withoutStates) std::erase_if(parts, [](const TLinePart& part) { return part.giveWay == TGiveWay::State; });
  std::size_t fixed = 0;
  for (const TLinePart& part : parts)
    if (part.giveWay != TGiveWay::Step) fixed += TextColumns(part.text);
  std::size_t stepRoom = room > fixed ? room - fixed : 0;
  for (TLinePart& part : parts) {
    if (part.giveWay != TGiveWay::Step) continue;
    const std::size_t wanted = TextColumns(part.text);
    if (wanted > stepRoom) {
      part.text = stepRoom < kShortestStep
                      ? std::string()
                      : std::string(FirstColumns(part.text, stepRoom - TextColumns(kEllipsis))) +
                            std::string(kEllipsis);
    }
    stepRoom -= std::min(stepRoom, TextColumns(part.text));
  }
  return parts;
}

// The parts in `room` columns: step texts cut first, then the states left out.
std::string FitParts(const std::vector<TLinePart>& parts, std::size_t room) {
  std::vector<TLinePart> fitted = parts;
  if (PartsColumns(fitted) > room) fitted = GiveWay(parts, false, room);
  if (PartsColumns(fitted) > room) fitted = GiveWay(parts, true, room);
  return WholeText(fitted);
}

}  // namespace

std::string WholeText(const std::vector<TLinePart>& parts) {
  std::string text;
  for (const TLinePart& part : parts) text += part.text;
  return text;
}

std::vector<std::string> FitScreen(const std::vector<TScreenLine>& lines, std::size_t columns) {
  const std::size_t usable = std::max<std::size_t>(columns, 2) - 1;
  std::size_t longestPort = 0;
  for (const TScreenLine& line : lines) longestPort = std::max(longestPort, TextColumns(line.port));
  const std::size_t shortestColumn = std::min(longestPort, kShortestPort);
  std::size_t portColumn = longestPort;
  for (const TScreenLine& line : lines)
    if (!line.port.empty()) portColumn = std::min(portColumn, PortColumnFor(line.parts, shortestColumn, usable));
  portColumn = std::max(portColumn, shortestColumn);

  std::vector<std::string> shown;
  for (const TScreenLine& line : lines) {
    std::string text;
    std::size_t room = usable;
    if (!line.port.empty()) {
      text = PortInColumn(line.port, portColumn) + std::string(kColumnGap);
      room -= std::min(room, TextColumns(text));
    }
    text += FitParts(line.parts, room);
    shown.emplace_back(FirstColumns(text, usable));
  }
  return shown;
}

}  // namespace orv
