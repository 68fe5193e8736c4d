/*
 * Sorts the lines of an image by how they are to be sent, without sending anything, and stops at
 * the first that does not decode.
 */
#include "ImageLines.h"

#include "catalogue/uFWVersions.h"
#include "link/BootloaderProtocol.h"
#include "link/HexRecord.h"

namespace orv {

TImageLines ReadImageLines(std::int32_t source) {
  TImageLines lines;
  const std::int32_t last = GetImageLastLine(source);
  lines.last = last;
  lines.endsWithEndRecord = last >= 1 && GetImageLine(source, last) == kEndRecord;
  // A negative count cast to size_t would be a huge reservation.
  if (last > 0) lines.kinds.reserve(static_cast<std::size_t>(last));
  THexRecord record{};
  for (std::int32_t index = 0; index < last; ++index) {
    if (!DecodeRecordLine(GetImageLine(source, index), record)) {
      // This line gets no kind, so `kinds` then holds exactly `index` entries.
      lines.unreadable = index;
      break;
    }
    TLineKind kind = TLineKind::NotSent;
    if (record[kRecLength] == kBlockLength && record[kRecType] == kRecordTypeData)
      kind = MakeWord(record[kRecAddrHigh], record[kRecAddrLow]) == kVectorBlock ? TLineKind::VectorBlock
                                                                               : TLineKind::Block;
    lines.kinds.push_back(kind);
  }
  return lines;
}

}  // namespace orv
