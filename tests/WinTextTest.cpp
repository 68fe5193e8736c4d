// The Windows text helpers, and the code page that the manifest gives this
// program (Windows only).
#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/WinText.h"

namespace orv {
namespace {

TEST(WinText, TheManifestMakesUtf8TheCodePage) { EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8)); }

// The sample holds characters of one, two, three and four UTF-8 bytes; the last needs a surrogate
// pair in UTF-16.
TEST(WinText, Utf8AndUtf16GiveEachOtherBack) {
  const std::string utf8 = "COM3 Z\xC3\xA4hler \xE2\x82\xAC \xF0\x9F\x94\x8C";
  const std::wstring utf16 = L"COM3 Z\u00E4hler \u20AC \U0001F50C";
  EXPECT_EQ(WideFromUtf8(utf8), utf16);
  EXPECT_EQ(Utf8FromWide(utf16), utf8);
  EXPECT_EQ(WideFromUtf8(""), L"");
  EXPECT_EQ(Utf8FromWide(L""), "");
  // A lone 0xFF is not valid UTF-8 and becomes U+FFFD. The literal is split because "\xFFb" would
  // read b as another hex digit.
  EXPECT_EQ(WideFromUtf8("a\xFF" "b"), L"a\uFFFDb");
}

TEST(WinText, SystemErrorTextHasNoFullStopOrLineEnd) {
  const std::string text = SystemErrorText(ERROR_FILE_NOT_FOUND);
  ASSERT_FALSE(text.empty());
  // A text that starts with "error " is the fallback for numbers without a system message, as the
  // last check shows.
  EXPECT_NE(text.rfind("error ", 0), 0u) << text;
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_NE(text.back(), '.') << text;
  EXPECT_EQ(SystemErrorText(0x2FFFFFFFul), "error " + std::to_string(0x2FFFFFFFul));
}

}  // namespace
}  // namespace orv
