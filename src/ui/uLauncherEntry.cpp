#include "uLauncherEntry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace orv {
namespace {

const QString kConnectionName = QStringLiteral("orv7-launcher-entry");
const QString kInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");
const QString kProgress = QStringLiteral("progress");
const QString kProgressVisible = QStringLiteral("progress-visible");

// An object path of our own under the one the API uses: its elements take
// only letters, digits and "_".
QString EntryPath(QString name) {
  for (QChar& c : name) {
    if (!(c.isLetterOrNumber() && c.unicode() < 128)) c = QLatin1Char('_');
  }
  return QStringLiteral("/com/canonical/unity/launcherentry/") + name;
}

double Fraction(int percent) { return percent / 100.0; }

}  // namespace

TLauncherEntry::TLauncherEntry(const QString& desktopFileName) {
  if (desktopFileName.isEmpty()) return;
  FAppUri = QStringLiteral("application://") + desktopFileName + QStringLiteral(".desktop");
  FPath = EntryPath(desktopFileName);
}

TLauncherEntry::~TLauncherEntry() {
  if (FShown) Update({{kProgressVisible, false}});
  if (FConnected) QDBusConnection::disconnectFromBus(kConnectionName);
}

void TLauncherEntry::ShowProgress(bool shown) {
  if (shown == FShown) return;
  FShown = shown;
  if (shown) {
    Update({{kProgressVisible, true}, {kProgress, Fraction(FPercent)}});
  } else {
    Update({{kProgressVisible, false}});
  }
}

void TLauncherEntry::SetProgress(int percent) {
  if (percent == FPercent) return;
  FPercent = percent;
  if (FShown) Update({{kProgress, Fraction(percent)}});
}

void TLauncherEntry::Update(const QVariantMap& properties) {
  if (FAppUri.isEmpty()) return;
  // Not before a progress is to show: most starts of the program never show
  // one, and the bus is read from the environment as it is then.
  if (!FConnected) {
    QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName);
    FConnected = true;
  }
  QDBusConnection bus(kConnectionName);
  if (!bus.isConnected()) return;
  QDBusMessage signal = QDBusMessage::createSignal(FPath, kInterface, QStringLiteral("Update"));
  signal << FAppUri << properties;
  bus.send(signal);
}

}  // namespace orv
