// The chat-style intake: the description box, the questions' wiring, attachments, the Resolved
// Intake card and the action button's dispatch. The order of the questions lives in
// intake_flow.cpp (IntakeQuestions), the dialogs in intake_dialogs.cpp; this unit answers each
// request of the flow with a preview or a dialog and goes on when its signal arrives.
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "desktop/buttons.h"
#include "desktop/intake_dialogs.h"
#include "desktop/message_box.h"
#include "desktop/mirevo_app.h"
#include "desktop/panel_text.h"
#include "desktop/round_icon_button.h"
#include "desktop/theme.h"

namespace mirevo {

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// An absent value stays absent instead of becoming an empty string. The flow needs the difference:
// a rejected dialog answers with no value, while an empty answer is still an answer.
std::optional<std::string> std_text(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  return text->toStdString();
}

}  // namespace

/// Focus, keys and placeholder of the description box.
class MirevoApp::ContextBoxKeys : public QObject {
 public:
  // The window is the parent, so the filter is destroyed with it and app_ needs no null check.
  explicit ContextBoxKeys(MirevoApp* app) : QObject(app), app_(app) {}

 protected:
  // Returning true swallows the event and returning false lets the box handle it as usual. Only
  // Return and Enter are swallowed; focus changes and other keys are acted on here and then passed
  // on.
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::FocusIn: app_->_clear_context_placeholder(); break;
      case QEvent::FocusOut:
        // Text of spaces or line breaks alone counts as empty and gives way to the placeholder. If
        // the placeholder is already showing, the box is not empty and nothing happens.
        if (app_->context_text->toPlainText().trimmed().isEmpty()) app_->_show_context_placeholder();
        break;
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Qt reports the main key as Key_Return and the keypad key as Key_Enter, so both are
        // tested.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
          if (key->modifiers() & Qt::ShiftModifier) {
            app_->_clear_context_placeholder();
            // The placeholder has to go first, or the line break would land inside the hint text.
            app_->context_text->textCursor().insertText("\n");
          } else {
            app_->on_submit_intake();
          }
          // Without this the box would also insert a line break of its own after the submit or the
          // Shift+Enter insertion.
          return true;
        }
        // Covers a placeholder that was put up while the box already had focus, when no focus-in
        // follows. The key then reaches an empty box.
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

// ---------------------------------------------------------------------------------------------
// Start-up

void MirevoApp::_init_panels() {
  // The start texts come before the restore calls at the end, so they cannot overwrite anything
  // those put on the cards. The context placeholder is also set before textChanged is connected,
  // so this first text does not reach that handler.
  _show_intake_placeholder();
  news_card_->show_start();
  _show_highlights_placeholder();
  _show_context_placeholder();
  context_keys_ = new ContextBoxKeys(this);
  context_text->installEventFilter(context_keys_);
  // Only a changed description turns the button back to submitting; the finished report stays in
  // reach while the user merely moves around the text.
  connect(context_text, &QPlainTextEdit::textChanged, this, [this] {
    // All of these must hold before the button falls back to idle: no run or intake is going on, a
    // report is on offer, and the real text differs from the submitted one. Moving the cursor
    // emits no textChanged.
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
  // A second Enter while a preview or a question is open is ignored without a message, so there is
  // one IntakeQuestions object at a time.
  if (_intake_in_progress) return;
  if (_running) {
    // One run at a time: its records, timer and child handle are the window's only ones.
    show_info(this, "A report is already running",
              "Wait for the current report to finish, or stop it with the red button, before starting another.");
    return;
  }
  // An untouched placeholder and a blank box both give an empty string here, so one test covers
  // both.
  const QString description = _get_context();
  if (description.isEmpty()) {
    show_error(this, "Check your input", "Please describe your asset in the box above before continuing.");
    return;
  }
  if (!_check_agent_exists()) return;

  // From here _finish_intake must be reached, since it is what clears this flag, hides the busy
  // widgets and puts the status back. The checks above return before anything in the window has
  // changed.
  _intake_in_progress = true;
  // Mode, status text and colour are saved before the lines below overwrite them; saved later, a
  // cancelled analysis would bring back the busy look.
  intake_previous_mode_ = action_button->mode();
  intake_status_ = status_label->text();
  intake_status_colour_ = status_label->palette().color(QPalette::WindowText);
  action_button->set_mode(RoundIconButton::Mode::busy);
  _refresh_result_bar();
  _show_highlights_placeholder("Analyzing your new description…");
  _show_news_loading();
  _set_status("Analyzing your description…", STATUS_BUSY);
  busy_indicator->show();
  cancel_analysis_button->show();
  intake_ = std::make_unique<IntakeQuestions>(description.toStdString());
  _advance_intake(intake_->start());
}

// One step of the flow. Each question opens a dialog and returns; its signal feeds the answer to
// intake_, and the request that comes back re-enters this method. A preview that starts also just
// returns, while one that cannot start is reported to the flow at once and the next request is
// handled by a nested call.
void MirevoApp::_advance_intake(const IntakeRequest& request) {
  using Kind = IntakeRequest::Kind;
  if (closing_ || !intake_) return _finish_intake();
  // The flow may have ended by the time a dialog's signal arrives, so intake_ is tested again. The
  // lambdas are copied into the connections because they outlive this call.
  auto answer = [this](const std::optional<QString>& text) {
    if (intake_) _advance_intake(intake_->answered(std_text(text)));
  };
  auto on_cancel = [this, answer](QDialog* dialog) {
    // Rejecting a dialog is passed on as no value, and the flow decides what follows.
    connect(dialog, &QDialog::rejected, this, [answer] { answer(std::nullopt); });
  };
  // The stage, species and mechanism dialogs get an empty string when there is no preset.
  const QString preset = qt(request.preset.value_or(std::string()));
  try {
    switch (request.kind) {
      case Kind::first_preview:
        if (!_start_intake_analysis(qt(intake_->description())))
          _advance_intake(intake_->preview_done(PreviewOutcome{std::nullopt, {}, true}));
        return;
      case Kind::second_preview: {
        _set_status("Checking search keywords…", STATUS_BUSY);
        // An empty moa is passed as no mechanism at all, whereas entity type and molecule are
        // passed on even when empty.
        std::optional<QString> mechanism;
        if (!request.moa.empty()) mechanism = qt(request.moa);
        if (!_start_intake_analysis(qt(intake_->description()), qt(request.entity_type), mechanism,
                                    qt(request.molecule)))
          _advance_intake(intake_->preview_done(PreviewOutcome{std::nullopt, {}, true}));
        return;
      }
      case Kind::entity_type: {
        // Unlike the other dialogs, this one is told whether a guess exists, so a missing preset
        // stays absent rather than becoming empty text.
        std::optional<QString> guess;
        if (request.preset) guess = preset;
        auto* dialog = new EntityTypeDialog(this, guess);
        connect(dialog, &ChoiceDialog::chosen, this, answer);
        on_cancel(dialog);
        dialog->ask();
        return;
      }
      case Kind::stage:
      case Kind::species: {
        // The cast gives both branches of the conditional a common pointer type; two unrelated
        // derived pointers would not compile.
        ChoiceDialog* dialog = request.kind == Kind::stage ? static_cast<ChoiceDialog*>(new StageDialog(this, preset))
                                                           : new SpeciesDialog(this, preset);
        connect(dialog, &ChoiceDialog::chosen, this, answer);
        on_cancel(dialog);
        dialog->ask();
        return;
      }
      case Kind::mechanism: {
        auto* dialog = new MechanismDialog(this, preset);
        connect(dialog, &MechanismDialog::answered, this, answer);
        on_cancel(dialog);
        dialog->ask();
        return;
      }
      case Kind::keywords: {
        auto* dialog = new KeywordDialog(this, request.keywords, request.note);
        connect(dialog, &KeywordDialog::answered, this, [this](const KeywordAnswer& keywords) {
          if (intake_) _advance_intake(intake_->keywords_answered(keywords));
        });
        // Keywords have their own answer type, so on_cancel, which calls answered(), cannot be
        // used for this rejection.
        connect(dialog, &QDialog::rejected, this, [this] {
          if (intake_) _advance_intake(intake_->keywords_answered(std::nullopt));
        });
        dialog->ask();
        return;
      }
      case Kind::finished: _finish_intake(); return;
    }
  } catch (const std::exception& error) {
    // Dropping the questions first makes _finish_intake work from a default outcome instead of
    // asking the object that may have thrown. If the exception came from within _finish_intake
    // itself, the second call returns early because the flag is already false.
    intake_.reset();
    _finish_intake();
    if (!closing_)
      show_error(this, "Couldn't analyze your description",
                 QString("Something went wrong reading your description:\n%1\n\nYou can try again.")
                     .arg(QString::fromUtf8(error.what())));
  }
}

// Ends the intake once, however it ended. A completed outcome starts the run; otherwise, or when
// on_run gives false, the button, highlights and news go back to what the last run left.
void MirevoApp::_finish_intake() {
  // Taking the questions out of intake_ makes late dialog signals find it null and do nothing,
  // while the outcome can still be read from the local pointer.
  const std::unique_ptr<IntakeQuestions> questions = std::move(intake_);
  if (!_intake_in_progress) return;
  _intake_in_progress = false;
  busy_indicator->hide();
  cancel_analysis_button->hide();
  if (closing_) return;
  const IntakeOutcome outcome = questions ? questions->outcome() : IntakeOutcome{};
  // The old status returns before on_run, so a status set by a starting run is not overwritten.
  _set_status(intake_status_, intake_status_colour_);
  bool started = false;
  if (outcome.kind == IntakeOutcome::Kind::preview_failed) {
    show_error(this, "Couldn't analyze your description",
               "Something went wrong reading your description:\n" + qt(outcome.error) + "\n\nYou can try again.");
  } else if (outcome.kind == IntakeOutcome::Kind::completed) {
    set_resolved_intake(outcome.intake);
    started = on_run();
  }
  // The report button comes back only if it was showing before and a report path is still known.
  // With report_ready saved but no _report_path, the mode becomes idle.
  if (!started) {
    // Nothing of the last run is lost to a cancelled or failed analysis.
    action_button->set_mode(intake_previous_mode_ == RoundIconButton::Mode::report_ready && _report_path
                                ? intake_previous_mode_
                                : RoundIconButton::Mode::idle);
    // The last summary takes precedence, then the step tracker of a run in progress, and the
    // placeholder is left for when there is neither.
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

void MirevoApp::_show_news_start() { news_card_->show_start(); }

void MirevoApp::set_resolved_intake(const ResolvedIntake& intake) {
  _resolved = intake;
  _resolved_moa = qt(intake.moa);
  _populate_resolved_intake();
}

// The mechanism is put back from _resolved_moa, which overrides the moa inside _resolved and reads
// as empty when unset. A mechanism on its own, without _resolved, still gives no intake.
std::optional<ResolvedIntake> MirevoApp::resolved_intake() const {
  if (!_resolved) return std::nullopt;
  ResolvedIntake intake = *_resolved;
  intake.moa = _resolved_moa.value_or(QString()).toStdString();
  return intake;
}

// In busy mode the click only asks the runner to cancel the preview; putting the window back
// remains the work of _finish_intake.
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
  // Before the button exists the idle text is given.
  const RoundIconButton::Mode mode = action_button ? action_button->mode() : RoundIconButton::Mode::idle;
  if (mode == RoundIconButton::Mode::running) return "Stop the run.\nNo report will be saved for this run.";
  if (mode == RoundIconButton::Mode::report_ready) return "Open the report that was just generated.";
  if (mode == RoundIconButton::Mode::busy) return "Cancel the analysis of your description.";
  return "Submit your description.\n(Or just press Enter in the box above.)\nA few quick questions come next.";
}

// ---------------------------------------------------------------------------------------------
// Description box, attachments, reset and the Resolved Intake card

void MirevoApp::_show_context_placeholder() {
  // The flag is set after the text, so the textChanged handler sees the hint as an ordinary
  // changed description, and a button offering a report turns idle.
  context_text->setPlainText(CONTEXT_PLACEHOLDER);
  context_text->setStyleSheet(QString("QPlainTextEdit#context_text { background: white; border: none; color: %1; }")
                                  .arg(css(PLACEHOLDER_COLOR)));
  _context_placeholder_active = true;
}

void MirevoApp::_clear_context_placeholder() {
  // The key filter calls this for ordinary key presses too; without this test each one would erase
  // what had been typed.
  if (!_context_placeholder_active) return;
  // The flag falls before clear(), so the textChanged handler compares an empty description with
  // submitted_text_. If that is empty as well, the button keeps its mode.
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

// The attachment helpers work on standard strings, so the callers convert the list, change the
// copy and write it back through qt_paths.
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
  auto* dialog = new QFileDialog(this, "Attach a document for additional context");
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setDirectory(QDir::homePath());  // not the program's working folder
  dialog->setNameFilters({"Supported documents (*.txt *.docx *.pdf)", "All files (*)"});
  // This runs after on_attach_file has returned, hence the copied captures. add_attachment checks
  // the limit again against the list as it is now. The window's list and chips change only when a
  // file was added; a duplicate is dropped without a message.
  connect(dialog, &QFileDialog::accepted, this, [this, dialog, limit_reached] {
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) return;
    std::vector<std::string> paths = std_paths(_attached_file_paths);
    switch (add_attachment(paths, chosen.front().toStdString())) {
      case AttachResult::added:
        _attached_file_paths = qt_paths(paths);
        _refresh_attachment_chip();
        break;
      case AttachResult::limit_reached: limit_reached(); break;
      case AttachResult::duplicate: break;
    }
  });
  open_dialog(*dialog);
}

void MirevoApp::_remove_attachment(const QString& path) {
  std::vector<std::string> paths = std_paths(_attached_file_paths);
  remove_attachment(paths, path.toStdString());
  _attached_file_paths = qt_paths(paths);
  _refresh_attachment_chip();
}

// Rebuilds the whole row from _attached_file_paths, so call it after each change to that list. The
// cast relies on the row's layout being a QHBoxLayout.
void MirevoApp::_refresh_attachment_chip() {
  auto* row = static_cast<QHBoxLayout*>(attachment_row->layout());
  for (QFrame* chip : attachment_row->findChildren<QFrame*>("chip", Qt::FindDirectChildrenOnly)) {
    row->removeWidget(chip);
    chip->hide();
    // deleteLater leaves the old chip a child of the row until control returns to the event loop.
    // Renamed, it is not found again by a second refresh before then.
    chip->setObjectName("removed_chip");
    chip->deleteLater();  // its × may be the button whose click is being handled
  }
  // Chips go in from index 0 in list order: two files take positions 0 and 1, and whatever else
  // the row holds moves right.
  int at = 0;
  for (const QString& path : _attached_file_paths) {
    auto* chip = new QFrame(attachment_row);
    chip->setObjectName("chip");
    chip->setToolTip(path);
    // The name in the selector keeps the border on the chip alone; a plain QFrame rule would also
    // match the QLabel inside, which is a QFrame.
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
    // The path is captured by value, since the list it comes from is replaced during the removal.
    connect(remove, &QPushButton::clicked, this, [this, path] { _remove_attachment(path); });
    chip_layout->addWidget(remove);
    row->insertWidget(at++, chip, 0, Qt::AlignLeft | Qt::AlignVCenter);
  }
}

// Resets the description and the resolved intake, and the attachments unless they are kept. The
// last run's report path, summary and news are not reset here.
void MirevoApp::on_clear_context(bool keep_attachments) {
  _show_context_placeholder();
  context_text->setFocus();
  // Already focused, the box gets no focus-in of its own; it is ready for typing all the same.
  if (context_text->hasFocus()) _clear_context_placeholder();
  if (!keep_attachments) {
    _attached_file_paths.clear();
    _refresh_attachment_chip();
  }
  // Both parts go together, so resolved_intake() gives none and no old mechanism is left behind
  // for a later intake.
  _resolved.reset();
  _resolved_moa.reset();
  _show_intake_placeholder();
}

void MirevoApp::_show_intake_placeholder() { intake_card_->show_placeholder(); }

void MirevoApp::_populate_resolved_intake() {
  // With nothing resolved the card is left as it is; showing the placeholder is up to the caller.
  if (const auto intake = resolved_intake()) intake_card_->show_intake(*intake);
}

}  // namespace mirevo
