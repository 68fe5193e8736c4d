/*
 * Judges an update from the virtual logger's side, by comparing flash contents and by replaying
 * the flash changes in order. Both checks are pure functions of their arguments. The first looks
 * at the final state, the second at the moments when the vector block was written.
 */
#include "Oracle.h"

#include <set>

#include "link/BootloaderProtocol.h"

namespace orv::campaign {

std::size_t WrongBytes(const sim::TFlash& flash, const sim::TFlash& image) {
  std::size_t wrong = 0;
  for (const auto& [block, data] : image) {
    const auto written = flash.find(block);
    if (written == flash.end()) {
      wrong += data.size();
      continue;
    }
    for (std::size_t i = 0; i < data.size(); ++i) wrong += written->second[i] != data[i] ? 1 : 0;
  }
  // The first pass sees only the image's blocks; this one adds stray blocks, so a flash with extra
  // data is not taken for a match.
  for (const auto& [block, data] : flash)
    if (!image.contains(block)) wrong += data.size();
  return wrong;
}

std::optional<std::string> VectorBlockTooEarly(const std::vector<sim::TFlashChange>& changes,
                                               const sim::TFlash& image) {
  using TKind = sim::TFlashChange::TKind;
  bool erased = false;
  std::set<std::uint16_t> rightSinceErase;  // blocks written with the image's data since the last erase
  for (std::size_t at = 0; at < changes.size(); ++at) {
    const sim::TFlashChange& change = changes[at];
    if (change.kind == TKind::Erase) {
      erased = true;
      // An erase voids earlier writes, so blocks written before a restarted update do not count
      // for the new one.
      rightSinceErase.clear();
      continue;
    }
    if (change.block != kVectorBlock) {
      const auto expected = image.find(change.block);
      if (expected != image.end() && expected->second == change.data) {
        rightSinceErase.insert(change.block);
      } else {
        // A later wrong write takes back an earlier right one: what counts is the last data
        // written to the block.
        rightSinceErase.erase(change.block);
      }
      continue;
    }
    const std::string when = "vector block written (flash change " + std::to_string(at + 1) + ")";
    if (!erased) return when + " without a programming start before it";
    // With blocks A and B besides the vector block, the changes erase, A, vector block are
    // reported for B. The vector block's own data is not judged here.
    for (const auto& entry : image) {
      const std::uint16_t block = entry.first;
      if (block != kVectorBlock && !rightSinceErase.contains(block))
        return when + " before block " + std::to_string(block) + " held the image's data";
    }
  }
  return std::nullopt;
}

}  // namespace orv::campaign
