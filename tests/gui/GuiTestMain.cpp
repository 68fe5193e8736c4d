// The gui tests' main: one QApplication for all of them. Listing the tests
// (CTest's discovery at build time) needs no display and makes none.
#include <gtest/gtest.h>

#include <QApplication>

namespace {

QtMessageHandler gQtHandler = nullptr;

// The offscreen platform warns about every fixed-size window; nothing to see.
void DropSizeHintWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QLatin1String("does not support propagateSizeHints"))) return;
  if (gQtHandler) gQtHandler(type, context, message);
}

}  // namespace

// LeakSanitizer asks for this when the tests run under AddressSanitizer.
// Fontconfig leaks a few of the objects that it makes while it reads its
// configuration, once per process when Qt first loads the fonts; whether the
// check at exit still finds a pointer to them varies from test to test. Its
// code keeps no frame pointers, so the stack of such a leak ends in the
// library, and the library is what is named.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  gQtHandler = qInstallMessageHandler(DropSizeHintWarnings);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
