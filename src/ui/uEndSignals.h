#pragma once
// The requests to end the program that come as signals: SIGTERM (a shutdown,
// `kill`, a session manager) and SIGINT (Ctrl-C in the terminal that started
// it). A signal handler may do almost nothing, so it only writes a byte to a
// socket pair; the window's event loop reads it there and emits Received.
// One file per platform: uEndSignalsPosix.cpp, uEndSignalsWin32.cpp.
#include <QObject>

class QSocketNotifier;

namespace orv {

class TEndSignals final : public QObject {
  Q_OBJECT

 public:
  // Takes SIGTERM and SIGINT over until it is destroyed, which gives them
  // back to the handlers they had. One at a time.
  explicit TEndSignals(QObject* parent = nullptr);
  ~TEndSignals() override;
  TEndSignals(const TEndSignals&) = delete;
  TEndSignals& operator=(const TEndSignals&) = delete;

 signals:
  // Once for each signal, on the thread that made this object.
  void Received();

 private:
  void ReadSignals();

  QSocketNotifier* FNotifier = nullptr;
};

}  // namespace orv
