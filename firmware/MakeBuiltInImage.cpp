// Writes the built-in image's firmware file: the eight header lines, then one
// 64-byte data record per block in writing order (the application blocks below
// the vector block, the vector block, the blocks above 64 KiB) and the end
// record, every line ending with CR LF.
//
// We have no real logger firmware, so the data bytes are synthetic: each block
// is filled from a small generator seeded by its block number, which makes the
// file reproducible byte for byte. Build and run:
//   ninja -C build orv_make_builtin_image
//   build/src/catalogue/orv_make_builtin_image firmware/Orv7WD_V1_52_PF15_PR19_BL3_0.txt
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "link/HexRecord.h"

namespace {

constexpr std::string_view kHeader[] = {
    "bootloader=3", "bootloader version=0", "class=26135", "versionH=1",
    "versionL=52",  "platform=15",          "print=19",    "date=25.10.2017 16:43:58",
};

// Block numbers (64-byte units of the logger's byte addresses), inclusive.
struct TBlockRange {
  std::uint16_t first;
  std::uint16_t last;
};

// Application code at 0x8000-0xF63F, the vector block at 0xF7C0, and the code
// above 64 KiB at 0x10000-0x21A3F.
constexpr TBlockRange kBlocks[] = {{0x0200, 0x03D8}, {0x03DF, 0x03DF}, {0x0400, 0x0868}};

// mulberry32: any 32-bit state is a valid seed.
std::uint32_t NextRandom(std::uint32_t& state) {
  state += 0x6D2B79F5U;
  std::uint32_t z = state;
  z = (z ^ (z >> 15)) * (z | 1U);
  z ^= z + (z ^ (z >> 7)) * (z | 61U);
  return z ^ (z >> 14);
}

bool WriteLine(std::FILE* out, std::string_view text) {
  return std::fprintf(out, "%.*s\r\n", static_cast<int>(text.size()), text.data()) > 0;
}

bool WriteRecord(std::FILE* out, std::uint8_t type, std::uint16_t block, int dataCount) {
  std::array<std::uint8_t, orv::kRecData + orv::kMaxRecordData> record{};
  record[orv::kRecLength] = static_cast<std::uint8_t>(dataCount);
  record[orv::kRecAddrHigh] = static_cast<std::uint8_t>(block >> 8);
  record[orv::kRecAddrLow] = static_cast<std::uint8_t>(block & 0xFF);
  record[orv::kRecType] = type;
  std::uint32_t state = block;
  for (int i = 0; i < dataCount; ++i) {
    record[orv::kRecData + i] = static_cast<std::uint8_t>(NextRandom(state) >> 24);
  }
  std::string line;
  return orv::EncodeRecordLine(std::span(record).first(orv::kRecData + dataCount), line) && WriteLine(out, line);
}

bool WriteImage(std::FILE* out) {
  for (std::string_view line : kHeader) {
    if (!WriteLine(out, line)) return false;
  }
  for (const TBlockRange& range : kBlocks) {
    for (int block = range.first; block <= range.last; ++block) {
      if (!WriteRecord(out, 0, static_cast<std::uint16_t>(block), orv::kMaxRecordData)) return false;
    }
  }
  return WriteRecord(out, 1, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT-FILE\n", argv[0]);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = WriteImage(out);
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
