// The progress on the task-bar entry: the launcher entry signals that the
// window sends on a session bus of the test's own (a dbus-daemon), as a
// dock that listens for them receives them.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include <cstdlib>

#include "GuiFixture.h"
#include "engine/uCommNotify.h"

namespace orv::test {
namespace {

// What a dock receives.
class TLauncherListener final : public QObject {
  Q_OBJECT

 public:
  QList<QDBusMessage> updates;

 public slots:
  void Update(const QDBusMessage& message) { updates << message; }
};

// A session bus for the test alone, for as long as it lives.
class TPrivateBus {
 public:
  TPrivateBus() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) return;
    FDaemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!FDaemon.waitForStarted()) return;
    while (!FDaemon.canReadLine() && FDaemon.waitForReadyRead()) {
    }
    FAddress = QString::fromLocal8Bit(FDaemon.readLine()).trimmed();
  }
  const QString& Address() const { return FAddress; }

 private:
  QProcess FDaemon;  // ended with the object
  QString FAddress;
};

using TaskBarProgress = GuiTest;

QVariantMap Properties(const QDBusMessage& update) {
  return qdbus_cast<QVariantMap>(update.arguments().value(1).value<QDBusArgument>());
}

TEST_F(TaskBarProgress, FollowsTheBarWhileTheWindowIsBusy) {
  const TPrivateBus bus;
  if (bus.Address().isEmpty()) GTEST_SKIP() << "no dbus-daemon to run a session bus (scripts/install-deps)";
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().toLocal8Bit().constData(), 1);
  const QString desktopFileName = QGuiApplication::desktopFileName();
  QGuiApplication::setDesktopFileName(QStringLiteral("orv7-update-gui"));
  const QString listenerName = QStringLiteral("dock");
  TLauncherListener listener;
  {
    QDBusConnection dock = QDBusConnection::connectToBus(bus.Address(), listenerName);
    ASSERT_TRUE(dock.isConnected());
    ASSERT_TRUE(dock.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                             QStringLiteral("Update"), &listener, SLOT(Update(QDBusMessage))));
  }

  Open(true);
  Button("btnProg")->click();
  frmMain->Logic().WMCommNotify(ncProgress, 42);
  frmMain->Logic().WMCommNotify(ncComplete, 0);
  EXPECT_TRUE(WaitFor([&] { return listener.updates.size() >= 4; }));
  QDBusConnection::disconnectFromBus(listenerName);
  QGuiApplication::setDesktopFileName(desktopFileName);

  const QList<QVariantMap> expected{{{"progress-visible", true}, {"progress", 0.0}},
                                    {{"progress", 0.42}},
                                    {{"progress", 1.0}},
                                    {{"progress-visible", false}}};
  ASSERT_EQ(listener.updates.size(), expected.size());
  for (int i = 0; i < expected.size(); ++i) {
    const QDBusMessage& update = listener.updates[i];
    EXPECT_EQ(update.path(), "/com/canonical/unity/launcherentry/orv7_update_gui");
    EXPECT_EQ(update.arguments().value(0).toString(), "application://orv7-update-gui.desktop");
    EXPECT_EQ(Properties(update), expected[i]) << "update " << i;
  }
}

}  // namespace
}  // namespace orv::test

#include "TaskBarProgressTest.moc"
