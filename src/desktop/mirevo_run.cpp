// The window's side of a run: what it starts, what it shows as the runner reports, how it ends.
// The child processes themselves belong to the AgentRunner.
#include <algorithm>

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>

#include "desktop/message_box.h"
#include "desktop/mirevo_app.h"
#include "desktop/regulatory_command.h"
#include "desktop/round_icon_button.h"
#include "desktop/theme.h"

namespace mirevo {

namespace {

QStringList to_qt(const std::vector<std::string>& args) {
  QStringList list;
  for (const auto& arg : args) list << QString::fromStdString(arg);
  return list;
}

std::optional<std::string> std_text(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  return text->toStdString();
}

std::optional<QString> found_after(const QString& line, std::string_view prefix) {
  if (!line.contains(QLatin1String(prefix.data(), static_cast<qsizetype>(prefix.size())))) return std::nullopt;
  if (auto text = text_after_prefix(line.toStdString(), prefix)) return QString::fromStdString(*text);
  return std::nullopt;
}

const QString ALREADY_RUNNING_TITLE = QStringLiteral("A report is already running");
const QString ALREADY_RUNNING_TEXT =
    QStringLiteral("Wait for the current report to finish, or stop it with the red button, before starting another.");

const QString PLAN_SKIPPED_MARK = QStringLiteral("[Product development plan skipped:");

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
    show_info(this, ALREADY_RUNNING_TITLE, ALREADY_RUNNING_TEXT);
    return false;
  }
  const QString molecule = _resolved ? QString::fromStdString(_resolved->molecule) : QString();
  if (auto problem = validate_inputs(molecule.toStdString())) {
    show_error(this, "Check your inputs", QString::fromStdString(*problem));
    return false;
  }
  if (!_check_agent_exists()) return false;
  RegulatoryRequest request;
  request.intake = *_resolved;
  request.no_ollama = options_card_->skip_model()->isChecked();
  request.no_related_trials = options_card_->skip_trials()->isChecked();
  request.full = options_card_->full_search()->isChecked();
  for (const QString& path : _attached_file_paths) request.context_files.push_back(path.toStdString());
  if (_resolved_moa && !_resolved_moa->isEmpty()) request.moa = _resolved_moa->toStdString();
  request.generate_plan = report_hub_->generate_plan()->isChecked();
  request.report_type = report_type().toStdString();
  const std::vector<std::string> arguments = build_command(agent_.invocation(), request);

  log_widget->clear();
  _append_details("Running: " + to_qt(arguments).join(' '));

  run_kind_ = RunKind::report;
  const AlsoWrite* chosen = also_write_choice(report_type());
  run_document_ = chosen ? chosen->document : QStringLiteral("report");
  run_key_ = report_type();
  report_document_.clear();
  report_key_.clear();
  run_skips_model_ = request.no_ollama;
  run_writes_plan_ = request.generate_plan;
  plan_skipped_ = false;
  _report_path.reset();
  _source_report.reset();
  _plan_path.reset();
  _deck_path.reset();
  _workbook_path.reset();
  _report_summary.reset();
  _model_unavailable.reset();
  _reporting_window.reset();
  submitted_text_ = _get_context();

  _start_step_tracking(request.intake.species);
  _start_news_step();
  _render_step_tracker();

  const long long generation = ++_run_generation;
  _start_run(arguments, QStringLiteral("Running…"));
  _show_news_loading();
  runner_->_fetch_news_async(molecule.toStdString(), generation);
  return true;
}

bool MirevoApp::on_also_write(const QString& key) {
  if (_running || _intake_in_progress) {
    show_info(this, ALREADY_RUNNING_TITLE, ALREADY_RUNNING_TEXT);
    return false;
  }
  if (!_source_report || !_check_agent_exists()) return false;
  const AlsoWrite* choice = also_write_choice(key);
  if (!choice) return false;
  std::optional<std::string> moa;
  if (key.isEmpty() && _resolved_moa && !_resolved_moa->isEmpty()) moa = _resolved_moa->toStdString();
  const std::vector<std::string> arguments =
      build_from_run_command(agent_.invocation(), _source_report->toStdString(), key.toStdString(), moa);

  _append_details("Running: " + to_qt(arguments).join(' '));
  _append_log("\nWriting " + choice->document + "…\n");
  run_kind_ = RunKind::also_write;
  run_document_ = choice->document;
  run_key_ = key;
  run_skips_model_ = false;
  run_writes_plan_ = key.isEmpty();
  plan_skipped_ = false;
  _model_unavailable.reset();
  if (key.isEmpty()) {
    _plan_path.reset();
    _deck_path.reset();
  }
  if (key == WORKBOOK_CHOICE) _workbook_path.reset();
  _steps.clear();  // no checklist: the Highlights stay as the run left them
  _start_run(arguments, "Writing " + choice->document + "…");
  return true;
}

void MirevoApp::_start_run(const std::vector<std::string>& arguments, const QString& busy_text) {
  _stop_requested = false;
  _start_time = _now();
  busy_text_ = busy_text;
  _running = true;
  action_button->set_mode(RoundIconButton::Mode::running);
  _set_status(busy_text_ + " elapsed 0:00", STATUS_BUSY);
  _refresh_result_bar();
  tick_timer_.start(TICK_PERIOD_MS);
  runner_->_run_subprocess(arguments);
}

void MirevoApp::_on_line(const QString& text) {
  _append_log(text);
  // The runner hands lines over in batches; each line is looked at on its own.
  for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
    _update_steps_for_line(line);
    if (auto path = found_after(line, REPORT_SAVED_PREFIX); path && path->endsWith(".docx")) {
      _report_path = *path;
      report_document_ = run_document_;
      report_key_ = run_key_;
    }
    if (line.contains(PLAN_SKIPPED_MARK)) plan_skipped_ = true;
    if (auto path = found_after(line, PLAN_SAVED_PREFIX)) _plan_path = *path;
    if (auto path = found_after(line, DECK_SAVED_PREFIX)) _deck_path = *path;
    if (auto path = found_after(line, WORKBOOK_SAVED_PREFIX)) _workbook_path = *path;
    if (auto label = found_after(line, REPORTING_WINDOW_PREFIX)) _reporting_window = *label;
    if (line.contains(QLatin1String(MODEL_CHECK_PREFIX.data(), MODEL_CHECK_PREFIX.size())))
      if (auto reason = model_unavailable_reason(line.toStdString()))
        _model_unavailable = QString::fromStdString(*reason);
  }
}

void MirevoApp::_on_summary(const torvane::Json& record) {
  _report_summary = record;
  _populate_highlights(record);
}

void MirevoApp::_on_news(long long generation, const torvane::Json& articles) {
  if (generation != _run_generation) return;  // an earlier run's headlines
  _last_news = articles;
  _populate_news(articles);
  _finish_news_step();
}

void MirevoApp::_tick_timer() {
  if (!_running || !_start_time) return;
  _set_status(busy_text_ + " elapsed " + QString::fromStdString(format_duration(_now() - *_start_time)), STATUS_BUSY);
  _render_step_tracker();
  tick_timer_.start(TICK_PERIOD_MS);
}

void MirevoApp::on_stop() {
  if (!_running || !runner_->child_alive()) return;
  const long long generation = _run_generation;
  QProcess* process = runner_->process();
  if (!ask_yes_no(this, "Stop?", "Stop the report that's currently generating? No report will be saved for this run."))
    return;
  // The run may have ended while the question was open: then its outcome stands.
  if (!_running || generation != _run_generation || process != runner_->process() || !runner_->child_alive()) return;
  _stop_requested = true;
  _set_status("Stopping…", STATUS_WARN);
  runner_->stop();
}

void MirevoApp::_on_run_finished(int status, const std::optional<QString>& error_text) {
  _running = false;
  tick_timer_.stop();
  const bool also_write = run_kind_ == RunKind::also_write;
  run_kind_ = RunKind::report;

  RunFacts facts;
  facts.kind = also_write ? RunKind::also_write : RunKind::report;
  facts.document = run_document_.toStdString();
  facts.stopped = _stop_requested;
  if (error_text) facts.start_error = error_text->toStdString();
  facts.exit_status = status;
  facts.seconds = _start_time ? static_cast<long long>(std::max(0.0, _now() - *_start_time)) : 0;
  facts.report_saved = _report_path.has_value();
  facts.model_skipped = run_skips_model_;
  if (_model_unavailable) facts.model_unavailable = _model_unavailable->toStdString();
  facts.plan_asked = run_writes_plan_;
  facts.plan_step_skipped = plan_skipped_;
  if (!also_write) {
    if (_report_summary) facts.failed_sources = failed_sources_of(*_report_summary);
    if (_reporting_window) facts.window_label = _reporting_window->toStdString();
  }
  if (!also_write && facts.stopped) {
    _report_path.reset();
    _plan_path.reset();
    _deck_path.reset();
    _workbook_path.reset();
    _report_summary.reset();
    _show_highlights_placeholder();
    facts.report_saved = false;
  }
  const RunOutcome outcome = run_outcome(facts);

  if (!also_write && !facts.stopped && !error_text) _source_report = _report_path;
  if (!facts.stopped && !error_text) _remember_last_run();
  action_button->set_mode(_report_path ? RoundIconButton::Mode::report_ready : RoundIconButton::Mode::idle);
  _refresh_result_bar();
  result_bar->release_pressed();

  const QColor colour = outcome.tone == Tone::done   ? STATUS_DONE
                        : outcome.tone == Tone::warn ? STATUS_WARN
                                                     : STATUS_FAIL;
  _set_status(QString::fromStdString(outcome.status), colour);
  if (outcome.steps_failed) _mark_steps_failed();
  if (facts.stopped) _append_log("\n[Stopped by you after " + QString::number(facts.seconds) + "s]\n");
  if (error_text) {
    _append_log("\n[Error launching: " + *error_text + "]\n");
    show_error(this, "Couldn't start", *error_text);
  }
}

bool MirevoApp::_start_intake_analysis(const QString& freetext, const std::optional<QString>& entity_type,
                                       const std::optional<QString>& moa, const std::optional<QString>& molecule) {
  if (closing_) return false;
  return runner_->start_intake_analysis(
      build_preview_command(agent_.invocation(), freetext.toStdString(), options_card_->skip_model()->isChecked(),
                            std_text(entity_type), std_text(moa), std_text(molecule)));
}

void MirevoApp::closeEvent(QCloseEvent* event) {
  if (_running && runner_->child_alive()) {
    if (!ask_yes_no(this, "Quit?",
                    "A report is still being generated. Stop it and close the window? No report will be saved for "
                    "this run.")) {
      event->ignore();
      return;
    }
  }
  closing_ = true;
  // An intake in progress ends at once: its preview is killed and no further question opens.
  runner_->close();
  _finish_intake();
  for (QDialog* dialog : findChildren<QDialog*>())
    if (dialog->isVisible()) dialog->reject();
  tick_timer_.stop();
  _save_window_geometry();
  event->accept();
}

}  // namespace mirevo
