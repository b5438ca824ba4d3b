#pragma once
// The desktop program's one window: the layout, the report run and the intake previews.
//
// Units: mirevo_app.cpp builds the window; mirevo_run.cpp runs the agent (report runs, intake
// previews, the poll of the message queue); mirevo_hooks.cpp holds the intake flow, the step
// tracker and the highlights, news and report panels, each reached through the hook members
// declared below.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/log_queue.h"
#include "desktop/run_text.h"
#include "platform/json.h"

class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace mirevo {

class PageWheel;
class RoundIconButton;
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

/// One phase of a report run as the step tracker follows it.
struct StepRecord {
  QString key;
  QString label;
  QString marker;
  QString status = "waiting";  ///< waiting, in_progress or done
  std::optional<double> started;
  std::optional<double> elapsed;
};

/// The news fetch shown as one more row of the tracker.
struct NewsStep {
  QString status = "waiting";
  std::optional<double> started;
  std::optional<double> elapsed;
};

/// The outcome of an intake preview: the decoded record, or why there is none.
struct PreviewOutcome {
  std::optional<torvane::Json> record;
  QString error;
};

inline const QString SUBTITLE_TEXT = QStringLiteral(
    "openFDA + Orphan Drug Designation + CMS reimbursement + stage-appropriate oversight guidance -- runs "
    "entirely on your own machine, no cloud calls.");
inline const QString DISCLAIMER_TEXT = QStringLiteral(
    "This tool reports what typically applies at each stage -- it is not a legal or regulatory "
    "determination. Confirm applicability with qualified regulatory counsel.");
inline const QString HINT_TEXT = QStringLiteral(
    "Press Enter to submit (Shift+Enter for a new line). You'll be asked a few quick questions -- entity type "
    "is always confirmed; anything else only if it wasn't clear.");
inline constexpr int MAX_ATTACHMENTS = 3;
inline constexpr int POLL_PERIOD_MS = 100;
inline constexpr int TICK_PERIOD_MS = 1000;
inline constexpr int PREVIEW_TIME_LIMIT_S = 120;
inline constexpr int PREVIEW_PUMP_MS = 50;
inline constexpr int PREVIEW_ERROR_CHARS = 500;

class MirevoApp : public QWidget {
  Q_OBJECT
 public:
  explicit MirevoApp(AgentLocation agent, QWidget* parent = nullptr);
  ~MirevoApp() override;

  // ---- Window state read by the runner, the intake flow and the panels ----
  QScrollArea* page = nullptr;
  QLabel* logo_label = nullptr;  ///< right end of the header; hidden until a logo is set
  QCheckBox* no_ollama_var = nullptr;
  QCheckBox* no_trials_var = nullptr;
  QCheckBox* generate_plan_var = nullptr;
  QButtonGroup* report_hub_var = nullptr;  ///< the checked button's "key" property is the report type
  QLabel* status_label = nullptr;
  QPlainTextEdit* log_widget = nullptr;
  QPlainTextEdit* context_text = nullptr;
  RoundedBox* compose_box = nullptr;
  QWidget* attachment_row = nullptr;  ///< holds the attachment chips (its layout is a QHBoxLayout)
  QPushButton* attach_button = nullptr;
  QPushButton* clear_button = nullptr;
  RoundIconButton* action_button = nullptr;
  QWidget* intake_inner = nullptr;
  QWidget* news_inner = nullptr;
  QWidget* highlights_inner = nullptr;

  /// The selected report type key (`pre_screen` ...).
  QString report_type() const;
  /// Sets the status line's text and colour.
  void _set_status(const QString& text, const QColor& colour);
  /// Inserts text at the end of the progress log and scrolls to it.
  void _append_log(const QString& text);
  /// Wall-clock seconds.
  double _now() const;
  const QString& output_dir() const { return agent_.output_dir; }
  /// Removes every child widget and layout item of a panel's inner frame (keeps its layout). The
  /// widgets are hidden at once and deleted later, so a button may clear the panel it sits in.
  static void clear_panel(QWidget* inner);

  // ---- Run state ----
  std::shared_ptr<LogQueue> _log_queue = std::make_shared<LogQueue>();
  QProcess* _proc = nullptr;  ///< the last run's child, kept after it ends
  bool _running = false;
  std::optional<QString> _report_path;
  std::optional<torvane::Json> _report_summary;
  std::optional<double> _start_time;
  bool _stop_requested = false;
  long long _run_generation = 0;
  int _preview_time_limit_s = PREVIEW_TIME_LIMIT_S;

  // ---- Resolved intake and attachments (filled by the intake flow) ----
  std::optional<QString> _resolved_entity_type;
  std::optional<QString> _resolved_molecule;
  std::optional<QString> _resolved_stage;
  std::optional<QString> _resolved_species;
  std::optional<QString> _resolved_moa;
  std::optional<QString> _resolved_context;
  QStringList _attached_file_paths;
  bool _intake_in_progress = false;
  bool _context_placeholder_active = false;

  // ---- Step tracker ----
  std::vector<StepRecord> _steps;
  int _step_ptr = 0;
  NewsStep _news_step;

  // ---- The runner (mirevo_run.cpp) ----
  /// true when the agent program is there; otherwise shows the "Missing file" box and gives false.
  bool _check_agent_exists();
  /// Starts a report run from the resolved intake; false when it did not start (a box said why).
  bool on_run();
  /// Asks, then asks the running child to terminate.
  void on_stop();
  /// Runs an intake preview and waits for it, keeping the window responsive.
  PreviewOutcome _run_intake_analysis_sync(const QString& freetext, const std::optional<QString>& entity_type = {},
                                           const std::optional<QString>& moa = {});
  /// Starts the child of a report run; its output and end arrive on _log_queue.
  void _run_subprocess(const std::vector<std::string>& arguments);
  void _poll_log_queue();
  void _tick_timer();
  void _on_run_finished(int status, const std::optional<QString>& error_text = {});

  // ---- Hooks: intake flow, step tracker, panels (mirevo_hooks.cpp) ----
  // Called by the window and the runner at the moments their names say. The runner calls
  // _render_step_tracker at run start and on every elapsed tick, so it draws only while step
  // records exist and no summary has arrived; _finish_news_step redraws the tracker itself when
  // that holds. _start_news_fetch must not touch widgets from its thread: it keeps a copy of the
  // _log_queue pointer (which outlives the window) and posts one `news` message there.
  void _init_panels();  ///< end of construction: placeholders and the intake flow's bindings
  void _load_header_logo();
  void on_submit_intake();
  void _on_action_button_click(const QString& mode);
  QString _action_button_tooltip_text() const;
  void on_attach_file();
  void on_clear_context();
  void on_open_report();
  void _start_step_tracking(const QString& species);
  void _update_steps_for_line(const QString& line);
  void _render_step_tracker();
  void _start_news_step();   ///< on_run: the news row is in progress from now
  void _finish_news_step();  ///< the current run's news arrived
  void _show_highlights_placeholder(
      const QString& text = QStringLiteral("Run a search to see key counts, warnings, and a quick chart here."));
  void _populate_highlights(const torvane::Json& summary);
  void _show_news_loading();
  /// Starts the news thread; it posts one `news` message tagged with `generation` to _log_queue.
  void _start_news_fetch(const QString& molecule, long long generation);
  void _populate_news(const torvane::Json& articles);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void _build_layout();
  QFrame* _card(QVBoxLayout* into, const QString& title, bool expand, const QColor& background);
  void _read_child_output();
  void _post_child_line(const std::string& bytes);
  void _child_finished(int exit_code, QProcess::ExitStatus exit_status);
  void _child_error(QProcess::ProcessError error);

  AgentLocation agent_;
  PageWheel* wheel_ = nullptr;
  QTimer poll_timer_;
  QTimer tick_timer_;
  LineSplitter splitter_;
  bool child_reported_ = false;  ///< done or error already posted for the current child
};

}  // namespace mirevo
