#include "desktop/message_box.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace mirevo {

namespace {

QMessageBox* make_box(QWidget* parent, BoxKind kind, const QString& title, const QString& text) {
  auto* box = new QMessageBox(parent);
  offer_close_only(*box);
  box->setTextFormat(Qt::PlainText);
  box->setWindowTitle(title);
  box->setText(text);
  switch (kind) {
    case BoxKind::error:
      box->setIcon(QMessageBox::Critical);
      box->setStandardButtons(QMessageBox::Ok);
      break;
    case BoxKind::info:
      box->setIcon(QMessageBox::Information);
      box->setStandardButtons(QMessageBox::Ok);
      break;
    case BoxKind::question:
    case BoxKind::dialog:
      box->setIcon(QMessageBox::Question);
      box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box->setDefaultButton(QMessageBox::No);
      break;
  }
  return box;
}

void open_box(QWidget* parent, BoxKind kind, const QString& title, const QString& text) {
  QMessageBox* box = make_box(parent, kind, title, text);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

bool record(BoxKind kind, const QString& title, const QString& text) {
  ScriptedBoxes& script = scripted_boxes();
  script.shown.push_back({kind, title, text});
  if (kind != BoxKind::question || script.answers.empty()) return false;
  bool answer = script.answers.front();
  script.answers.pop_front();
  return answer;
}

}  // namespace

void offer_close_only(QDialog& dialog) {
  dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // The flags alone are not enough under X11: window managers such as openbox take a dialog's
  // buttons from its window type and ignore the Motif hints' minimise and maximise bits, so a
  // dialog-type window keeps its minimise button whatever its flags. A toolbar-type window (still
  // transient for the window and modal) gets a title and a close button only. Qt 6.4 writes the
  // type from the flags alone when it creates the native window, so it is created first.
  dialog.winId();
  dialog.setAttribute(Qt::WA_X11NetWmWindowTypeToolBar);
}

ScriptedBoxes& scripted_boxes() {
  static ScriptedBoxes boxes;
  return boxes;
}

void show_error(QWidget* parent, const QString& title, const QString& text) {
  if (scripted_boxes().active) {
    record(BoxKind::error, title, text);
    return;
  }
  open_box(parent, BoxKind::error, title, text);
}

void show_info(QWidget* parent, const QString& title, const QString& text) {
  if (scripted_boxes().active) {
    record(BoxKind::info, title, text);
    return;
  }
  open_box(parent, BoxKind::info, title, text);
}

void open_dialog(QDialog& dialog) {
  ScriptedBoxes& script = scripted_boxes();
  if (script.active) {
    script.shown.push_back({BoxKind::dialog, dialog.windowTitle(), QString()});
    DialogAnswer answer;
    if (!script.dialog_answers.empty()) {
      answer = std::move(script.dialog_answers.front());
      script.dialog_answers.pop_front();
    }
    QPointer<QDialog> open = &dialog;
    QTimer::singleShot(0, &dialog, [open, answer] {
      if (!open || !open->isVisible()) return;
      if (answer)
        answer(*open);
      else
        open->reject();
    });
  }
  dialog.open();
}

bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
  if (scripted_boxes().active) return record(BoxKind::question, title, text);
  std::unique_ptr<QMessageBox> box(make_box(parent, BoxKind::question, title, text));
  return box->exec() == QMessageBox::Yes;
}

}  // namespace mirevo
