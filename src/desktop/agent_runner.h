#pragma once
// The one owner of the agent as a child process: the report run, the intake previews, the
// message queue and its poll, stopping and closing, and the headlines fetched beside a run. The
// window listens to its signals and never touches a process itself.
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktop/intake_flow.h"
#include "desktop/log_queue.h"
#include "desktop/run_text.h"
#include "platform/http.h"
#include "platform/json.h"

namespace mirevo {

inline constexpr int POLL_PERIOD_MS = 100;
inline constexpr int PREVIEW_TIME_LIMIT_S = 120;
inline constexpr int PREVIEW_ERROR_CHARS = 500;
/// How long closing waits for a run's child asked to terminate before killing it.
inline constexpr int CLOSE_WAIT_MS = 1500;
/// How long a killed child is waited for: no wait is without limit.
inline constexpr int KILL_WAIT_MS = 5000;

/// A fresh client for one news fetch: the program's HTTP seam (tests pass their own).
using HttpFactory = std::function<std::unique_ptr<torvane::HttpClient>()>;

class AgentRunner : public QObject {
  Q_OBJECT
 public:
  /// `folder` is the working directory of every child.
  AgentRunner(QString folder, HttpFactory news_http, QObject* parent = nullptr);
  ~AgentRunner() override;

  /// Starts a report run's child; its lines, summary and end arrive as signals from the poll.
  /// An earlier child still alive is ended first.
  void _run_subprocess(const std::vector<std::string>& arguments);
  /// The report run's child exists and has not exited.
  bool child_alive() const;
  /// Sends the run's child the ordinary termination request; false when no child is alive.
  bool stop();
  /// The run's child, for observers (null before the first run).
  QProcess* process() const { return proc_; }

  /// Starts an intake preview; its outcome arrives once as preview_finished (a failure to start,
  /// the time limit and cancel_preview() included). false, with no signal to follow, when the
  /// runner is closed or a preview is already going on.
  bool start_intake_analysis(const std::vector<std::string>& arguments);
  bool preview_running() const { return preview_ != nullptr; }
  /// Ends the preview now; it reports `cancelled`.
  void cancel_preview();

  /// Fetches the headlines for `molecule` on a worker thread; `news` carries `generation` back.
  void _fetch_news_async(const std::string& molecule, long long generation);

  /// Ends everything now: a preview is killed, the run's child is asked to terminate and killed
  /// when it has not gone within CLOSE_WAIT_MS, the news fetch makes no further request, and no
  /// further signal is sent.
  void close();
  bool closed() const { return closed_; }

  /// Hands queued messages over as signals; runs every 100 ms for the runner's life.
  void _poll_log_queue();

  int preview_time_limit_s = PREVIEW_TIME_LIMIT_S;

 signals:
  void line(const QString& text);
  void summary(const torvane::Json& record);
  void finished(int status);
  void failed(const QString& text);
  /// The headlines of a run (an array), or {"unreachable": why} when the feed did not answer.
  void news(long long generation, const torvane::Json& articles);
  /// A preview's end: its record, or why there is none.
  void preview_finished(const PreviewOutcome& outcome);

 private:
  void read_child_output();
  void post_child_line(const std::string& bytes);
  void child_finished(int exit_code, QProcess::ExitStatus exit_status);
  void child_error(QProcess::ProcessError error);
  void end_child(QProcess* process, int wait_ms);
  void reap_news_threads(bool all);
  void read_preview_output();
  void end_preview(PreviewOutcome outcome);

  struct NewsFetch;
  struct Preview;
  QString folder_;
  HttpFactory news_http_;
  std::shared_ptr<LogQueue> queue_ = std::make_shared<LogQueue>();
  std::shared_ptr<std::atomic<bool>> news_cancelled_ = std::make_shared<std::atomic<bool>>(false);
  std::vector<std::unique_ptr<NewsFetch>> news_fetches_;
  QPointer<QProcess> proc_;
  std::unique_ptr<Preview> preview_;
  bool closed_ = false;
  QTimer poll_timer_;
  LineSplitter splitter_;
  bool child_reported_ = false;
};

/// Builds the window's runner; tests replace it to observe or stand in for the agent.
using AgentRunnerFactory = std::function<std::unique_ptr<AgentRunner>(const QString& folder)>;

/// The real runner: news through the program's HTTP client.
AgentRunnerFactory default_agent_runner_factory();

}  // namespace mirevo
