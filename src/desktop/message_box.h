#pragma once
// Every modal message box of the window goes through here, so that outside text is always shown
// as plain text and so that tests can answer the boxes instead of a person.
#include <QString>
#include <deque>
#include <functional>
#include <vector>

class QDialog;
class QWidget;

namespace mirevo {

enum class BoxKind { error, info, question, dialog };

struct ShownBox {
  BoxKind kind;
  QString title;
  QString text;
};

/// The error and information boxes open and return at once; the box closes itself.
void show_error(QWidget* parent, const QString& title, const QString& text);
void show_info(QWidget* parent, const QString& title, const QString& text);
/// true for Yes. The one box that waits (in its own event loop) for its answer: stopping a run and
/// closing the window depend on it there and then.
bool ask_yes_no(QWidget* parent, const QString& title, const QString& text);

/// Gives a fixed-size dialog a title bar with a close button only: no minimise (minimising a modal
/// dialog hides the whole application with it) and no maximise. Call it before the dialog shows.
void offer_close_only(QDialog& dialog);

/// Opens a dialog window-modal and returns at once (QDialog::open); what it gives arrives through
/// its own signals.
void open_dialog(QDialog& dialog);

/// A scripted answer to a dialog: it acts on the open dialog as a person would (choose, type,
/// press a key, close it).
using DialogAnswer = std::function<void(QDialog&)>;

/// Test seam: while scripted, no message box opens; each box is recorded and each question takes
/// the next scripted answer (No when none is left). Dialogs do open, are recorded (with their
/// window title) and get the next dialog answer once the event loop runs; with none left they are
/// cancelled.
struct ScriptedBoxes {
  bool active = false;
  std::deque<bool> answers;
  std::deque<DialogAnswer> dialog_answers;
  std::vector<ShownBox> shown;
};
ScriptedBoxes& scripted_boxes();

}  // namespace mirevo
