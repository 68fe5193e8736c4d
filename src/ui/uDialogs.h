#pragma once
// Every question, message box, file dialog and modal window of the desktop
// program goes through TDialogs, so that tests answer them without a modal
// loop. TQtDialogs shows the real ones.
#include <QString>

#include "window/uMainView.h"

class QDialog;
class QWidget;

namespace orv {

class TDialogs {
 public:
  virtual ~TDialogs() = default;

  // A question titled "Confirm" with the buttons "Yes" and "No", Enter
  // pressing `defaultAnswer`'s. True only on "Yes". Blocks until it is
  // answered.
  virtual bool Confirm(QWidget* parent, const QString& question, TAnswer defaultAnswer) = 0;

  // A box with `text` and an OK button; blocks until it is closed.
  virtual void ShowMessage(QWidget* parent, const QString& text) = 0;

  // An error box with `text` and an OK button; blocks until it is closed.
  virtual void ShowError(QWidget* parent, const QString& text) = 0;

  // An open-file dialog that starts at `startPath`, with the filters of
  // kFileFilters, firmware files first. The chosen file, or empty when the
  // user cancelled.
  virtual QString GetOpenFileName(QWidget* parent, const QString& startPath) = 0;

  // Shows `dialog` modally and returns when the user has closed it.
  virtual void ExecModal(QDialog& dialog) = 0;
};

class TQtDialogs final : public TDialogs {
 public:
  bool Confirm(QWidget* parent, const QString& question, TAnswer defaultAnswer) override;
  void ShowMessage(QWidget* parent, const QString& text) override;
  void ShowError(QWidget* parent, const QString& text) override;
  QString GetOpenFileName(QWidget* parent, const QString& startPath) override;
  void ExecModal(QDialog& dialog) override;
};

}  // namespace orv
