// The report run and the intake previews: the agent as a child process, its output read on the
// event loop as it arrives and handed to the window in batches by the 100 ms poll.
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>

#include "desktop/message_box.h"
#include "desktop/mirevo_app.h"
#include "desktop/regulatory_command.h"
#include "desktop/round_icon_button.h"
#include "desktop/theme.h"

namespace mirevo {

namespace {

// A poll pass hands over at most this much before letting the event loop breathe; the rest follows
// at once in the next pass, in order. Adding a line to the log costs about 10 microseconds however
// it is batched, so a flood of output is shown in slices instead of one long stall.
const qint64 POLL_SLICE_MS = 12;
const int POLL_SLICE_LINES = 1000;
// How long closing the window waits for a child asked to terminate before killing it.
const int CLOSE_WAIT_MS = 5000;
// Standard error kept from a preview: enough for the last 500 characters however they decode.
const qsizetype PREVIEW_ERROR_TAIL_BYTES = 64 * 1024;

QStringList to_qt(const std::vector<std::string>& args) {
  QStringList list;
  for (const auto& arg : args) list << QString::fromStdString(arg);
  return list;
}

std::optional<std::string> std_text(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  return text->toStdString();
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

/// The child's environment: the program's own (so the agent's settings apply to every run).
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

}  // namespace

bool MirevoApp::_check_agent_exists() {
  if (agent_.exists()) return true;
  show_error(this, "Missing file",
             "Couldn't find torvane alongside this app in:\n" + agent_.output_dir +
                 "\n\nMake sure this program stays in the same folder as the other agent files.");
  return false;
}

bool MirevoApp::on_run() {
  if (_running) {
    show_info(this, "A report is already running",
              "Wait for the current report to finish, or stop it with the red button, before starting another.");
    return false;
  }
  const QString molecule = _resolved_molecule.value_or(QString());
  if (auto problem = validate_inputs(molecule.toStdString())) {
    show_error(this, "Check your inputs", QString::fromStdString(*problem));
    return false;
  }
  if (!_check_agent_exists()) return false;
  RegulatoryRequest request;
  request.entity_type = _resolved_entity_type.value_or(QString()).toStdString();
  request.molecule = molecule.toStdString();
  request.stage = _resolved_stage.value_or(QString()).toStdString();
  request.context = std_text(_resolved_context);
  request.no_ollama = no_ollama_var->isChecked();
  request.no_related_trials = no_trials_var->isChecked();
  request.species = _resolved_species.value_or(QStringLiteral("human")).toStdString();
  for (const QString& path : _attached_file_paths) request.context_files.push_back(path.toStdString());
  if (_resolved_moa && !_resolved_moa->isEmpty()) request.moa = _resolved_moa->toStdString();
  request.generate_plan = generate_plan_var->isChecked();
  request.report_type = report_type().toStdString();
  const std::vector<std::string> arguments = build_command(agent_.invocation(), request);

  log_widget->clear();
  _append_log("Running: " + to_qt(arguments).join(' ') + "\n\n");

  _report_path.reset();
  _report_summary.reset();
  if (_proc) {
    _proc->disconnect(this);
    if (_proc->state() == QProcess::NotRunning) _proc->deleteLater();
    // A child of an earlier run that is somehow still alive is left to its QProcess, which the
    // window owns and kills at the latest when it closes.
  }
  _proc = nullptr;
  _stop_requested = false;
  _start_time = _now();

  _start_step_tracking(QString::fromStdString(request.species));
  _start_news_step();
  _render_step_tracker();

  const long long generation = ++_run_generation;
  _running = true;
  action_button->set_mode("running");
  _set_status("Running… elapsed 0:00", STATUS_BUSY);
  tick_timer_.start(TICK_PERIOD_MS);

  _run_subprocess(arguments);

  _show_news_loading();
  _start_news_fetch(molecule, generation);
  return true;
}

void MirevoApp::_run_subprocess(const std::vector<std::string>& arguments) {
  splitter_ = LineSplitter();
  child_reported_ = false;
  QProcess* process = configured_process(this, agent_.output_dir, arguments);
  process->setProcessChannelMode(QProcess::MergedChannels);
  connect(process, &QProcess::readyReadStandardOutput, this, &MirevoApp::_read_child_output);
  connect(process, &QProcess::finished, this, &MirevoApp::_child_finished);
  connect(process, &QProcess::errorOccurred, this, &MirevoApp::_child_error);
  _proc = process;
  process->start(QIODevice::ReadOnly);
}

void MirevoApp::_read_child_output() {
  if (!_proc) return;
  const QByteArray bytes = _proc->readAllStandardOutput();
  for (const std::string& line : splitter_.feed(std::string_view(bytes.constData(), bytes.size())))
    _post_child_line(line);
}

void MirevoApp::_post_child_line(const std::string& bytes) {
  LogMessage message;
  QString text = display_text(bytes);
  std::optional<torvane::Json> summary;
  if (text.contains(QLatin1String(SUMMARY_JSON_PREFIX.data(), SUMMARY_JSON_PREFIX.size())))
    summary = parse_summary_json(text.toStdString());
  if (summary) {
    message.kind = LogMessage::Kind::summary;
    message.payload = std::move(*summary);
  } else {
    message.kind = LogMessage::Kind::line;
    message.text = std::move(text);
  }
  _log_queue->post(std::move(message));
}

void MirevoApp::_child_finished(int exit_code, QProcess::ExitStatus exit_status) {
  if (child_reported_) return;
  _read_child_output();
  if (auto rest = splitter_.finish()) _post_child_line(*rest);
  child_reported_ = true;
  LogMessage message;
  message.kind = LogMessage::Kind::done;
  // A crashed child's exit code is its signal number.
  message.status = exit_status == QProcess::CrashExit ? -exit_code : exit_code;
  _log_queue->post(std::move(message));
}

void MirevoApp::_child_error(QProcess::ProcessError error) {
  if (!_proc || child_reported_) return;
  // A crash arrives as finished() as well, with its signal; that path reports it.
  if (error == QProcess::Crashed) return;
  QString text;
  if (error == QProcess::FailedToStart) {
    text = start_failure(_proc->program(), _proc->errorString());
  } else {
    text = "Reading the agent's output failed: " + _proc->errorString();
    // End and reap the child before the error is reported.
    _proc->disconnect(this);
    _proc->kill();
    _proc->waitForFinished(-1);
  }
  child_reported_ = true;
  LogMessage message;
  message.kind = LogMessage::Kind::error;
  message.text = text;
  _log_queue->post(std::move(message));
}

void MirevoApp::_poll_log_queue() {
  QElapsedTimer slice;
  slice.start();
  QString batch;
  auto flush = [&] {
    _append_log(batch);
    batch.clear();
  };
  int batch_lines = 0;
  bool more = false;
  while (auto message = _log_queue->take()) {
    switch (message->kind) {
      case LogMessage::Kind::line:
        batch += message->text;
        ++batch_lines;
        _update_steps_for_line(message->text);
        if (message->text.contains(QLatin1String(REPORT_SAVED_PREFIX.data(), REPORT_SAVED_PREFIX.size())))
          if (auto path = parse_report_path(message->text.toStdString())) _report_path = QString::fromStdString(*path);
        break;
      case LogMessage::Kind::summary:
        flush();
        _report_summary = message->payload;
        _populate_highlights(message->payload);
        break;
      case LogMessage::Kind::done:
        flush();
        _on_run_finished(message->status);
        break;
      case LogMessage::Kind::error:
        flush();
        _on_run_finished(-1, message->text);
        break;
      case LogMessage::Kind::news:
        flush();
        if (message->generation != _run_generation) break;  // an earlier run's headlines
        _populate_news(message->payload);
        _finish_news_step();
        break;
    }
    if (batch_lines >= POLL_SLICE_LINES || slice.elapsed() >= POLL_SLICE_MS) {
      more = !_log_queue->empty();
      break;
    }
  }
  flush();
  poll_timer_.start(more ? 0 : POLL_PERIOD_MS);
}

void MirevoApp::_tick_timer() {
  if (!_running || !_start_time) return;
  _set_status("Running… elapsed " + QString::fromStdString(format_duration(_now() - *_start_time)), STATUS_BUSY);
  _render_step_tracker();
  tick_timer_.start(TICK_PERIOD_MS);
}

void MirevoApp::on_stop() {
  if (!_proc || !_running) return;
  QPointer<QProcess> process = _proc;
  const long long generation = _run_generation;
  if (!ask_yes_no(this, "Stop?", "Stop the report that's currently generating? No report will be saved for this run."))
    return;
  // The run may have ended while the question was open: then its outcome stands.
  if (!_running || generation != _run_generation || !process || process != _proc ||
      process->state() == QProcess::NotRunning)
    return;
  _stop_requested = true;
  _set_status("Stopping…", STATUS_WARN);
  process->terminate();
}

void MirevoApp::_on_run_finished(int status, const std::optional<QString>& error_text) {
  _running = false;
  tick_timer_.stop();
  const long long elapsed = _start_time ? static_cast<long long>(std::max(0.0, _now() - *_start_time)) : 0;
  const QString seconds = QString::number(elapsed);
  if (_stop_requested) {
    action_button->set_mode("idle");
    _set_status("Stopped -- no report was saved for this run.", STATUS_WARN);
    _append_log("\n[Stopped by you after " + seconds + "s]\n");
    _show_highlights_placeholder();
    return;
  }
  if (error_text) {
    action_button->set_mode("idle");
    _set_status("Failed to start.", STATUS_FAIL);
    _append_log("\n[Error launching: " + *error_text + "]\n");
    show_error(this, "Couldn't start", *error_text);
    return;
  }
  if (status == 0 && _report_path) {
    _set_status("Done in " + seconds + "s -- report saved.", STATUS_DONE);
    action_button->set_mode("report_ready");
    return;
  }
  if (status == 0) {
    action_button->set_mode("idle");
    _set_status("Finished in " + seconds + "s (no report file detected -- check the log above).", STATUS_WARN);
    return;
  }
  if (_report_path) {
    // The main report was written before a later step (plan or deck) failed: keep it reachable.
    action_button->set_mode("report_ready");
    _set_status("Finished with errors (exit code " + QString::number(status) + ") -- report saved; see the log above.",
                STATUS_WARN);
    return;
  }
  action_button->set_mode("idle");
  _set_status("Something went wrong (exit code " + QString::number(status) + ") -- see the log above.", STATUS_FAIL);
}

PreviewOutcome MirevoApp::_run_intake_analysis_sync(const QString& freetext, const std::optional<QString>& entity_type,
                                                    const std::optional<QString>& moa,
                                                    const std::optional<QString>& molecule) {
  const std::vector<std::string> arguments =
      build_preview_command(agent_.invocation(), freetext.toStdString(), no_ollama_var->isChecked(),
                            std_text(entity_type), std_text(moa), std_text(molecule));
  std::unique_ptr<QProcess> process(configured_process(nullptr, agent_.output_dir, arguments));
  process->setProcessChannelMode(QProcess::SeparateChannels);
  process->start(QIODevice::ReadOnly);
  if (!process->waitForStarted(-1))
    return {std::nullopt, start_failure(process->program(), process->errorString()).toStdString()};

  LineSplitter lines;
  std::optional<torvane::Json> result;
  QByteArray error_tail;
  auto take_output = [&] {
    const QByteArray out = process->readAllStandardOutput();
    for (const std::string& line : lines.feed(std::string_view(out.constData(), out.size())))
      if (!result) result = parse_intake_analysis_line(display_text(line).toStdString());
    error_tail += process->readAllStandardError();
    if (error_tail.size() > PREVIEW_ERROR_TAIL_BYTES) error_tail.remove(0, error_tail.size() - PREVIEW_ERROR_TAIL_BYTES);
  };

  QElapsedTimer clock;
  clock.start();
  while (process->state() != QProcess::NotRunning) {
    if (clock.elapsed() > qint64(_preview_time_limit_s) * 1000) {
      process->kill();
      process->waitForFinished(-1);
      return {std::nullopt, "Timed out after " + std::to_string(_preview_time_limit_s) + "s waiting for a response."};
    }
    if (process->error() == QProcess::ReadError) {
      process->kill();
      process->waitForFinished(-1);
      return {std::nullopt, ("Reading the agent's answer failed: " + process->errorString()).toStdString()};
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    process->waitForFinished(PREVIEW_PUMP_MS);  // reads both streams while it waits
    take_output();
  }
  take_output();
  if (auto rest = lines.finish(); rest && !result) result = parse_intake_analysis_line(display_text(*rest).toStdString());
  if (result) return {std::move(result), std::string()};

  const QString errors = QString::fromUtf8(error_tail).trimmed();
  if (!errors.isEmpty()) return {std::nullopt, errors.right(PREVIEW_ERROR_CHARS).toStdString()};
  return {std::nullopt, "No analysis result returned."};
}

void MirevoApp::closeEvent(QCloseEvent* event) {
  if (_running && _proc && _proc->state() != QProcess::NotRunning) {
    if (!ask_yes_no(this, "Quit?",
                    "A report is still being generated. Stop it and close the window? No report will be saved for "
                    "this run.")) {
      event->ignore();
      return;
    }
    if (_proc && _proc->state() != QProcess::NotRunning) {
      _proc->disconnect(this);
      _proc->terminate();
      if (!_proc->waitForFinished(CLOSE_WAIT_MS)) {
        _proc->kill();
        _proc->waitForFinished(-1);
      }
    }
  }
  _save_window_geometry();
  event->accept();
}

}  // namespace mirevo
