/*
 * Supplies the images a case writes, both as input for the updater and as the flash contents
 * expected afterwards. The short image is cut from the built-in one, written as firmware text and
 * read back through ReadFirmware into the global file image. UseImage therefore has to run before
 * source 0 is decoded with ImageFlash.
 */
#include "CampaignImage.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "catalogue/TextLines.h"
#include "catalogue/uFWVersions.h"
#include "link/BootloaderProtocol.h"
#include "link/HexRecord.h"

namespace orv::campaign {
namespace {

constexpr std::int32_t kFileSource = 0;
constexpr std::int32_t kBuiltInSource = 1;
constexpr const char* kEndRecord = ":00000001FF";

bool IsVectorBlock(const std::string& line) {
  THexRecord record{};
  return DecodeRecordLine(line, record) && record[kRecLength] == kBlockLength &&
         MakeWord(record[kRecAddrHigh], record[kRecAddrLow]) == kVectorBlock;
}

}  // namespace

const char* ImageName(TImageKind kind) { return kind == TImageKind::Short ? "short" : "builtin"; }

// Takes the first 31 lines other than the vector block and puts that block at index 31 / 2 = 15,
// with 15 lines before it and 16 after. The scan runs through the whole built-in image even when
// the 31 are found, because the vector block may come later.
std::string ShortImageFile() {
  // The header lines are the firmware file's own, as its maker wrote them.
  std::ifstream firmware(ORV_FIRMWARE_FILE, std::ios::binary);
  if (!firmware) throw std::runtime_error(std::string("cannot read ") + ORV_FIRMWARE_FILE);
  std::string text;
  // Header lines are recognised by their equals sign; the firmware file's other lines are left
  // out.
  for (std::string line; ReadTextLine(firmware, line);)
    if (line.find('=') != std::string::npos) text += line + "\r\n";
  std::vector<std::string> blocks;
  std::string vectorLine;
  for (std::int32_t index = 0; index < GetImageLastLine(kBuiltInSource); ++index) {
    const std::string line = GetImageLine(kBuiltInSource, index);
    if (IsVectorBlock(line)) {
      vectorLine = line;
    } else if (blocks.size() < static_cast<std::size_t>(kShortImageBlocks - 1)) {
      blocks.push_back(line);
    }
  }
  if (vectorLine.empty()) throw std::runtime_error("the built-in image has no vector block");
  // The vector block stands amid the others, as in the built-in image, so
  // that the updater has to hold it back.
  blocks.insert(blocks.begin() + blocks.size() / 2, vectorLine);
  for (const std::string& line : blocks) text += line + "\r\n";
  return text + kEndRecord + "\r\n";
}

std::int32_t UseImage(TImageKind kind) {
  // Leaves the global file image as it was, so a short image loaded earlier stays there
  // unselected.
  if (kind == TImageKind::BuiltIn) return -1;
  std::istringstream file(ShortImageFile());
  ReadFirmware(file, gFileHeader, gFileLines);
  return kFileSource;
}

sim::TFlash ImageFlash(std::int32_t source) {
  sim::TFlash flash;
  for (std::int32_t index = 0; index < GetImageLastLine(source); ++index) {
    THexRecord record{};
    // Lines that do not decode, are not data or do not fill a whole block are skipped, so they
    // never count as expected flash.
    if (!DecodeRecordLine(GetImageLine(source, index), record) || record[kRecLength] != kBlockLength ||
        record[kRecType] != kRecordTypeData)
      continue;
    // A later line for the same address overwrites the earlier one, so the size of the map is the
    // number of distinct blocks.
    sim::TFlashBlock& block = flash[MakeWord(record[kRecAddrHigh], record[kRecAddrLow])];
    std::copy_n(record.begin() + kRecData, kBlockLength, block.begin());
  }
  return flash;
}

}  // namespace orv::campaign
