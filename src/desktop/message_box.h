#pragma once
// Every modal message box of the window goes through here, so that outside text is always shown
// as plain text and so that tests can answer the boxes instead of a person.
#include <QString>
#include <deque>
#include <vector>

class QWidget;

namespace mirevo {

enum class BoxKind { error, info, question };

struct ShownBox {
  BoxKind kind;
  QString title;
  QString text;
};

void show_error(QWidget* parent, const QString& title, const QString& text);
void show_info(QWidget* parent, const QString& title, const QString& text);
/// true for Yes.
bool ask_yes_no(QWidget* parent, const QString& title, const QString& text);

/// Test seam: while scripted, no box opens; each box is recorded and each question takes the
/// next scripted answer (No when none is left).
struct ScriptedBoxes {
  bool active = false;
  std::deque<bool> answers;
  std::vector<ShownBox> shown;
};
ScriptedBoxes& scripted_boxes();

}  // namespace mirevo
