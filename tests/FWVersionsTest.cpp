/*
 * Checks how firmware images are read from files and handed out by source number, where source 0
 * is the file last loaded and source 1 is the built-in image. ReadFirmware and LoadFirmwareFile
 * fill gFileHeader and gFileLines; the GetImage functions answer from there for source 0, and the
 * GetSelected functions follow gSelectedImage. These globals outlive a test, so the ImageSources
 * fixture resets them on both sides of it. FirmwareFile adds temporary files on disk and removes
 * them again.
 */
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/uFWVersions.h"
#include "link/HexRecord.h"

namespace orv {
namespace {

const TBl3FileHeader kBuiltInHeader{.orv_class = 0x6617, .orv_verH = 1, .orv_verL = 52, .orv_platform = 15,
                                    .orv_print = 19, .orv_date = "25.10.2017 16:43:58", .orv_bl = 3,
                                    .orv_bl_ver = 0};

// kBuiltInHeader as a file spells it, with numbers in decimal: class 26135 is 0x6617. The two must
// change together, because the body test reads this text and expects that header.
const std::string kHeaderText =
    "bootloader=3\r\nbootloader version=0\r\nclass=26135\r\nversionH=1\r\n"
    "versionL=52\r\nplatform=15\r\nprint=19\r\ndate=25.10.2017 16:43:58\r\n";

// Every test starts and ends with no file loaded and no image chosen.
class ImageSources : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    // An empty header and no lines stand for "no file loaded"; -1 matches neither source 0 nor
    // source 1.
    gFileHeader = {};
    gFileLines.clear();
    gSelectedImage = -1;
  }
};

// ---------------------------------------------------------------------------
// The accessor

struct TDataCase {
  std::int32_t source;
  std::int32_t request;
  std::int32_t index;
  // From here on the fields hold what GetImageData must return and leave in its output arguments.
  bool result;
  std::int32_t lastLine;
  std::string line;
};

TEST_F(ImageSources, GetImageDataAnswersOnlyKnownSourcesRequestsAndLines) {
  const std::vector<TDataCase> cases = {
      {1, kImageRequestLastLine, 0, true, 1603, ""},
      {1, kImageRequestLine, 1603, true, 0, ":00000001FF"},
      {0, kImageRequestLastLine, 0, true, -1, ""},  // no file loaded
      {0, 3, 0, false, 0, ""},
      {1, -1, 0, false, 0, ""},
      {2, kImageRequestLastLine, 0, false, 0, ""},
      {-1, kImageRequestLastLine, 0, false, 0, ""},
      {1, kImageRequestLine, 1604, false, 0, ""},  // outside the image
      {1, kImageRequestLine, -1, false, 0, ""},
      {0, kImageRequestLine, 0, false, 0, ""},
  };
  for (const auto& c : cases) {
    TBl3FileHeader header;
    // Preset to values that no case expects, so a refused request passes only if GetImageData
    // itself resets the outputs to 0 and an empty line.
    std::int32_t lastLine = 77;
    std::string line = "previous";
    EXPECT_EQ(GetImageData(c.source, c.request, c.index, header, lastLine, line), c.result)
        << c.source << "/" << c.request << "/" << c.index;
    EXPECT_EQ(lastLine, c.lastLine) << c.source << "/" << c.request << "/" << c.index;
    EXPECT_EQ(line, c.line) << c.source << "/" << c.request << "/" << c.index;
  }
}

// Class, platform and print become 0xFFFF, while the other fields keep what the caller passed in.
// GetImageHeader shows the same preset over a header of zeros.
TEST_F(ImageSources, HeaderOfAnUnknownSourceIsPresetOnly) {
  const TBl3FileHeader given{.orv_class = 1, .orv_verH = 2, .orv_verL = 3, .orv_platform = 4,
                             .orv_print = 5, .orv_date = "d", .orv_bl = 6, .orv_bl_ver = 7};
  for (std::int32_t source : {2, -1}) {
    TBl3FileHeader header = given;
    std::int32_t lastLine = 0;
    std::string line;
    EXPECT_FALSE(GetImageData(source, kImageRequestHeader, 0, header, lastLine, line));
    EXPECT_EQ(header, (TBl3FileHeader{0xFFFF, 2, 3, 0xFFFF, 0xFFFF, "d", 6, 7}));
  }
  EXPECT_EQ(GetImageHeader(2), (TBl3FileHeader{0xFFFF, 0, 0, 0xFFFF, 0xFFFF, "", 0, 0}));
}

TEST_F(ImageSources, WrappersReadTheSelectedImage) {
  EXPECT_EQ(GetImageCount(), 1);
  EXPECT_EQ(GetImageHeader(1), kBuiltInHeader);
  // Unknown sources and an empty selection give 0, which is also the answer for an image of one
  // line, as the end of this test shows. Only a source 0 without lines gives -1.
  EXPECT_EQ(GetImageLastLine(5), 0);
  EXPECT_EQ(GetSelectedLastLine(), 0);
  EXPECT_EQ(GetSelectedLine(0), "");

  gSelectedImage = 1;
  EXPECT_EQ(GetSelectedLastLine(), 1603);
  EXPECT_EQ(GetSelectedLine(1603), ":00000001FF");

  gFileLines = {":00000001FF"};
  gSelectedImage = 0;
  EXPECT_EQ(GetSelectedLastLine(), 0);
  EXPECT_EQ(GetSelectedLine(0), ":00000001FF");
}

// ---------------------------------------------------------------------------
// The built-in image

// The image's layout: block numbers in writing order, inclusive.
struct TBlockRun {
  int firstLine;
  int first;
  int last;
};
constexpr TBlockRun kLayout[] = {{0, 0x0200, 0x03D8}, {473, 0x03DF, 0x03DF}, {474, 0x0400, 0x0868}};
constexpr int kEndLine = 1603;

TEST_F(ImageSources, BuiltInImageHasTheLayoutOfTheLoggerFirmware) {
  ASSERT_EQ(GetImageLastLine(1), kEndLine);
  TPlatformMemoryMap map;
  GetPlatformMemoryMap(15, map);
  // The address in a record is a block number, not a byte address. Block 0x0200 covers bytes
  // 0x8000 to 0x803F, and both ends must lie in the region.
  const auto inRegion = [](const TMemoryRegion& r, int block) {
    return r.present && block * 64 >= r.first && block * 64 + 63 <= r.last;
  };

  int lineIndex = 0;
  for (const auto& run : kLayout) {
    // Checks the table against itself: a wrong firstLine or block range stops the test here
    // instead of failing on every later line.
    ASSERT_EQ(lineIndex, run.firstLine);
    for (int block = run.first; block <= run.last; ++block, ++lineIndex) {
      TBl3FileHeader header;
      std::int32_t lastLine = 0;
      std::string line;
      ASSERT_TRUE(GetImageData(1, kImageRequestLine, lineIndex, header, lastLine, line));
      // One start character and two digits for each of 69 bytes: 4 before the data, 64 of data and
      // the checksum.
      ASSERT_EQ(line.size(), 139U) << lineIndex;
      THexRecord record;
      ASSERT_TRUE(DecodeRecordLine(line, record)) << lineIndex;  // upper-case hex, valid checksum
      EXPECT_EQ(record[kRecLength], 64) << lineIndex;
      EXPECT_EQ(record[kRecType], 0) << lineIndex;
      EXPECT_EQ(MakeWord(record[kRecAddrHigh], record[kRecAddrLow]), block) << lineIndex;
      EXPECT_TRUE(inRegion(map.regions[5], block) || inRegion(map.regions[6], block)) << lineIndex;
    }
  }
  EXPECT_EQ(lineIndex, kEndLine);
  gSelectedImage = 1;
  EXPECT_EQ(GetSelectedLine(kEndLine), ":00000001FF");
  EXPECT_EQ(GetSelectedLine(473).substr(0, 9), ":4003DF00");  // the vector block
}

// ---------------------------------------------------------------------------
// Reading a firmware file

TEST_F(ImageSources, BodyDropsEveryKeyValueLineAndKeepsBlankLines) {
  // Key lines are dropped wherever they stand: a ninth one after the header, and one after the
  // records that has no line end. Neither changes the header, and CR LF and bare LF are both
  // accepted.
  std::istringstream input(kHeaderText + "extra=ninth\r\n:00000001FF\n\r\n:0100000520DA\nmore=x");
  ReadFirmware(input, gFileHeader, gFileLines);
  EXPECT_EQ(gFileHeader, kBuiltInHeader);
  EXPECT_EQ(gFileLines, (std::vector<std::string>{":00000001FF", "", ":0100000520DA"}));
}

TEST_F(ImageSources, HeaderOnlyFileHasNoBody) {
  std::istringstream input(kHeaderText);
  ReadFirmware(input, gFileHeader, gFileLines);
  EXPECT_TRUE(gFileLines.empty());
  EXPECT_EQ(GetImageLastLine(0), -1);
}

// Text that can be read once but not rewound, like a pipe.
class TOneWayBuffer : public std::streambuf {
 public:
  // The get area points into text_, so the text must be in place before setg. Seeking is not
  // overridden, and std::streambuf's own version reports failure, which is what makes the rewind
  // fail.
  explicit TOneWayBuffer(std::string text) : text_(std::move(text)) {
    setg(text_.data(), text_.data(), text_.data() + text_.size());
  }

 private:
  std::string text_;
};

TEST_F(ImageSources, BodyThatCannotBeReadAgainIsAnErrorNotAnEmptyBody) {
  TOneWayBuffer buffer(kHeaderText + ":00000001FF\r\n");
  std::istream input(&buffer);
  EXPECT_THROW(ReadFirmware(input, gFileHeader, gFileLines), EInOutError);
}

class FirmwareFile : public ImageSources {
 protected:
  std::filesystem::path Write(const std::string& content) {
    // The process id keeps test runs of several builds at the same time apart.
    const auto path = std::filesystem::path(::testing::TempDir()) /
                      (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                       std::to_string(getpid()) + ".txt");
    // Binary mode keeps the line ends as given. The temporary stream closes at the end of this
    // statement, so the content is on file before the test loads it.
    std::ofstream(path, std::ios::binary) << content;
    written_.push_back(path);
    return path;
  }
  void TearDown() override {
    for (const auto& path : written_) std::filesystem::remove(path);
    // This override replaces the one in ImageSources, so the reset of the globals has to be called
    // explicitly.
    ImageSources::TearDown();
  }

 private:
  std::vector<std::filesystem::path> written_;
};

TEST_F(FirmwareFile, BuiltInImageFileLoadsAsTheBuiltInImage) {
  LoadFirmwareFile(ORV_FIRMWARE_DIR "/Orv7WD_V1_52_PF15_PR19_BL3_0.txt");
  EXPECT_EQ(gFileHeader, GetImageHeader(1));
  ASSERT_EQ(GetImageLastLine(0), GetImageLastLine(1));
  // ASSERT stops at the first differing line instead of reporting up to 1604 of them.
  for (std::int32_t i = 0; i <= kEndLine; ++i) ASSERT_EQ(GetImageLine(0, i), GetImageLine(1, i)) << i;
}

TEST_F(FirmwareFile, UnreadableHeaderLeavesNoBody) {
  gFileLines = {"from before"};
  // The header is filled line by line: bootloader=3 is already stored when class=x fails to
  // convert, so orv_bl keeps its 3 although the load throws. The lines of the earlier file must be
  // gone all the same.
  const auto path = Write("bootloader=3\nbootloader version=0\nclass=x\n:00000001FF\n");
  EXPECT_THROW(LoadFirmwareFile(path.string()), EConvertError);
  EXPECT_TRUE(gFileLines.empty());
  EXPECT_EQ(gFileHeader.orv_bl, 3);
}

TEST_F(FirmwareFile, MissingFileIsNamedWithTheReason) {
  // Stale lines show that a failed load also clears the body, so an earlier firmware cannot pass
  // for the requested one.
  gFileLines = {"from before"};
  const std::string path = (std::filesystem::path(::testing::TempDir()) / "no-such-firmware.txt").string();
  try {
    LoadFirmwareFile(path);
    FAIL() << "no error";
  } catch (const EInOutError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find(std::strerror(ENOENT)), std::string::npos) << message;
  }
  EXPECT_TRUE(gFileLines.empty());
}

// What is not a firmware file is refused with its name, without blocking on
// a pipe or reading a huge file into memory.
TEST_F(FirmwareFile, NoRegularFileOfPlausibleSizeIsRead) {
  const auto huge = Write("");
  // 17 MiB, reached by setting the length rather than by writing data.
  std::filesystem::resize_file(huge, 17U << 20);
  std::vector<std::string> paths{::testing::TempDir(), huge.string()};
#ifndef _WIN32
  // Windows keeps no pipes among its files.
  const std::string pipe = huge.string() + ".fifo";
  // Opening a pipe for reading normally waits for a writer, and there is none here, so a loader
  // that opened it first would hang this test.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  paths.push_back(pipe);
#endif
  for (const std::string& path : paths) {
    try {
      LoadFirmwareFile(path);
      // ADD_FAILURE does not leave the test as FAIL would, so the remaining paths are still tried
      // and the pipe is still removed.
      ADD_FAILURE() << "no error for " << path;
    } catch (const EInOutError& error) {
      EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
  }
#ifndef _WIN32
  // The pipe was not made by Write, so TearDown does not know of it.
  std::filesystem::remove(pipe);
#endif
}

}  // namespace
}  // namespace orv
