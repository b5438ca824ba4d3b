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

}  // namespace

const std::vector<AlsoWrite>& also_write_choices() {
  static const std::vector<AlsoWrite> choices = {
      {report_key(torvane::ASSET_VALUATION_FTO_REPORT), "Asset Valuation & FTO"},
      {report_key(torvane::COMPETITIVE_INTEL_REPORT), "Competitive Intelligence"},
      {report_key(torvane::DERISKING_REPORT), "De-Risking"},
      {"", "Plan & deck"},
  };
  return choices;
}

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
  request.full = full_search_var->isChecked();
  request.species = _resolved_species.value_or(QStringLiteral("human")).toStdString();
  for (const QString& path : _attached_file_paths) request.context_files.push_back(path.toStdString());
  for (const QString& term : _resolved_search_terms) request.search_terms.push_back(term.toStdString());
  if (_resolved_moa && !_resolved_moa->isEmpty()) request.moa = _resolved_moa->toStdString();
  request.generate_plan = generate_plan_var->isChecked();
  request.report_type = report_type().toStdString();
  const std::vector<std::string> arguments = build_command(agent_.invocation(), request);

  log_widget->clear();
  _append_log("Running: " + to_qt(arguments).join(' ') + "\n\n");

  run_kind_ = RunKind::report;
  _report_path.reset();
  _source_report.reset();
  _plan_path.reset();
  _deck_path.reset();
  _report_summary.reset();
  _model_unavailable.reset();
  _reporting_window.reset();
  submitted_text_ = _get_context();

  _start_step_tracking(QString::fromStdString(request.species));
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
  const auto choice = std::find_if(also_write_choices().begin(), also_write_choices().end(),
                                   [&](const AlsoWrite& c) { return c.key == key; });
  if (choice == also_write_choices().end()) return false;
  std::optional<std::string> moa;
  if (key.isEmpty() && _resolved_moa && !_resolved_moa->isEmpty()) moa = _resolved_moa->toStdString();
  const std::vector<std::string> arguments =
      build_from_run_command(agent_.invocation(), _source_report->toStdString(), key.toStdString(), moa);

  _append_log("\nRunning: " + to_qt(arguments).join(' ') + "\n\n");
  run_kind_ = RunKind::also_write;
  also_write_label_ = choice->label;
  if (key.isEmpty()) {
    _plan_path.reset();
    _deck_path.reset();
  }
  _steps.clear();  // no checklist: the Highlights stay as the run left them
  _start_run(arguments, "Writing " + choice->label + "…");
  return true;
}

void MirevoApp::_start_run(const std::vector<std::string>& arguments, const QString& busy_text) {
  _stop_requested = false;
  _start_time = _now();
  busy_text_ = busy_text;
  _running = true;
  action_button->set_mode(RoundIconButton::Mode::running);
  _set_status(busy_text_ + " elapsed 0:00", STATUS_BUSY);
  _set_also_write_enabled(false);
  _refresh_result_bar();
  tick_timer_.start(TICK_PERIOD_MS);
  runner_->_run_subprocess(arguments);
}

void MirevoApp::_on_line(const QString& text) {
  _append_log(text);
  // The runner hands lines over in batches; each line is looked at on its own.
  for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
    _update_steps_for_line(line);
    if (auto path = found_after(line, REPORT_SAVED_PREFIX); path && path->endsWith(".docx")) _report_path = *path;
    if (auto path = found_after(line, PLAN_SAVED_PREFIX)) _plan_path = *path;
    if (auto path = found_after(line, DECK_SAVED_PREFIX)) _deck_path = *path;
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
  const long long elapsed = _start_time ? static_cast<long long>(std::max(0.0, _now() - *_start_time)) : 0;
  const QString seconds = QString::number(elapsed);
  auto settle = [&](RoundIconButton::Mode mode) {
    action_button->set_mode(mode);
    _set_also_write_enabled(true);
    _refresh_result_bar();
  };
  const bool also_write = run_kind_ == RunKind::also_write;
  run_kind_ = RunKind::report;
  if (!also_write && !_stop_requested && !error_text) _source_report = _report_path;
  if (_stop_requested) {
    if (!also_write) {
      _report_path.reset();
      _plan_path.reset();
      _deck_path.reset();
      _report_summary.reset();
      _show_highlights_placeholder();
    }
    settle(_report_path ? RoundIconButton::Mode::report_ready : RoundIconButton::Mode::idle);
    _set_status(also_write ? "Stopped -- " + also_write_label_ + " was not written."
                           : "Stopped -- no report was saved for this run.",
                STATUS_WARN);
    _append_log("\n[Stopped by you after " + seconds + "s]\n");
    return;
  }
  if (error_text) {
    settle(also_write && _report_path ? RoundIconButton::Mode::report_ready : RoundIconButton::Mode::idle);
    _set_status("Failed to start.", STATUS_FAIL);
    _append_log("\n[Error launching: " + *error_text + "]\n");
    _mark_steps_failed();
    show_error(this, "Couldn't start", *error_text);
    return;
  }
  if (also_write) {
    settle(_report_path ? RoundIconButton::Mode::report_ready : RoundIconButton::Mode::idle);
    if (status == 0)
      _set_status(also_write_label_ + " written in " + seconds + "s.", STATUS_DONE);
    else
      _set_status(also_write_label_ + " could not be written (exit code " + QString::number(status) +
                      ") -- see the Progress log below.",
                  STATUS_FAIL);
    return;
  }
  const QString model_note =
      _model_unavailable && !no_ollama_var->isChecked()
          ? QStringLiteral(
                " Local AI was unreachable, so no search terms were expanded and no AI synthesis was "
                "written: a drug class was searched only as typed, and its counts may be 0.")
          : QString();
  if (status == 0 && _report_path) {
    settle(RoundIconButton::Mode::report_ready);
    if (model_note.isEmpty())
      _set_status("Done in " + seconds + "s -- report saved.", STATUS_DONE);
    else
      _set_status("Finished in " + seconds + "s -- report saved, but incomplete." + model_note, STATUS_WARN);
    return;
  }
  _mark_steps_failed();
  if (status == 0) {
    settle(RoundIconButton::Mode::idle);
    _set_status("Finished in " + seconds + "s (no report file detected -- check the Progress log below)." + model_note,
                STATUS_WARN);
    return;
  }
  if (_report_path) {
    // The main report was written before a later step (plan or deck) failed: keep it reachable.
    settle(RoundIconButton::Mode::report_ready);
    _set_status("Finished with errors (exit code " + QString::number(status) +
                    ") -- report saved; see the Progress log below." + model_note,
                STATUS_WARN);
    return;
  }
  settle(RoundIconButton::Mode::idle);
  _set_status("Something went wrong (exit code " + QString::number(status) + ") -- see the Progress log below.",
              STATUS_FAIL);
}

PreviewOutcome MirevoApp::_run_intake_analysis_sync(const QString& freetext, const std::optional<QString>& entity_type,
                                                    const std::optional<QString>& moa,
                                                    const std::optional<QString>& molecule) {
  PreviewOutcome cancelled;
  cancelled.cancelled = true;
  if (closing_) return cancelled;
  return runner_->_run_intake_analysis_sync(build_preview_command(agent_.invocation(), freetext.toStdString(),
                                                                  no_ollama_var->isChecked(), std_text(entity_type),
                                                                  std_text(moa), std_text(molecule)));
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
  // An intake in progress unwinds at once: its preview ends and no further question opens.
  for (QDialog* dialog : findChildren<QDialog*>())
    if (dialog->isVisible()) dialog->reject();
  runner_->close();
  tick_timer_.stop();
  _save_window_geometry();
  event->accept();
}

}  // namespace mirevo
