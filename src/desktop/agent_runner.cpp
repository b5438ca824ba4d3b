// Children are read on the event loop as their output arrives; the poll hands the lines over in
// slices so that a flood of output never holds the window up.
#include "desktop/agent_runner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <sstream>

#include "core/context.h"
#include "evidence/news.h"

namespace mirevo {

namespace {

// A poll pass hands over at most this much before letting the event loop breathe; the rest follows
// at once in the next pass, in order. Adding a line to the log costs about 10 microseconds however
// it is batched, so a flood of output is shown in slices instead of one long stall.
const qint64 POLL_SLICE_MS = 12;
const int POLL_SLICE_LINES = 1000;
// Standard error kept from a preview: enough for the last 500 characters however they decode.
const qsizetype PREVIEW_ERROR_TAIL_BYTES = 64 * 1024;

QStringList to_qt(const std::vector<std::string>& args) {
  QStringList list;
  for (const auto& arg : args) list << QString::fromStdString(arg);
  return list;
}

/// One output line as the log shows it: invalid UTF-8 becomes U+FFFD, and control characters
/// other than tab and the line end become U+FFFD too, so no byte of the child's output can
/// steer the log.
QString display_text(const std::string& bytes) {
  QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  for (QChar& c : text) {
    const char16_t u = c.unicode();
    if ((u < 0x20 && u != '\t' && u != '\n') || (u >= 0x7F && u <= 0x9F)) c = QChar(0xFFFD);
  }
  return text;
}

/// The child's environment is the program's own (so the agent's settings apply to every run).
/// The agent flushes each line itself, so nothing needs switching to unbuffered output.
QProcess* configured_process(QObject* owner, const QString& folder, const std::vector<std::string>& arguments) {
  auto* process = new QProcess(owner);
  if (!arguments.empty()) {  // without a program, starting fails and says so
    process->setProgram(QString::fromStdString(arguments.front()));
    process->setArguments(to_qt(std::vector<std::string>(arguments.begin() + 1, arguments.end())));
  }
  process->setWorkingDirectory(folder);
  process->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
  process->setStandardInputFile(QProcess::nullDevice());  // never waits at a prompt
  return process;
}

QString start_failure(const QString& program, const QString& reason) {
  return QString("Couldn't start %1: %2").arg(program, reason);
}

/// Refuses every request once the window has closed, so a fetch in progress ends after the
/// request it is waiting for.
class ClosingHttp : public torvane::HttpClient {
 public:
  ClosingHttp(std::unique_ptr<torvane::HttpClient> inner, std::shared_ptr<std::atomic<bool>> cancelled)
      : inner_(std::move(inner)), cancelled_(std::move(cancelled)) {}
  torvane::HttpResponse send(const torvane::HttpRequest& request) override {
    if (*cancelled_ || !inner_) {
      torvane::HttpResponse response;
      response.error = torvane::HttpError::skipped;
      response.error_text = "skipped: the window was closed";
      response.url = torvane::full_url(request);
      return response;
    }
    return inner_->send(request);
  }

 private:
  std::unique_ptr<torvane::HttpClient> inner_;
  std::shared_ptr<std::atomic<bool>> cancelled_;
};

}  // namespace

struct AgentRunner::NewsFetch {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
};

AgentRunner::AgentRunner(QString folder, HttpFactory news_http, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), news_http_(std::move(news_http)) {
  poll_timer_.setSingleShot(true);
  connect(&poll_timer_, &QTimer::timeout, this, &AgentRunner::_poll_log_queue);
  poll_timer_.start(POLL_PERIOD_MS);
}

AgentRunner::~AgentRunner() {
  close();
  reap_news_threads(true);
}

void AgentRunner::_run_subprocess(const std::vector<std::string>& arguments) {
  if (proc_) {
    proc_->disconnect(this);
    end_child(proc_, CLOSE_WAIT_MS);
    proc_->deleteLater();
  }
  splitter_ = LineSplitter();
  child_reported_ = false;
  QProcess* process = configured_process(this, folder_, arguments);
  process->setProcessChannelMode(QProcess::MergedChannels);
  connect(process, &QProcess::readyReadStandardOutput, this, &AgentRunner::read_child_output);
  connect(process, &QProcess::finished, this, &AgentRunner::child_finished);
  connect(process, &QProcess::errorOccurred, this, &AgentRunner::child_error);
  proc_ = process;
  process->start(QIODevice::ReadOnly);
}

bool AgentRunner::child_alive() const { return proc_ && proc_->state() != QProcess::NotRunning; }

bool AgentRunner::stop() {
  if (!child_alive()) return false;
  proc_->terminate();
  return true;
}

void AgentRunner::end_child(QProcess* process, int wait_ms) {
  if (!process || process->state() == QProcess::NotRunning) return;
  process->terminate();
  if (!process->waitForFinished(wait_ms)) {
    process->kill();
    process->waitForFinished(KILL_WAIT_MS);
  }
}

void AgentRunner::read_child_output() {
  if (!proc_) return;
  const QByteArray bytes = proc_->readAllStandardOutput();
  for (const std::string& text : splitter_.feed(std::string_view(bytes.constData(), bytes.size())))
    post_child_line(text);
}

void AgentRunner::post_child_line(const std::string& bytes) {
  LogMessage message;
  QString text = display_text(bytes);
  std::optional<torvane::Json> record;
  if (text.contains(QLatin1String(SUMMARY_JSON_PREFIX.data(), SUMMARY_JSON_PREFIX.size())))
    record = parse_summary_json(text.toStdString());
  if (record) {
    message.kind = LogMessage::Kind::summary;
    message.payload = std::move(*record);
  } else {
    message.kind = LogMessage::Kind::line;
    message.text = std::move(text);
  }
  queue_->post(std::move(message));
}

void AgentRunner::child_finished(int exit_code, QProcess::ExitStatus exit_status) {
  if (child_reported_) return;
  read_child_output();
  if (auto rest = splitter_.finish()) post_child_line(*rest);
  child_reported_ = true;
  LogMessage message;
  message.kind = LogMessage::Kind::done;
  // A crashed child's exit code is its signal number.
  message.status = exit_status == QProcess::CrashExit ? -exit_code : exit_code;
  queue_->post(std::move(message));
}

void AgentRunner::child_error(QProcess::ProcessError error) {
  if (!proc_ || child_reported_) return;
  // A crash arrives as finished() as well, with its signal; that path reports it.
  if (error == QProcess::Crashed) return;
  QString text;
  if (error == QProcess::FailedToStart) {
    text = start_failure(proc_->program(), proc_->errorString());
  } else {
    text = "Reading the agent's output failed: " + proc_->errorString();
    // End and reap the child before the error is reported.
    proc_->disconnect(this);
    proc_->kill();
    proc_->waitForFinished(KILL_WAIT_MS);
  }
  child_reported_ = true;
  LogMessage message;
  message.kind = LogMessage::Kind::error;
  message.text = text;
  queue_->post(std::move(message));
}

void AgentRunner::_poll_log_queue() {
  if (closed_) return;
  QElapsedTimer slice;
  slice.start();
  QString batch;
  auto flush = [&] {
    if (!batch.isEmpty()) emit line(batch);
    batch.clear();
  };
  int batch_lines = 0;
  bool more = false;
  while (!closed_) {
    auto message = queue_->take();
    if (!message) break;
    switch (message->kind) {
      case LogMessage::Kind::line:
        batch += message->text;
        ++batch_lines;
        break;
      case LogMessage::Kind::summary:
        flush();
        emit summary(message->payload);
        break;
      case LogMessage::Kind::done:
        flush();
        emit finished(message->status);
        break;
      case LogMessage::Kind::error:
        flush();
        emit failed(message->text);
        break;
      case LogMessage::Kind::news:
        flush();
        emit news(message->generation, message->payload);
        break;
    }
    if (batch_lines >= POLL_SLICE_LINES || slice.elapsed() >= POLL_SLICE_MS) {
      more = !queue_->empty();
      break;
    }
  }
  if (closed_) return;
  flush();
  poll_timer_.start(more ? 0 : POLL_PERIOD_MS);
}

/// One intake preview's child and what has been read of it.
struct AgentRunner::Preview {
  QProcess* process = nullptr;
  QTimer limit;
  LineSplitter lines;
  std::optional<torvane::Json> result;
  QByteArray error_tail;
};

bool AgentRunner::start_intake_analysis(const std::vector<std::string>& arguments) {
  if (closed_ || preview_) return false;
  preview_ = std::make_unique<Preview>();
  QProcess* process = configured_process(this, folder_, arguments);
  process->setProcessChannelMode(QProcess::SeparateChannels);
  preview_->process = process;
  // Both streams are read as they arrive, so a child filling a pipe never stalls the time limit.
  connect(process, &QProcess::readyReadStandardOutput, this, &AgentRunner::read_preview_output);
  connect(process, &QProcess::readyReadStandardError, this, &AgentRunner::read_preview_output);
  connect(process, &QProcess::finished, this, [this] {
    read_preview_output();
    Preview& preview = *preview_;
    if (auto rest = preview.lines.finish(); rest && !preview.result)
      preview.result = parse_intake_analysis_line(display_text(*rest).toStdString());
    if (preview.result) return end_preview({std::move(preview.result), std::string()});
    const QString errors = QString::fromUtf8(preview.error_tail).trimmed();
    if (!errors.isEmpty()) return end_preview({std::nullopt, errors.right(PREVIEW_ERROR_CHARS).toStdString()});
    end_preview({std::nullopt, "No analysis result returned."});
  });
  connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart)
      end_preview({std::nullopt, start_failure(process->program(), process->errorString()).toStdString()});
    else if (error == QProcess::ReadError)
      end_preview({std::nullopt, ("Reading the agent's answer failed: " + process->errorString()).toStdString()});
  });
  preview_->limit.setSingleShot(true);
  connect(&preview_->limit, &QTimer::timeout, this, [this] {
    end_preview(
        {std::nullopt, "Timed out after " + std::to_string(preview_time_limit_s) + "s waiting for a response."});
  });
  preview_->limit.start(preview_time_limit_s * 1000);
  process->start(QIODevice::ReadOnly);
  return true;
}

void AgentRunner::read_preview_output() {
  if (!preview_) return;
  Preview& preview = *preview_;
  const QByteArray out = preview.process->readAllStandardOutput();
  for (const std::string& text : preview.lines.feed(std::string_view(out.constData(), out.size())))
    if (!preview.result) preview.result = parse_intake_analysis_line(display_text(text).toStdString());
  preview.error_tail += preview.process->readAllStandardError();
  if (preview.error_tail.size() > PREVIEW_ERROR_TAIL_BYTES)
    preview.error_tail.remove(0, preview.error_tail.size() - PREVIEW_ERROR_TAIL_BYTES);
}

void AgentRunner::end_preview(PreviewOutcome outcome) {
  if (!preview_) return;
  std::unique_ptr<Preview> preview = std::move(preview_);
  QProcess* process = preview->process;
  process->disconnect(this);
  if (process->state() != QProcess::NotRunning) {
    process->kill();
    process->waitForFinished(KILL_WAIT_MS);
  }
  process->deleteLater();
  if (!closed_) emit preview_finished(outcome);
}

void AgentRunner::cancel_preview() {
  PreviewOutcome cancelled;
  cancelled.cancelled = true;
  end_preview(cancelled);
}

void AgentRunner::_fetch_news_async(const std::string& molecule, long long generation) {
  reap_news_threads(false);
  if (closed_) return;
  auto fetch = std::make_unique<NewsFetch>();
  std::unique_ptr<torvane::HttpClient> inner = news_http_ ? news_http_() : nullptr;
  auto http = std::make_shared<ClosingHttp>(std::move(inner), news_cancelled_);
  // The thread touches no widget and owns what it uses; its one result goes through the queue.
  fetch->thread = std::thread([queue = queue_, http, done = fetch->done, molecule, generation] {
    torvane::Json articles = torvane::Json::array();
    try {
      torvane::SystemClock clock;
      torvane::SystemSleeper sleeper;
      std::ostringstream quiet;  // the feed's progress lines belong to a run's log, not here
      torvane::Output out(quiet);
      torvane::Context ctx{
          *http, clock, sleeper, out, torvane::ServiceBases::from_environment(torvane::real_getenv), std::nullopt};
      articles = torvane::to_json(torvane::enrich_news(ctx, molecule, {}))["articles"];
      // The feed says why it gave nothing only in its skipped line.
      const std::string said = quiet.str();
      const std::string mark = "[Google News fetch skipped: ";
      if (const auto at = said.find(mark); articles.empty() && at != std::string::npos) {
        const auto from = at + mark.size();
        const auto to = said.find("]\n", from);
        articles = torvane::Json{{"unreachable", said.substr(from, to == std::string::npos ? 200 : to - from)}};
      }
    } catch (...) {
      articles = torvane::Json::array();
    }
    LogMessage message;
    message.kind = LogMessage::Kind::news;
    message.payload = std::move(articles);
    message.generation = generation;
    queue->post(std::move(message));
    *done = true;
  });
  news_fetches_.push_back(std::move(fetch));
}

void AgentRunner::reap_news_threads(bool all) {
  for (auto it = news_fetches_.begin(); it != news_fetches_.end();) {
    NewsFetch& fetch = **it;
    if (*fetch.done) {
      fetch.thread.join();
    } else if (all) {
      // Still waiting for the one request it had sent when the window closed; it asks for
      // nothing more and owns everything it touches, so the program need not wait for it.
      fetch.thread.detach();
    } else {
      ++it;
      continue;
    }
    it = news_fetches_.erase(it);
  }
}

void AgentRunner::close() {
  if (closed_) return;
  closed_ = true;
  poll_timer_.stop();
  *news_cancelled_ = true;
  cancel_preview();  // closed: no signal
  if (proc_) {
    proc_->disconnect(this);
    end_child(proc_, CLOSE_WAIT_MS);
  }
}

AgentRunnerFactory default_agent_runner_factory() {
  return [](const QString& folder) {
    return std::make_unique<AgentRunner>(folder, [] { return std::make_unique<torvane::CurlHttpClient>(); });
  };
}

}  // namespace mirevo
