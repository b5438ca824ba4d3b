// What the window keeps between sessions: its geometry and the user's choices, in the user's
// settings ("Mirevo").
#include <QButtonGroup>
#include <QCheckBox>
#include <QSettings>

#include "desktop/mirevo_app.h"

namespace mirevo {

namespace {

QSettings user_settings() { return QSettings(QSettings::UserScope, "Mirevo", "Mirevo"); }

}  // namespace

void MirevoApp::_restore_choices() {
  // The last session's choices; each is saved as soon as it changes. "Full search" is not among
  // them: it is meant for one run.
  QSettings settings = user_settings();
  const QString saved_type = settings.value("report_hub/report_type").toString();
  for (QAbstractButton* radio : report_hub_var->buttons()) {
    if (radio->property("key").toString() == saved_type) radio->setChecked(true);
  }
  const std::vector<std::pair<QCheckBox*, QString>> options = {{no_ollama_var, "options/no_ollama"},
                                                               {no_trials_var, "options/no_related_trials"},
                                                               {generate_plan_var, "options/generate_plan"}};
  for (const auto& [box, key] : options) {
    box->setChecked(settings.value(key, false).toBool());
    connect(box, &QCheckBox::toggled, this, [key = key](bool on) { user_settings().setValue(key, on); });
  }
  connect(report_hub_var, &QButtonGroup::buttonToggled, this, [](QAbstractButton* radio, bool on) {
    if (on) user_settings().setValue("report_hub/report_type", radio->property("key").toString());
  });
}

void MirevoApp::_save_window_geometry() const { user_settings().setValue("window/geometry", saveGeometry()); }

bool MirevoApp::restore_window_geometry() {
  const QByteArray geometry = user_settings().value("window/geometry").toByteArray();
  return !geometry.isEmpty() && restoreGeometry(geometry);
}

}  // namespace mirevo
