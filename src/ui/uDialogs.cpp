#include "uDialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include "window/uControlTexts.h"

namespace orv {
namespace {

// The program's texts break lines with CR LF; a Qt label wants LF alone.
QString ForDisplay(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

// Boxes carry the title of the window they belong to.
QString TitleOf(QWidget* parent) { return parent ? parent->window()->windowTitle() : QString(); }

void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, TitleOf(parent), ForDisplay(text), QMessageBox::Ok, parent);
  box.exec();
}

// The file dialog's filters as Qt takes them: "Firmware files (*.txt *.hex)",
// one after the other.
QString FileFilters() {
  QStringList filters;
  for (const TFileFilter& filter : kFileFilters) {
    const QString patterns = QString::fromUtf8(filter.patterns).replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << QString::fromUtf8(filter.name) + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  return filters.join(QStringLiteral(";;"));
}

}  // namespace

bool TQtDialogs::Confirm(QWidget* parent, const QString& question, TAnswer defaultAnswer) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), ForDisplay(question), QMessageBox::NoButton,
                  parent);
  QPushButton* yes = box.addButton(QStringLiteral("Yes"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("No"), QMessageBox::NoRole);
  box.setDefaultButton(defaultAnswer == TAnswer::Yes ? yes : no);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

void TQtDialogs::ShowMessage(QWidget* parent, const QString& text) { ShowBox(parent, QMessageBox::NoIcon, text); }

void TQtDialogs::ShowError(QWidget* parent, const QString& text) { ShowBox(parent, QMessageBox::Critical, text); }

QString TQtDialogs::GetOpenFileName(QWidget* parent, const QString& startPath) {
  return QFileDialog::getOpenFileName(parent, QString(), startPath, FileFilters());
}

void TQtDialogs::ExecModal(QDialog& dialog) { dialog.exec(); }

}  // namespace orv
