#pragma once
// The desktop program's main window: it lays out the cards and wires them, the dialogs and the
// AgentRunner together, and keeps the run's state.
//
// Units: mirevo_app.cpp builds the window; mirevo_run.cpp starts runs and shows what the
// AgentRunner (agent_runner.h, the owner of every child process) reports; mirevo_intake.cpp wires
// the intake questions (their order is intake_flow.h's, the dialogs intake_dialogs.h's);
// mirevo_panels.cpp feeds the step tracker, highlights and news cards and opens the reports;
// mirevo_settings.cpp keeps what lasts between sessions. Each card is its own class (cards.h,
// result_bar.h); how a run's end is told is run_outcome.h's, free of Qt.
#include <QImage>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/protocol.h"
#include "desktop/agent_runner.h"
#include "desktop/cards.h"
#include "desktop/intake_flow.h"
#include "desktop/result_bar.h"
#include "desktop/round_icon_button.h"
#include "desktop/run_outcome.h"
#include "desktop/run_text.h"
#include "desktop/step_tracker.h"
#include "platform/json.h"

class QButtonGroup;
class QDialog;
class QUrl;
class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace mirevo {

class PageWheel;
class RoundedBox;
class ToolTip;

/// Where the agent lives and how it is started. The program's own folder is the working
/// directory of every child run; relative report paths resolve against it.
struct AgentLocation {
  QString output_dir;
  std::function<std::vector<std::string>()> invocation;
  std::function<bool()> exists;
};

/// The agent beside the running program (core locations).
AgentLocation real_agent_location();

inline const QSize LOGO_MAX_SIZE{160, 48};

/// The logo found in `folder` (or the installed program's resources), scaled down smoothly to fit
/// `maximum` and never enlarged; null when there is none or it cannot be read (then one line on
/// standard output says why).
QImage load_logo_image(const QString& folder, const QSize& maximum = LOGO_MAX_SIZE);

inline const QString SUBTITLE_TEXT =
    QStringLiteral("openFDA + Orphan Drug Designation + CMS reimbursement + stage-appropriate oversight guidance.");
inline const QString DISCLAIMER_TEXT = QStringLiteral(
    "This tool reports what typically applies at each stage -- it is not a legal or regulatory "
    "determination. Confirm applicability with qualified regulatory counsel.");
inline const QString HINT_TEXT = QStringLiteral(
    "Press Enter to submit (Shift+Enter for a new line). You'll be asked a few quick questions -- entity type "
    "is always confirmed; anything else only if it wasn't clear.");
/// What the description box shows, greyed, until the user types.
inline const QString CONTEXT_PLACEHOLDER = QStringLiteral(
    "Please enter the structure, name and/or sequence of your asset, and a description of it including type, stage "
    "of development, target, and mechanism of action -- and any other information you think is relevant.");
inline constexpr int TICK_PERIOD_MS = 1000;

/// A report-type key the agent names (core/protocol.h) as the window keeps it.
inline QString report_key(std::string_view key) { return QString::fromUtf8(key.data(), qsizetype(key.size())); }

class MirevoApp : public QWidget {
  Q_OBJECT
 public:
  explicit MirevoApp(AgentLocation agent, const AgentRunnerFactory& make_runner = default_agent_runner_factory(),
                     QWidget* parent = nullptr);
  ~MirevoApp() override;

  // The widgets are the window's own; tests find them by object name. Every widget a test reads or
  // drives has a stable one (context_text, action_button, status_label, log_widget, no_ollama ...).

  // ---- What a person starts: the buttons and keys call these ----
  /// Starts a report run from the resolved intake; false when it did not start (a box said why).
  bool on_run();
  /// Asks, then asks the running child to terminate.
  void on_stop();
  /// The flow from the description to the run.
  void on_submit_intake();
  void on_attach_file();
  /// The reset; "✕ Clear" keeps the attachments, as its tooltip says, "✕ Start over" drops them.
  void on_clear_context(bool keep_attachments = false);
  void on_open_report();
  /// Starts an intake preview; its outcome arrives as the runner's preview_finished. The molecule,
  /// when given, is the one the keyword preview is made for. false when none started (closing, or
  /// one is already going on).
  bool _start_intake_analysis(const QString& freetext, const std::optional<QString>& entity_type = {},
                              const std::optional<QString>& moa = {}, const std::optional<QString>& molecule = {});
  /// From a submitted description until its questions end (the run started, or not).
  bool intake_in_progress() const { return _intake_in_progress; }
  /// Takes the intake the next run starts from, as the intake questions resolved it, and shows it
  /// on the Resolved Intake card.
  void set_resolved_intake(const ResolvedIntake& intake);

  /// Sets the status line's text and colour.
  void _set_status(const QString& text, const QColor& colour);
  /// Inserts text at the end of the progress log and scrolls to it.
  void _append_log(const QString& text);
  /// Adds a line for developers (a command line) to the details view under the log.
  void _append_details(const QString& text);
  /// The selected report type key (`pre_screen` ...).
  QString report_type() const;
  const QString& output_dir() const { return agent_.output_dir; }
  AgentRunner& runner() { return *runner_; }
  /// Restores the last session's window geometry; false when there is none.
  bool restore_window_geometry();
  /// How reports and headlines are opened: the desktop's default handler unless replaced (tests
  /// record instead).
  void set_url_opener(std::function<bool(const QUrl&)> open) { open_url = std::move(open); }

  // ---- What a run leaves that no widget shows as it is ----
  /// From a run's start until its end has been handled.
  bool running() const { return _running; }
  /// The report of the last run, as its "Report saved to:" line named it.
  const std::optional<QString>& report_path() const { return _report_path; }
  /// The last run's summary record.
  const std::optional<torvane::Json>& report_summary() const { return _report_summary; }
  /// Counts the report runs; headlines fetched for an earlier one are dropped.
  long long run_generation() const { return _run_generation; }
  /// The intake the next run starts from; none before the questions resolved one or after a reset.
  std::optional<ResolvedIntake> resolved_intake() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  class ContextBoxKeys;

  // ---- Widgets ----
  QScrollArea* page = nullptr;
  QLabel* logo_label = nullptr;  ///< right end of the header; hidden until a logo is set
  ResolvedIntakeCard* intake_card_ = nullptr;
  OptionsCard* options_card_ = nullptr;
  ReportHubCard* report_hub_ = nullptr;
  NewsCard* news_card_ = nullptr;
  HighlightsCard* highlights_card_ = nullptr;
  QLabel* status_label = nullptr;
  QProgressBar* busy_indicator = nullptr;  ///< shown while a description is analysed
  QPushButton* cancel_analysis_button = nullptr;
  ResultBar* result_bar = nullptr;  ///< under the status line after a finished run
  QPlainTextEdit* log_widget = nullptr;
  QPlainTextEdit* details_widget = nullptr;  ///< hidden until "Details" is pressed
  QPlainTextEdit* context_text = nullptr;
  RoundedBox* compose_box = nullptr;
  QWidget* attachment_row = nullptr;  ///< holds the attachment chips (its layout is a QHBoxLayout)
  QPushButton* attach_button = nullptr;
  QPushButton* clear_button = nullptr;
  RoundIconButton* action_button = nullptr;

  /// Wall-clock seconds.
  double _now() const;

  // ---- Run state ----
  bool _running = false;
  std::optional<QString> _report_path;
  /// The report of the last full run: every "Also write" document is rendered from its run.
  std::optional<QString> _source_report;
  std::optional<QString> _plan_path;
  std::optional<QString> _deck_path;
  std::optional<QString> _workbook_path;
  /// Why the run went on without the local model, as its check reported it.
  std::optional<QString> _model_unavailable;
  /// The reporting window line the run printed.
  std::optional<QString> _reporting_window;
  std::optional<torvane::Json> _last_news;
  std::optional<torvane::Json> _report_summary;
  std::optional<double> _start_time;
  bool _stop_requested = false;
  long long _run_generation = 0;

  // ---- Resolved intake and attachments (filled by the intake flow) ----
  /// The intake a run starts from (its moa aside); none until the questions are answered.
  std::optional<ResolvedIntake> _resolved;
  /// The mechanism, kept apart: a relaunch restores it for the last run's plan and deck.
  std::optional<QString> _resolved_moa;
  QStringList _attached_file_paths;
  bool _intake_in_progress = false;
  std::unique_ptr<IntakeQuestions> intake_;
  /// What the intake leaves as it found it when no run starts.
  RoundIconButton::Mode intake_previous_mode_ = RoundIconButton::Mode::idle;
  QString intake_status_;
  QColor intake_status_colour_;
  /// The window is closing: no question is asked any more.
  bool closing() const { return closing_; }
  bool _context_placeholder_active = false;

  // ---- Step tracker ----
  std::vector<StepRecord> _steps;
  std::size_t _step_ptr = 0;
  StepRecord _news_step;

  // ---- The runner (mirevo_run.cpp) ----
  /// true when the agent program is there; otherwise shows the "Missing file" box and gives false.
  bool _check_agent_exists();
  /// Writes another document from the finished run (a Report Hub key, or empty for the plan and
  /// the deck); false when it did not start.
  bool on_also_write(const QString& key);
  void _on_line(const QString& text);
  void _on_summary(const torvane::Json& record);
  void _on_news(long long generation, const torvane::Json& articles);
  void _tick_timer();
  void _on_run_finished(int status, const std::optional<QString>& error_text = {});

  // ---- Intake flow (mirevo_intake.cpp; the dialogs are intake_dialogs.h's) ----
  void _init_panels();  ///< end of construction: placeholders, saved choices and the description box's keys
  /// Answers the flow's next request: starts a preview or opens a dialog, whose signal brings the
  /// answer back here.
  void _advance_intake(const IntakeRequest& request);
  /// The questions ended: the run starts from what they resolved, or the window is as it was.
  void _finish_intake();
  void _on_action_button_click(RoundIconButton::Mode mode);
  QString _action_button_tooltip_text() const;
  void _remove_attachment(const QString& path);
  void _refresh_attachment_chip();
  void _show_intake_placeholder();
  void _populate_resolved_intake();
  void _show_context_placeholder();
  /// Empties the description box when it shows the placeholder, for typing.
  void _clear_context_placeholder();
  /// The description, trimmed; "" while the placeholder shows.
  QString _get_context() const;
  // ---- What is kept between sessions (mirevo_settings.cpp) ----
  /// The last session's options and report type; each is saved as it changes.
  void _restore_choices();
  /// Window geometry is saved when the window closes.
  void _save_window_geometry() const;
  /// What a finished run left (its documents, window and summary), so a relaunch offers the result
  /// bar again; restored only while the report is still on disk.
  void _remember_last_run() const;
  void _restore_last_run();

  // ---- Step tracker, highlights, news and report (mirevo_panels.cpp) ----
  void _load_header_logo();
  void _start_step_tracking(const torvane::Species& species);
  void _update_steps_for_line(const QString& line);
  void _render_step_tracker();
  /// A run that ended without its summary: the step it was on shows as not finished.
  void _mark_steps_failed();
  void _start_news_step();   ///< on_run: the news row is in progress from now
  void _finish_news_step();  ///< the current run's news arrived
  void _show_highlights_placeholder(
      const QString& text = QStringLiteral("Run a search to see key counts, warnings, and a quick chart here."));
  void _populate_highlights(const torvane::Json& summary);
  void _show_news_loading();
  void _show_news_start();  ///< the news card before any search
  void _populate_news(const torvane::Json& articles);
  /// Shows or hides the result bar's buttons for what the last run left.
  void _refresh_result_bar();
  /// Opens a written file; a missing file or no application to open it says so with the path.
  void _open_file(const QString& path, const QString& what);
  void on_show_in_folder();
  std::function<bool(const QUrl&)> open_url;

  void _build_layout();
  /// Starts a child run of `arguments`; the caller has set the run's kind and texts.
  void _start_run(const std::vector<std::string>& arguments, const QString& busy_text);

  AgentLocation agent_;
  std::unique_ptr<AgentRunner> runner_;
  QObject* context_keys_ = nullptr;  ///< the description box's focus and key handling
  PageWheel* wheel_ = nullptr;
  QTimer tick_timer_;
  /// What the current run writes: a full report run, or one more document from a finished run.
  RunKind run_kind_ = RunKind::report;
  /// What the current or last run writes ("Pre-Screen report", "Plan & deck") and its report type
  /// (empty for the plan and the deck).
  QString run_document_;
  QString run_key_;
  /// The report `_report_path` names, as "Open report" calls it.
  QString report_document_;
  /// The key of that report's type: "Also write" does not offer it again.
  QString report_key_;
  /// What the run was started with: a choice changed during the run does not change its outcome.
  bool run_skips_model_ = false;
  bool run_writes_plan_ = false;
  /// The plan step of this run said it could write no plan text.
  bool plan_skipped_ = false;

  QString busy_text_;
  /// The description as it was submitted; a changed text turns the button back to submitting.
  QString submitted_text_;
  bool closing_ = false;
};

}  // namespace mirevo
