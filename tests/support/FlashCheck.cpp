#include "FlashCheck.h"

#include <algorithm>

#include "catalogue/uFWVersions.h"
#include "link/HexRecord.h"

namespace orv::test {

::testing::AssertionResult FlashHoldsImage(const sim::TFlash& flash, std::int32_t source) {
  const std::int32_t last = GetImageLastLine(source);
  std::size_t blocks = 0;
  // Every line before the end record is one data block.
  for (std::int32_t index = 0; index < last; ++index) {
    THexRecord record{};
    if (!DecodeRecordLine(GetImageLine(source, index), record))
      return ::testing::AssertionFailure() << "line " << index << " of image " << source << " does not decode";
    const auto block = MakeWord(record[kRecAddrHigh], record[kRecAddrLow]);
    const auto found = flash.find(block);
    if (found == flash.end()) return ::testing::AssertionFailure() << "block " << block << " was not written";
    // The length of the stored block decides how many record bytes are compared.
    if (!std::equal(found->second.begin(), found->second.end(), record.begin() + kRecData))
      return ::testing::AssertionFailure() << "block " << block << " differs from the image";
    ++blocks;
  }
  // The loop cannot notice a block that the image lacks; it shows only here, as a larger flash.
  if (flash.size() != blocks)
    return ::testing::AssertionFailure() << flash.size() << " blocks written, the image has " << blocks;
  return ::testing::AssertionSuccess();
}

}  // namespace orv::test
