#pragma once
// The progress on the program's entry in the task bar or dock, where the
// desktop shows one: KDE's task manager and GNOME's Dash to Dock (and Ubuntu's
// dock) draw it from the launcher entry signal of Unity's API, which a program
// sends on the session bus, naming itself by its desktop file. Without a
// session bus, or without a desktop file name, nothing is sent.
#include <QString>
#include <QVariantMap>

namespace orv {

class TLauncherEntry {
 public:
  // `desktopFileName` without ".desktop" (QGuiApplication::desktopFileName).
  explicit TLauncherEntry(const QString& desktopFileName);
  // Takes a progress that still shows off the entry.
  ~TLauncherEntry();
  TLauncherEntry(const TLauncherEntry&) = delete;
  TLauncherEntry& operator=(const TLauncherEntry&) = delete;

  // Shows or hides the progress on the entry.
  void ShowProgress(bool shown);
  // 0 to 100; shown while the progress is.
  void SetProgress(int percent);

 private:
  // Sends the Update signal with `properties` (a{sv}).
  void Update(const QVariantMap& properties);

  QString FAppUri;  // "application://NAME.desktop"
  QString FPath;
  bool FConnected = false;  // to the session bus, once the first update is due
  bool FShown = false;
  int FPercent = 0;
};

}  // namespace orv
