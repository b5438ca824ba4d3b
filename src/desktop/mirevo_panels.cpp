// What the Highlights card (run checklist, then the synopsis) and the Recent News card are handed,
// opening the saved documents, and the header logo.
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QUrl>
#include <QVBoxLayout>
#include <iostream>

#include "core/context.h"
#include "core/runtime_paths.h"
#include "desktop/bar_chart.h"
#include "desktop/message_box.h"
#include "desktop/mirevo_app.h"
#include "desktop/panel_text.h"
#include "desktop/run_outcome.h"
#include "desktop/theme.h"
#include "documents/toolkit.h"

namespace mirevo {

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Step tracker

void MirevoApp::_start_step_tracking(const torvane::Species& species) {
  _steps = start_step_tracking(species, _now());
  _step_ptr = 0;
}

void MirevoApp::_update_steps_for_line(const QString& line) {
  if (update_steps_for_line(_steps, _step_ptr, line.toStdString(), _now())) _render_step_tracker();
}

void MirevoApp::_start_news_step() {
  _news_step = StepRecord{};
  _news_step.status = StepStatus::in_progress;
  _news_step.started = _now();
}

void MirevoApp::_finish_news_step() {
  finish_news_step(_news_step, _now());
  // A late result must not paint a finished run's checklist over what the card shows since.
  if (_running) _render_step_tracker();
}

void MirevoApp::_render_step_tracker() {
  if (_steps.empty() || _report_summary) return;
  std::vector<std::pair<QString, StepRecord>> rows{{"Checking recent news", _news_step}};
  for (const StepRecord& step : _steps) rows.emplace_back(qt(step.label), step);
  highlights_card_->show_steps(rows, _now());
}

void MirevoApp::_mark_steps_failed() {
  if (_steps.empty() || _report_summary) return;
  stop_steps(_steps);
  _render_step_tracker();
}

// ---------------------------------------------------------------------------------------------
// Highlights

void MirevoApp::_show_highlights_placeholder(const QString& text) { highlights_card_->show_placeholder(text); }

void MirevoApp::_populate_highlights(const torvane::Json& summary) {
  std::optional<QString> model_unreachable;
  if (!run_skips_model_) model_unreachable = _model_unavailable;
  highlights_card_->show_summary(summary, model_unreachable);
}

void MirevoApp::_show_news_loading() { news_card_->show_loading(); }

void MirevoApp::_populate_news(const torvane::Json& articles) { news_card_->show_articles(articles); }

// ---------------------------------------------------------------------------------------------
// The report and the logo

void MirevoApp::on_open_report() {
  if (_report_path) _open_file(*_report_path, "report");
}

void MirevoApp::_open_file(const QString& relative, const QString& what) {
  const QString path = QDir(output_dir()).absoluteFilePath(relative);
  if (!QFileInfo(path).isFile()) {
    show_error(this, what == "report" ? QStringLiteral("Report not found") : "The " + what + " was not found",
               "Expected to find the " + what + " at:\n" + path);
    return;
  }
  if (!open_url(QUrl::fromLocalFile(path))) {
    show_error(this, "Couldn't open the " + what,
               "No application on this machine could open it.\n\nYou can find it in your file manager at:\n" + path);
  }
}

void MirevoApp::on_show_in_folder() {
  if (!_report_path) return;
  const QFileInfo file(QDir(output_dir()).absoluteFilePath(*_report_path));
  const QString folder = file.absolutePath();
  if (!QFileInfo(folder).isDir()) {
    show_error(this, "Folder not found", "Expected to find the report's folder at:\n" + folder);
    return;
  }
  if (!open_url(QUrl::fromLocalFile(folder)))
    show_error(this, "Couldn't open the folder",
               "No file manager could be started on this machine. The report is at:\n" + file.absoluteFilePath());
}

QImage load_logo_image(const QString& folder, const QSize& maximum) {
  const std::string program_folder = folder.toStdString();
  const auto found = torvane::find_logo_path(
      program_folder, torvane::packaged_logo_folder(torvane::detect_program_layout(program_folder)));
  if (!found) return {};
  QImageReader reader(qt(*found));
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) {
    std::cout << "[Logo] Found " << QFileInfo(qt(*found)).fileName().toStdString()
              << " but couldn't display it in the window (" << reader.errorString().toStdString() << ")." << std::endl;
    return {};
  }
  if (image.width() > maximum.width() || image.height() > maximum.height())
    image = image.scaled(maximum, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image;
}

void MirevoApp::_load_header_logo() {
  const QImage logo = load_logo_image(output_dir());
  if (logo.isNull()) return;
  logo_label->setPixmap(QPixmap::fromImage(logo));
  logo_label->show();
}

}  // namespace mirevo
