#pragma once
// The intake questions, one dialog class each. A dialog owns its widgets, opens without waiting
// (open()), says what the user chose as a signal and deletes itself once closed; cancelling (its
// Cancel button, Escape, the title bar's close button) is QDialog's rejected().
#include <QDialog>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "core/vocab.h"
#include "desktop/intake_flow.h"

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace mirevo {

class PillButton;

/// The frame every intake question shares: fixed size, a close button only, Return confirming
/// wherever the focus is except on a button (which Return presses).
class IntakeDialog : public QDialog {
  Q_OBJECT
 public:
  IntakeDialog(QWidget* parent, const QString& title);
  /// Places it over the parent's window, within the screen, and opens it (window-modal, through
  /// the scripted-dialog seam). Returns at once.
  void ask();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  /// What Return does where it is not pressing a button.
  virtual void on_return() = 0;
  /// Moves the dialog over its parent's window, never past the screen's edge.
  void recentre();
  QVBoxLayout* body() const;
  QLabel* add_heading(const QString& text, int wrap, int below);
  QHBoxLayout* add_button_row();
  PillButton* add_pill(QHBoxLayout* row, const QString& text, std::function<void()> command, bool primary);
};

/// One radio per vocabulary entry (labels in vocabulary order), Cancel and Confirm.
class ChoiceDialog : public IntakeDialog {
  Q_OBJECT
 public:
  /// `selected` is preselected (the first entry when it is no key); `note` is a line under the heading.
  ChoiceDialog(QWidget* parent, const QString& title, const QString& prompt, const torvane::Vocabulary& choices,
               const QString& selected, const QString& note = {});
  QString checked_key() const;

 signals:
  void chosen(const QString& key);

 protected:
  void on_return() override { confirm(); }

 private:
  void confirm();
  QButtonGroup* group_ = nullptr;
};

/// Always asked: the entity type, the parse's guess preselected.
class EntityTypeDialog : public ChoiceDialog {
  Q_OBJECT
 public:
  EntityTypeDialog(QWidget* parent, const std::optional<QString>& guess);
};

class StageDialog : public ChoiceDialog {
  Q_OBJECT
 public:
  StageDialog(QWidget* parent, const QString& preselected);
};

class SpeciesDialog : public ChoiceDialog {
  Q_OBJECT
 public:
  SpeciesDialog(QWidget* parent, const QString& preselected);
};

/// The mechanism of action as free text: Confirm gives the trimmed text, Skip gives "".
class MechanismDialog : public IntakeDialog {
  Q_OBJECT
 public:
  MechanismDialog(QWidget* parent, const QString& preset);

 signals:
  void answered(const QString& text);

 protected:
  void on_return() override { finish(text()); }

 private:
  QString text() const;
  void finish(const QString& text);
  QLineEdit* entry_ = nullptr;
};

/// The search terms, one per line, after "No, let me revise": a bounded editor (eight lines), so
/// the dialog that holds it fits the screen. Submit (or Ctrl+Return) gives the terms; with none
/// left it says so and keeps the editor open.
class KeywordEditor : public QWidget {
  Q_OBJECT
 public:
  KeywordEditor(QWidget* parent, const std::vector<std::string>& keywords);
  void submit();
  QPlainTextEdit* editor() const { return edit_; }

 signals:
  void submitted(const std::vector<std::string>& terms);
  /// Its height changed (the "at least one" message showed).
  void resized();

 private:
  QPlainTextEdit* edit_ = nullptr;
  QLabel* message_ = nullptr;
};

/// The keyword confirmation: "Yes", "Yes, plus this…" (a line added to the context) or
/// "No, let me revise" (the terms themselves). While a box is open, the buttons that no longer
/// apply are disabled.
class KeywordDialog : public IntakeDialog {
  Q_OBJECT
 public:
  KeywordDialog(QWidget* parent, const std::vector<std::string>& keywords, const std::optional<std::string>& note);

 signals:
  void answered(const KeywordAnswer& answer);

 protected:
  void on_return() override;

 private:
  void open_answer_box();
  void open_terms_editor();
  void finish(const KeywordAnswer& answer);

  std::vector<std::string> keywords_;
  std::vector<PillButton*> pills_;
  QLineEdit* answer_entry_ = nullptr;
  KeywordEditor* terms_ = nullptr;
};

}  // namespace mirevo
