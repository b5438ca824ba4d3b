// What the window keeps between sessions: its geometry, the user's choices and what the last run
// left, in the user's settings ("Mirevo").
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "desktop/mirevo_app.h"
#include "desktop/theme.h"

namespace mirevo {

namespace {

QSettings user_settings() { return QSettings(QSettings::UserScope, "Mirevo", "Mirevo"); }

}  // namespace

void MirevoApp::_restore_choices() {
  // The last session's choices; each is saved as soon as it changes. "Full search" is not among
  // them: it is meant for one run.
  QSettings settings = user_settings();
  const QString saved_type = settings.value("report_hub/report_type").toString();
  report_hub_->set_report_type(saved_type);
  const std::vector<std::pair<QCheckBox*, QString>> options = {
      {options_card_->skip_model(), "options/no_ollama"},
      {options_card_->skip_trials(), "options/no_related_trials"},
      {report_hub_->generate_plan(), "options/generate_plan"}};
  for (const auto& [box, key] : options) {
    box->setChecked(settings.value(key, false).toBool());
    connect(box, &QCheckBox::toggled, this, [key = key](bool on) { user_settings().setValue(key, on); });
  }
  connect(report_hub_, &ReportHubCard::report_type_changed, this,
          [](const QString& key) { user_settings().setValue("report_hub/report_type", key); });
}

void MirevoApp::_remember_last_run() const {
  QSettings settings = user_settings();
  settings.remove("last_run");
  if (!_report_path) return;
  const QDir folder(output_dir());
  settings.beginGroup("last_run");
  settings.setValue("report", folder.absoluteFilePath(*_report_path));
  settings.setValue("document", report_document_);
  settings.setValue("key", report_key_);
  if (_source_report) settings.setValue("source", folder.absoluteFilePath(*_source_report));
  if (_plan_path) settings.setValue("plan", folder.absoluteFilePath(*_plan_path));
  if (_deck_path) settings.setValue("deck", folder.absoluteFilePath(*_deck_path));
  if (_workbook_path) settings.setValue("workbook", folder.absoluteFilePath(*_workbook_path));
  if (_reporting_window) settings.setValue("window", *_reporting_window);
  if (_report_summary)
    settings.setValue("summary", QString::fromStdString(std::string(SUMMARY_JSON_PREFIX) +
                                                        torvane::dump_protocol_json(*_report_summary)));
  if (_resolved_moa) settings.setValue("moa", *_resolved_moa);
  settings.endGroup();
}

void MirevoApp::_restore_last_run() {
  QSettings settings = user_settings();
  settings.beginGroup("last_run");
  // Only files still there come back: a report moved or deleted since leaves nothing to offer.
  auto existing = [&](const char* key) -> std::optional<QString> {
    const QString path = settings.value(key).toString();
    if (path.isEmpty() || !QFileInfo(path).isFile()) return std::nullopt;
    return path;
  };
  const auto report = existing("report");
  if (!report) return;
  _report_path = report;
  _source_report = existing("source");
  _plan_path = existing("plan");
  _deck_path = existing("deck");
  _workbook_path = existing("workbook");
  report_document_ = settings.value("document").toString().left(80);
  report_key_ = settings.value("key").toString().left(40);
  if (const QString window = settings.value("window").toString(); !window.isEmpty())
    _reporting_window = window.left(200);
  if (const QString moa = settings.value("moa").toString(); !moa.isEmpty()) _resolved_moa = moa.left(2000);
  if (auto summary = parse_summary_json(settings.value("summary").toString().toStdString())) {
    _report_summary = *summary;
    _populate_highlights(*summary);
  }
  action_button->set_mode(RoundIconButton::Mode::report_ready);
  _set_status("Your last " + (report_document_.isEmpty() ? QStringLiteral("report") : report_document_) +
                  " is ready to open (" + QFileInfo(*report).fileName() + ").",
              TEXT_MUTED);
  _refresh_result_bar();
}

void MirevoApp::_save_window_geometry() const { user_settings().setValue("window/geometry", saveGeometry()); }

bool MirevoApp::restore_window_geometry() {
  const QByteArray geometry = user_settings().value("window/geometry").toByteArray();
  return !geometry.isEmpty() && restoreGeometry(geometry);
}

}  // namespace mirevo
