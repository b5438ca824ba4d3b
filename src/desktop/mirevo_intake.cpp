// The chat-style intake: the description box, the pop-up questions, attachments, the Resolved
// Intake card and the action button's dispatch. The order of the questions lives in
// intake_flow.cpp; this unit supplies the previews and the dialogs.
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

#include "desktop/buttons.h"
#include "desktop/message_box.h"
#include "desktop/mirevo_app.h"
#include "desktop/panel_text.h"
#include "desktop/round_icon_button.h"
#include "desktop/theme.h"

namespace mirevo {

namespace {

// Dialog geometry.
const int DIALOG_SIDE = 20;
const int DIALOG_HEADING_WRAP = 360;
const int KEYWORD_HEADING_WRAP = 400;
const int KEYWORD_WRAP = 380;
const int KEYWORD_DIALOG_WIDTH = 460;

QString qt(const std::string& text) { return QString::fromStdString(text); }

/// A dialog whose Return key confirms wherever the focus is, except on a button, which Return
/// presses. Escape and the window's close button cancel, as for any QDialog.
class IntakeDialog : public QDialog {
 public:
  explicit IntakeDialog(QWidget* parent) : QDialog(parent) {}
  std::function<void()> on_return;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const bool is_return = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (is_return && on_return) {
      on_return();
      return;
    }
    QDialog::keyPressEvent(event);
  }
};

/// Ctrl+Return (or Ctrl+Enter) in a multi-line editor runs `action`; a plain Return stays a line break.
class CtrlReturnSubmits : public QObject {
 public:
  CtrlReturnSubmits(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool is_return = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!is_return || !(key->modifiers() & Qt::ControlModifier)) return false;
    action_();
    return true;
  }

 private:
  std::function<void()> action_;
};

QVBoxLayout* dialog_layout(QDialog* dialog) { return static_cast<QVBoxLayout*>(dialog->layout()); }

QLabel* add_heading(QDialog* dialog, const QString& text, int wrap, int below) {
  QLabel* heading = make_label(dialog, text, ui_font(15, true), NORMAL_TEXT_COLOR, wrap);
  heading->setObjectName("heading");
  heading->setContentsMargins(DIALOG_SIDE, 18, DIALOG_SIDE, below);
  dialog_layout(dialog)->addWidget(heading);
  return heading;
}

/// One radio per vocabulary entry, labels in vocabulary order, each carrying its key.
QButtonGroup* add_choices(QDialog* dialog, const torvane::Vocabulary& choices, const QString& selected) {
  auto* group = new QButtonGroup(dialog);
  QRadioButton* first = nullptr;
  bool any_checked = false;
  for (const auto& [key, label] : choices) {
    auto* radio = new QRadioButton(qt(label).replace('&', "&&"), dialog);
    radio->setObjectName("choice_" + qt(key));
    radio->setProperty("key", qt(key));
    radio->setFont(ui_font(13));
    radio->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(24, 2, DIALOG_SIDE, 2);
    row->addWidget(radio);
    row->addStretch(1);
    dialog_layout(dialog)->addLayout(row);
    group->addButton(radio);
    if (!first) first = radio;
    if (qt(key) == selected) {
      radio->setChecked(true);
      any_checked = true;
    }
  }
  if (!any_checked && first) first->setChecked(true);
  if (QAbstractButton* checked = group->checkedButton()) checked->setFocus();
  return group;
}

/// The button row: secondary buttons first, the primary one last, right-aligned, 6 pixels apart.
QHBoxLayout* add_button_row(QDialog* dialog) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(DIALOG_SIDE, 16, DIALOG_SIDE, 16);
  row->setSpacing(6);
  row->addStretch(1);
  dialog_layout(dialog)->addLayout(row);
  return row;
}

PillButton* add_pill(QDialog* dialog, QHBoxLayout* row, const QString& text, std::function<void()> command,
                     bool primary) {
  PillButton* pill = make_pill_button(dialog, text, std::move(command), primary);
  pill->setObjectName(primary ? "primary" : "secondary");
  row->addWidget(pill);
  return pill;
}

QString checked_key(QButtonGroup* group) {
  QAbstractButton* checked = group->checkedButton();
  return checked ? checked->property("key").toString() : QString();
}

}  // namespace

/// Focus, keys and placeholder of the description box.
class MirevoApp::ContextBoxKeys : public QObject {
 public:
  explicit ContextBoxKeys(MirevoApp* app) : QObject(app), app_(app) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::FocusIn: app_->_clear_context_placeholder(); break;
      case QEvent::FocusOut:
        if (app_->context_text->toPlainText().trimmed().isEmpty()) app_->_show_context_placeholder();
        break;
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
          if (key->modifiers() & Qt::ShiftModifier) {
            app_->_clear_context_placeholder();
            app_->context_text->textCursor().insertText("\n");
          } else {
            app_->on_submit_intake();
          }
          return true;
        }
        app_->_clear_context_placeholder();
        break;
      }
      default: break;
    }
    return false;
  }

 private:
  MirevoApp* app_;
};

/// The window's side of the intake questions.
class MirevoApp::WindowIntakeSteps : public IntakeSteps {
 public:
  explicit WindowIntakeSteps(MirevoApp& app) : app_(app) {}

  PreviewOutcome first_preview(const std::string& description) override {
    return app_._run_intake_analysis_sync(qt(description));
  }
  PreviewOutcome second_preview(const std::string& description, const std::string& entity_type,
                                const std::string& molecule, const std::string& moa) override {
    std::optional<QString> mechanism;
    if (!moa.empty()) mechanism = qt(moa);
    return app_._run_intake_analysis_sync(qt(description), qt(entity_type), mechanism, qt(molecule));
  }
  std::optional<std::string> ask_entity_type(const std::optional<std::string>& guess) override {
    if (app_.closing()) return std::nullopt;
    std::optional<QString> preselected;
    if (guess) preselected = qt(*guess);
    return std_text(app_._ask_entity_type(preselected));
  }
  std::optional<std::string> ask_single_choice(const std::string& title, const std::string& prompt,
                                               const torvane::Vocabulary& choices,
                                               const std::string& default_key) override {
    if (app_.closing()) return std::nullopt;
    return std_text(app_._ask_single_choice(qt(title), qt(prompt), choices, qt(default_key)));
  }
  std::optional<std::string> ask_text(const std::string& title, const std::string& prompt,
                                      const std::string& default_text) override {
    if (app_.closing()) return std::nullopt;
    return std_text(app_._ask_text(qt(title), qt(prompt), qt(default_text)));
  }
  std::optional<KeywordAnswer> ask_keyword_confirmation(const std::vector<std::string>& keywords,
                                                        const std::optional<std::string>& note) override {
    if (app_.closing()) return std::nullopt;
    return app_._ask_keyword_confirmation(keywords, note);
  }
  void checking_keywords() override {
    app_._set_status("Checking search keywords…", STATUS_BUSY);
    QCoreApplication::processEvents();
  }

 private:
  static std::optional<std::string> std_text(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    return text->toStdString();
  }
  MirevoApp& app_;
};

// ---------------------------------------------------------------------------------------------
// Start-up

void MirevoApp::_init_panels() {
  _show_intake_placeholder();
  news_inner->layout()->addWidget(make_label(news_inner,
                                             "News for your target/molecule will appear here once you start a search.",
                                             ui_font(12, false, true), TEXT_MUTED, 380));
  _show_highlights_placeholder();
  _show_context_placeholder();
  context_keys_ = new ContextBoxKeys(this);
  context_text->installEventFilter(context_keys_);
  // Only a changed description turns the button back to submitting; the finished report stays in
  // reach while the user merely moves around the text.
  connect(context_text, &QPlainTextEdit::textChanged, this, [this] {
    if (!_running && !_intake_in_progress && action_button->mode() == RoundIconButton::Mode::report_ready &&
        !_context_placeholder_active && _get_context() != submitted_text_)
      action_button->set_mode(RoundIconButton::Mode::idle);
  });

  if (!open_url) open_url = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

  _restore_choices();
  _restore_last_run();
}

// ---------------------------------------------------------------------------------------------
// The flow

void MirevoApp::on_submit_intake() {
  if (_intake_in_progress) return;
  if (_running) {
    // One run at a time: its records, timer and child handle are the window's only ones.
    show_info(this, "A report is already running",
              "Wait for the current report to finish, or stop it with the red button, before starting another.");
    return;
  }
  _intake_in_progress = true;
  const RoundIconButton::Mode previous_mode = action_button->mode();
  action_button->set_mode(RoundIconButton::Mode::busy);
  _refresh_result_bar();
  QCoreApplication::processEvents();
  bool started = false;
  try {
    started = _do_submit_intake();
  } catch (const std::exception& error) {
    if (!closing_)
      show_error(this, "Couldn't analyze your description",
                 QString("Something went wrong reading your description:\n%1\n\nYou can try again.")
                     .arg(QString::fromUtf8(error.what())));
  }
  _intake_in_progress = false;
  busy_indicator->hide();
  cancel_analysis_button->hide();
  if (closing_) return;
  if (!started) {
    // Nothing of the last run is lost to a cancelled or failed analysis.
    action_button->set_mode(previous_mode == RoundIconButton::Mode::report_ready && _report_path
                                ? previous_mode
                                : RoundIconButton::Mode::idle);
    if (_report_summary)
      _populate_highlights(*_report_summary);
    else if (_running)
      _render_step_tracker();
    else
      _show_highlights_placeholder();
    if (_last_news)
      _populate_news(*_last_news);
    else
      _show_news_start();
  }
  _refresh_result_bar();
}

void MirevoApp::_show_news_start() {
  _clear_news_panel();
  news_inner->layout()->addWidget(make_label(news_inner,
                                             "News for your target/molecule will appear here once you start a search.",
                                             ui_font(12, false, true), TEXT_MUTED, 380));
}

void MirevoApp::set_resolved_intake(const ResolvedIntake& intake) {
  _resolved_entity_type = qt(intake.entity_type);
  _resolved_stage = qt(intake.stage);
  _resolved_species = qt(intake.species);
  _resolved_moa = qt(intake.moa);
  _resolved_molecule = qt(intake.molecule);
  _resolved_context = qt(intake.context);
  _resolved_context_cut = intake.context_cut;
  _resolved_ai_summary = qt(intake.ai_summary);
  _resolved_search_terms.clear();
  for (const std::string& term : intake.search_terms) _resolved_search_terms << qt(term);
  _populate_resolved_intake();
}

std::optional<ResolvedIntake> MirevoApp::resolved_intake() const {
  if (!_resolved_molecule) return std::nullopt;
  auto text = [](const std::optional<QString>& value) { return value.value_or(QString()).toStdString(); };
  ResolvedIntake intake;
  intake.entity_type = text(_resolved_entity_type);
  intake.stage = text(_resolved_stage);
  intake.species = text(_resolved_species);
  intake.moa = text(_resolved_moa);
  intake.molecule = text(_resolved_molecule);
  intake.context = text(_resolved_context);
  intake.context_cut = _resolved_context_cut;
  intake.ai_summary = _resolved_ai_summary.toStdString();
  for (const QString& term : _resolved_search_terms) intake.search_terms.push_back(term.toStdString());
  return intake;
}

bool MirevoApp::_do_submit_intake() {
  const QString description = _get_context();
  if (description.isEmpty()) {
    show_error(this, "Check your input", "Please describe your asset in the box above before continuing.");
    return false;
  }
  if (!_check_agent_exists()) return false;

  _show_highlights_placeholder("Analyzing your new description…");
  _show_news_loading();
  const QString remembered_status = status_label->text();
  const QColor remembered_colour = status_label->palette().color(QPalette::WindowText);
  auto restore_status = [&] { _set_status(remembered_status, remembered_colour); };
  _set_status("Analyzing your description…", STATUS_BUSY);
  busy_indicator->show();
  cancel_analysis_button->show();
  QCoreApplication::processEvents();

  WindowIntakeSteps steps(*this);
  const IntakeOutcome outcome = run_intake_questions(description.toStdString(), steps);
  busy_indicator->hide();
  cancel_analysis_button->hide();
  if (closing_) return false;
  if (outcome.kind == IntakeOutcome::Kind::preview_failed) {
    show_error(this, "Couldn't analyze your description",
               "Something went wrong reading your description:\n" + qt(outcome.error) + "\n\nYou can try again.");
    restore_status();
    return false;
  }
  if (outcome.kind == IntakeOutcome::Kind::cancelled) {
    restore_status();
    return false;
  }

  set_resolved_intake(outcome.intake);
  restore_status();
  return on_run();
}

void MirevoApp::_on_action_button_click(RoundIconButton::Mode mode) {
  if (mode == RoundIconButton::Mode::running)
    on_stop();
  else if (mode == RoundIconButton::Mode::busy)
    runner_->cancel_preview();
  else if (mode == RoundIconButton::Mode::report_ready)
    on_open_report();
  else
    on_submit_intake();
}

QString MirevoApp::_action_button_tooltip_text() const {
  const RoundIconButton::Mode mode = action_button ? action_button->mode() : RoundIconButton::Mode::idle;
  if (mode == RoundIconButton::Mode::running) return "Stop the run.\nNo report will be saved for this run.";
  if (mode == RoundIconButton::Mode::report_ready) return "Open the report that was just generated.";
  if (mode == RoundIconButton::Mode::busy) return "Cancel the analysis of your description.";
  return "Submit your description.\n(Or just press Enter in the box above.)\nA few quick questions come next.";
}

// ---------------------------------------------------------------------------------------------
// Dialogs

QDialog* MirevoApp::_modal(const QString& title) {
  auto* dialog = new IntakeDialog(this);
  dialog->setObjectName("intake_dialog");
  dialog->setWindowTitle(title);
  offer_close_only(*dialog);
  dialog->setModal(true);
  dialog->setStyleSheet(
      QString("QDialog#intake_dialog { background: %1; border: 1px solid %2; }").arg(css(TINT_BG), css(ACCENT)));
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  layout->setSizeConstraint(QLayout::SetFixedSize);  // not resizable; it fits its content
  return dialog;
}

void MirevoApp::_center_dialog(QDialog* dialog) {
  dialog->adjustSize();
  const QSize size = dialog->sizeHint().expandedTo(dialog->minimumSizeHint());
  const QWidget* main = window();
  const QPoint origin = main->mapToGlobal(QPoint(0, 0));
  int x = origin.x() + std::max(0, (main->width() - size.width()) / 2);
  int y = origin.y() + std::max(0, (main->height() - size.height()) / 3);
  // Never past the screen's edge, where its buttons could not be reached.
  if (const QScreen* screen = main->screen()) {
    const QRect room = screen->availableGeometry();
    x = std::clamp(x, room.left(), std::max(room.left(), room.right() + 1 - size.width()));
    y = std::clamp(y, room.top(), std::max(room.top(), room.bottom() + 1 - size.height()));
  }
  dialog->move(x, y);
}

std::optional<QString> MirevoApp::_ask_entity_type(const std::optional<QString>& guess) {
  std::unique_ptr<QDialog> dialog(_modal("Entity type"));
  add_heading(dialog.get(), "What type of asset is this?", DIALOG_HEADING_WRAP, 4);
  QLabel* note =
      make_label(dialog.get(),
                 "Always confirmed directly -- Biologic / Gene & Cell Therapy is supported with real caveats "
                 "(see the scope note at the top of the report).",
                 ui_font(11), TEXT_MUTED, DIALOG_HEADING_WRAP);
  note->setContentsMargins(DIALOG_SIDE, 0, DIALOG_SIDE, 10);
  dialog_layout(dialog.get())->addWidget(note);
  QButtonGroup* group = add_choices(dialog.get(), torvane::ENTITY_TYPES(), guess.value_or("small_molecule"));

  return _run_choice_dialog(dialog.get(), group);
}

// Cancel and Confirm under the choices; Return confirms. The checked key, or none when cancelled.
std::optional<QString> MirevoApp::_run_choice_dialog(QDialog* dialog, QButtonGroup* group) {
  std::optional<QString> result;
  auto confirm = [&] {
    result = checked_key(group);
    dialog->accept();
  };
  QHBoxLayout* row = add_button_row(dialog);
  add_pill(
      dialog, row, "Cancel", [&] { dialog->reject(); }, false);
  add_pill(dialog, row, "Confirm", confirm, true);
  static_cast<IntakeDialog*>(dialog)->on_return = confirm;
  _center_dialog(dialog);
  run_dialog(*dialog);
  return result;
}

std::optional<QString> MirevoApp::_ask_single_choice(const QString& title, const QString& prompt,
                                                     const torvane::Vocabulary& choices, const QString& default_key) {
  std::unique_ptr<QDialog> dialog(_modal(title));
  add_heading(dialog.get(), prompt, DIALOG_HEADING_WRAP, 10);
  QButtonGroup* group = add_choices(dialog.get(), choices, default_key);

  return _run_choice_dialog(dialog.get(), group);
}

std::optional<QString> MirevoApp::_ask_text(const QString& title, const QString& prompt, const QString& default_text) {
  std::unique_ptr<QDialog> dialog(_modal(title));
  add_heading(dialog.get(), prompt, DIALOG_HEADING_WRAP, 10);
  auto* entry = new QLineEdit(default_text, dialog.get());
  entry->setObjectName("entry");
  entry->setFont(ui_font(13));
  entry->setMinimumWidth(QFontMetrics(entry->font()).averageCharWidth() * 44);
  auto* entry_row = new QHBoxLayout;
  entry_row->setContentsMargins(DIALOG_SIDE, 0, DIALOG_SIDE, 0);
  entry_row->addWidget(entry);
  dialog_layout(dialog.get())->addLayout(entry_row);

  std::optional<QString> result;
  auto confirm = [&] {
    result = entry->text().trimmed();
    dialog->accept();
  };
  QHBoxLayout* row = add_button_row(dialog.get());
  add_pill(
      dialog.get(), row, "Cancel", [&] { dialog->reject(); }, false);
  add_pill(
      dialog.get(), row, "Skip",
      [&] {
        result = QString();
        dialog->accept();
      },
      false);
  add_pill(dialog.get(), row, "Confirm", confirm, true);
  static_cast<IntakeDialog*>(dialog.get())->on_return = confirm;
  entry->setFocus();
  entry->setCursorPosition(static_cast<int>(entry->text().size()));
  _center_dialog(dialog.get());
  run_dialog(*dialog);
  return result;
}

std::optional<KeywordAnswer> MirevoApp::_ask_keyword_confirmation(const std::vector<std::string>& keywords,
                                                                  const std::optional<std::string>& note) {
  std::unique_ptr<QDialog> dialog(_modal("Confirm search keywords"));
  QVBoxLayout* layout = dialog_layout(dialog.get());
  auto* strut = new QWidget(dialog.get());
  strut->setFixedSize(KEYWORD_DIALOG_WIDTH, 1);
  layout->addWidget(strut);
  add_heading(dialog.get(), "Are these keywords in line with your request?", KEYWORD_HEADING_WRAP, 8);
  auto add_line = [&](const QString& text, const QFont& font, const QColor& colour, int above) {
    QLabel* label = make_label(dialog.get(), text, font, colour, KEYWORD_WRAP);
    label->setContentsMargins(DIALOG_SIDE, above, DIALOG_SIDE, 0);
    layout->addWidget(label);
    return label;
  };
  if (keywords.empty()) add_line("(none)", ui_font(13), NORMAL_TEXT_COLOR, 0)->setObjectName("keyword");
  for (const std::string& keyword : keywords)
    add_line("• " + qt(keyword), ui_font(13), NORMAL_TEXT_COLOR, 0)->setObjectName("keyword");
  if (note) add_line(qt(*note), ui_font(11, false, true), TEXT_MUTED, 6)->setObjectName("note");

  std::optional<KeywordAnswer> result;
  QLineEdit* answer_entry = nullptr;
  auto* dialog_ptr = static_cast<IntakeDialog*>(dialog.get());
  auto submit = [&] {
    const QString text = answer_entry ? answer_entry->text().trimmed() : QString();
    result = KeywordAnswer{};
    if (!text.isEmpty()) result->addition = text.toStdString();
    dialog->accept();
  };
  auto yes = [&] {
    result = KeywordAnswer{};
    dialog->accept();
  };
  QHBoxLayout* row = add_button_row(dialog.get());
  std::vector<PillButton*> pills;
  auto open_answer_box = [&](const QString& label_text) {
    for (PillButton* pill : pills) pill->setEnabled(false);
    auto* box = new QWidget(dialog.get());
    box->setObjectName("answer_box");
    auto* box_layout = new QVBoxLayout(box);
    box_layout->setContentsMargins(DIALOG_SIDE, 10, DIALOG_SIDE, 16);
    box_layout->setSpacing(0);
    box_layout->addWidget(make_label(box, label_text, ui_font(11), NORMAL_TEXT_COLOR));
    box_layout->addSpacing(2);
    answer_entry = new QLineEdit(box);
    answer_entry->setObjectName("answer_entry");
    answer_entry->setFont(ui_font(13));
    box_layout->addWidget(answer_entry);
    box_layout->addSpacing(8);
    auto* submit_row = new QHBoxLayout;
    submit_row->addStretch(1);
    PillButton* submit_pill = make_pill_button(box, "Submit", submit, true);
    submit_pill->setObjectName("submit");
    submit_row->addWidget(submit_pill);
    box_layout->addLayout(submit_row);
    layout->addWidget(box);
    answer_entry->setFocus();
    _center_dialog(dialog.get());
  };
  // "No, let me revise": the keywords themselves, one per line, become the run's search terms.
  QPlainTextEdit* terms_edit = nullptr;
  auto submit_terms = [&] {
    std::vector<std::string> terms = search_terms_from_lines(terms_edit->toPlainText().toStdString());
    if (terms.empty()) {
      if (auto* message = dialog->findChild<QLabel*>("search_terms_message")) message->show();
      terms_edit->setFocus();
      _center_dialog(dialog.get());
      return;
    }
    result = KeywordAnswer{};
    result->search_terms = std::move(terms);
    dialog->accept();
  };
  auto open_terms_editor = [&] {
    for (PillButton* pill : pills) pill->setEnabled(false);
    // The editor holds the same keywords: the list above it goes, so the dialog fits the screen.
    for (QLabel* line : dialog->findChildren<QLabel*>("keyword")) line->hide();
    if (auto* note_line = dialog->findChild<QLabel*>("note")) note_line->hide();
    auto* box = new QWidget(dialog.get());
    box->setObjectName("search_terms_box");
    auto* box_layout = new QVBoxLayout(box);
    box_layout->setContentsMargins(DIALOG_SIDE, 10, DIALOG_SIDE, 16);
    box_layout->setSpacing(0);
    QLabel* label = make_label(box, "Search terms, one per line (the first 10 are used):", ui_font(11),
                               NORMAL_TEXT_COLOR, KEYWORD_WRAP);
    label->setObjectName("search_terms_label");
    box_layout->addWidget(label);
    box_layout->addSpacing(2);
    terms_edit = new QPlainTextEdit(box);
    terms_edit->setObjectName("search_terms_edit");
    terms_edit->setAccessibleName("Search terms, one per line");
    terms_edit->setFont(ui_font(13));
    terms_edit->setTabChangesFocus(true);
    terms_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    QStringList lines;
    for (const std::string& keyword : keywords) lines << qt(keyword);
    terms_edit->setPlainText(lines.join('\n'));
    terms_edit->moveCursor(QTextCursor::End);
    terms_edit->setFixedHeight(QFontMetrics(terms_edit->font()).lineSpacing() * 8 + 12);
    terms_edit->installEventFilter(new CtrlReturnSubmits(terms_edit, submit_terms));
    label->setBuddy(terms_edit);
    box_layout->addWidget(terms_edit);
    box_layout->addSpacing(4);
    QLabel* message = make_label(box, "Leave at least one search term.", ui_font(11), WARNING_FG, KEYWORD_WRAP);
    message->setObjectName("search_terms_message");
    message->hide();
    box_layout->addWidget(message);
    box_layout->addSpacing(8);
    auto* submit_row = new QHBoxLayout;
    QLabel* hint = make_label(box, "Ctrl+Return submits", ui_font(11, false, true), TEXT_MUTED);
    hint->setObjectName("search_terms_hint");
    submit_row->addWidget(hint);
    submit_row->addStretch(1);
    PillButton* submit_pill = make_pill_button(box, "Submit", submit_terms, true);
    submit_pill->setObjectName("submit_search_terms");
    submit_row->addWidget(submit_pill);
    box_layout->addLayout(submit_row);
    layout->addWidget(box);
    terms_edit->setFocus();
    _center_dialog(dialog.get());
  };
  pills.push_back(add_pill(dialog.get(), row, "No, let me revise", open_terms_editor, false));
  pills.push_back(add_pill(
      dialog.get(), row, "Yes, plus this…", [&] { open_answer_box("What should be added or adjusted?"); }, false));
  pills.push_back(add_pill(dialog.get(), row, "Yes", yes, true));
  pills.back()->setFocus();  // Return at once is a plain "Yes"; Tab reaches the other answers
  // Return in the answer box submits it; anywhere else it is a plain "Yes". While the search terms
  // are open (the other answers disabled), Return off their editor submits them.
  dialog_ptr->on_return = [&] {
    if (terms_edit)
      submit_terms();
    else if (answer_entry && dialog->focusWidget() == answer_entry)
      submit();
    else
      yes();
  };
  _center_dialog(dialog.get());
  run_dialog(*dialog);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Description box, attachments, reset and the Resolved Intake card

void MirevoApp::_show_context_placeholder() {
  context_text->setPlainText(CONTEXT_PLACEHOLDER);
  context_text->setStyleSheet(QString("QPlainTextEdit#context_text { background: white; border: none; color: %1; }")
                                  .arg(css(PLACEHOLDER_COLOR)));
  _context_placeholder_active = true;
}

void MirevoApp::_clear_context_placeholder() {
  if (!_context_placeholder_active) return;
  _context_placeholder_active = false;
  context_text->clear();
  context_text->setStyleSheet(QString("QPlainTextEdit#context_text { background: white; border: none; color: %1; }")
                                  .arg(css(NORMAL_TEXT_COLOR)));
}

QString MirevoApp::_get_context() const {
  if (_context_placeholder_active) return QString();
  return context_text->toPlainText().trimmed();
}

namespace {

std::vector<std::string> std_paths(const QStringList& paths) {
  std::vector<std::string> list;
  for (const QString& path : paths) list.push_back(path.toStdString());
  return list;
}

QStringList qt_paths(const std::vector<std::string>& paths) {
  QStringList list;
  for (const std::string& path : paths) list << qt(path);
  return list;
}

}  // namespace

void MirevoApp::on_attach_file() {
  auto limit_reached = [this] {
    show_info(this, "Attachment limit reached",
              QString("Up to %1 attached files are supported per run. Remove one (click its × chip) before adding "
                      "another.")
                  .arg(MAX_ATTACHMENTS));
  };
  // Said before the file dialog opens, so nobody picks a file that cannot be added.
  if (_attached_file_paths.size() >= static_cast<qsizetype>(MAX_ATTACHMENTS)) {
    limit_reached();
    return;
  }
  QFileDialog dialog(this, "Attach a document for additional context");
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDirectory(QDir::homePath());  // not the program's working folder
  dialog.setNameFilters({"Supported documents (*.txt *.docx *.pdf)", "All files (*)"});
  if (run_dialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().front();
  if (path.isEmpty()) return;
  std::vector<std::string> paths = std_paths(_attached_file_paths);
  switch (add_attachment(paths, path.toStdString())) {
    case AttachResult::added:
      _attached_file_paths = qt_paths(paths);
      _refresh_attachment_chip();
      break;
    case AttachResult::limit_reached: limit_reached(); break;
    case AttachResult::duplicate: break;
  }
}

void MirevoApp::_remove_attachment(const QString& path) {
  std::vector<std::string> paths = std_paths(_attached_file_paths);
  remove_attachment(paths, path.toStdString());
  _attached_file_paths = qt_paths(paths);
  _refresh_attachment_chip();
}

void MirevoApp::_refresh_attachment_chip() {
  auto* row = static_cast<QHBoxLayout*>(attachment_row->layout());
  for (QFrame* chip : attachment_row->findChildren<QFrame*>("chip", Qt::FindDirectChildrenOnly)) {
    row->removeWidget(chip);
    chip->hide();
    chip->setObjectName("removed_chip");
    chip->deleteLater();  // its × may be the button whose click is being handled
  }
  int at = 0;
  for (const QString& path : _attached_file_paths) {
    auto* chip = new QFrame(attachment_row);
    chip->setObjectName("chip");
    chip->setToolTip(path);
    chip->setStyleSheet(
        QString("QFrame#chip { background: %1; border: 1px solid %2; }").arg(css(TINT_BG), css(CARD_BORDER)));
    auto* chip_layout = new QHBoxLayout(chip);
    chip_layout->setContentsMargins(0, 0, 6, 0);
    chip_layout->setSpacing(0);
    QLabel* name = make_label(chip, qt(attachment_chip_name(path.toStdString())), ui_font(13), NORMAL_TEXT_COLOR);
    name->setContentsMargins(8, 3, 8, 3);
    chip_layout->addWidget(name);
    auto* remove = new QPushButton("×", chip);
    remove->setObjectName("remove_chip");
    remove->setFlat(true);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setAccessibleName("Remove " + qt(attachment_chip_name(path.toStdString())));
    remove->setFont(ui_font(14, true));
    remove->setStyleSheet(
        QString("QPushButton { border: none; background: transparent; color: %1; }").arg(css(WARNING_FG)));
    connect(remove, &QPushButton::clicked, this, [this, path] { _remove_attachment(path); });
    chip_layout->addWidget(remove);
    row->insertWidget(at++, chip, 0, Qt::AlignLeft | Qt::AlignVCenter);
  }
}

void MirevoApp::on_clear_context(bool keep_attachments) {
  _show_context_placeholder();
  context_text->setFocus();
  // Already focused, the box gets no focus-in of its own; it is ready for typing all the same.
  if (context_text->hasFocus()) _clear_context_placeholder();
  if (!keep_attachments) {
    _attached_file_paths.clear();
    _refresh_attachment_chip();
  }
  _resolved_entity_type.reset();
  _resolved_molecule.reset();
  _resolved_stage.reset();
  _resolved_species.reset();
  _resolved_moa.reset();
  _resolved_context.reset();
  _resolved_context_cut = false;
  _resolved_ai_summary.clear();
  _resolved_search_terms.clear();
  _show_intake_placeholder();
}

void MirevoApp::_show_intake_placeholder() {
  clear_panel(intake_inner);
  intake_inner->layout()->addWidget(make_label(intake_inner,
                                               "Describe your asset in the box in the middle and press Enter -- you'll "
                                               "be asked a few quick questions, and what's resolved will show up here.",
                                               ui_font(11, false, true), TEXT_MUTED, 230));
}

void MirevoApp::_populate_resolved_intake() {
  clear_panel(intake_inner);
  auto* layout = static_cast<QVBoxLayout*>(intake_inner->layout());
  const QString moa = _resolved_moa.value_or(QString());
  std::vector<std::pair<QString, QString>> rows = {
      {"Molecule", _resolved_molecule.value_or(QString())},
      {"Entity type", qt(torvane::label_of(torvane::ENTITY_TYPES(), _resolved_entity_type.value_or("").toStdString()))},
      {"Stage", qt(torvane::label_of(torvane::STAGES(), _resolved_stage.value_or("").toStdString()))},
      {"Species", qt(torvane::label_of(torvane::SPECIES(), _resolved_species.value_or("").toStdString()))},
      {"MOA", moa.isEmpty() ? QStringLiteral("Not specified") : moa},
  };
  // Only a revised list is the user's own; otherwise the agent chooses the terms during the run.
  if (!_resolved_search_terms.isEmpty()) rows.emplace_back("Search terms", _resolved_search_terms.join(", "));
  // The run's context is the user's own text; the model's summary is only shown, and says whose it is.
  const QString context = _resolved_context.value_or(QString());
  rows.emplace_back(
      "Context (your words, as sent)",
      qt(one_line_text(context.toStdString(), 160)) +
          (_resolved_context_cut ? QString(" -- cut to its first %1 characters").arg(MAX_CONTEXT_LENGTH) : QString()));
  if (!_resolved_ai_summary.isEmpty())
    rows.emplace_back("AI summary (local AI's reading, not sent)", _resolved_ai_summary);
  for (const auto& [label, value] : rows) {
    layout->addSpacing(6);
    layout->addWidget(make_label(intake_inner, label, ui_font(10, true), TEXT_MUTED));
    layout->addWidget(
        make_label(intake_inner, value.isEmpty() ? QStringLiteral("—") : value, ui_font(12), NORMAL_TEXT_COLOR, 230));
  }
  layout->addSpacing(8);
  QPushButton* start_over = make_subtle_button(
      intake_inner, QStringLiteral("✕ Start over"), [this] { on_clear_context(); }, CARD_BG, TEXT_MUTED);
  start_over->setObjectName("start_over");
  layout->addWidget(start_over, 0, Qt::AlignLeft);
}

}  // namespace mirevo
