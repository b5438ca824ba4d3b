#pragma once
// What the window tests share: a window whose agent is the fake agent of these tests, message
// boxes answered by the test, and a throw-away program folder.
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <atomic>
#include <memory>

#include "desktop/message_box.h"
#include "desktop/mirevo_app.h"
#include "desktop/round_icon_button.h"
#include "named_widget.h"

namespace mirevo::testing {

/// Answers the file dialog by choosing `path`.
inline DialogAnswer choose_file(const QString& path) {
  return [path](QDialog& dialog) {
    auto& files = static_cast<QFileDialog&>(dialog);
    files.selectFile(path);
    static_cast<QDialog&>(files).accept();
  };
}

/// What the window's tests resolve by default: a weekly peptide in the clinic.
inline ResolvedIntake default_intake() {
  ResolvedIntake intake;
  intake.entity_type = "peptide";
  intake.molecule = "GLP-1 receptor agonist";
  intake.stage = "clinical";
  intake.moa = "";
  intake.context = "weekly injection";
  return intake;
}

/// The window keeps the user's choices in its settings; the tests keep theirs in a folder of
/// their own, set before the application reads any setting.
inline const bool settings_isolated = [] {
  static QTemporaryDir folder;
  qputenv("XDG_CONFIG_HOME", folder.path().toUtf8());
  return true;
}();

/// Boxes are recorded and answered from the script while this lives.
struct ScriptedBoxesScope {
  ScriptedBoxesScope() {
    scripted_boxes() = ScriptedBoxes{};
    scripted_boxes().active = true;
  }
  ~ScriptedBoxesScope() { scripted_boxes() = ScriptedBoxes{}; }
};

/// The news fetch's outside calls in the window tests: each is counted and refused, so no test
/// reaches the network.
struct RefusingHttp : torvane::HttpClient {
  explicit RefusingHttp(std::shared_ptr<std::atomic<int>> count) : count_(std::move(count)) {}
  torvane::HttpResponse send(const torvane::HttpRequest& request) override {
    ++*count_;
    torvane::HttpResponse response;
    response.error = torvane::HttpError::could_not_connect;
    response.error_text = "could not connect (test)";
    response.url = torvane::full_url(request);
    return response;
  }
  std::shared_ptr<std::atomic<int>> count_;
};

/// A window running FAKE_AGENT (or `program`) in a temporary program folder.
struct FakeAgentWindow {
  /// `fresh_settings` starts from the defaults, as on a first start.
  explicit FakeAgentWindow(QString program = FAKE_AGENT, bool exists = true, bool fresh_settings = true) {
    if (fresh_settings) QSettings(QSettings::UserScope, "Mirevo", "Mirevo").clear();
    folder = std::make_unique<QTemporaryDir>();
    record_path = folder->filePath("record.txt");
    qputenv("FAKE_AGENT_RECORD", record_path.toUtf8());
    const std::string invocation = program.toStdString();
    auto requests = news_requests;
    window = std::make_unique<MirevoApp>(
        AgentLocation{folder->path(), [invocation] { return std::vector<std::string>{invocation}; },
                      [exists] { return exists; }},
        [requests](const QString& folder_path) {
          return std::make_unique<AgentRunner>(folder_path,
                                               [requests] { return std::make_unique<RefusingHttp>(requests); });
        });
    window->resize(1200, 800);
    window->set_resolved_intake(default_intake());
  }
  ~FakeAgentWindow() { qunsetenv("FAKE_AGENT_SCRIPT"); }

  /// Starts a run of the fake agent following `script`.
  bool run(const QByteArray& script) {
    qputenv("FAKE_AGENT_SCRIPT", script);
    return window->on_run();
  }
  /// Waits until the run's end has been handled.
  bool wait_finished(int timeout_ms = 15000) {
    QElapsedTimer clock;
    clock.start();
    while (window->running() && clock.elapsed() < timeout_ms) QTest::qWait(20);
    return !window->running();
  }
  /// The window's widget named `name`.
  template <typename T = QWidget>
  T* find(const QString& name) const {
    return named<T>(*window, name);
  }
  /// The next run starts from the default intake as `change` leaves it.
  template <typename Change>
  void resolve(Change change) {
    ResolvedIntake intake = default_intake();
    change(intake);
    window->set_resolved_intake(intake);
  }
  QString log() const { return find<QPlainTextEdit>("log_widget")->toPlainText(); }
  QString status() const { return find<QLabel>("status_label")->text(); }
  QColor status_colour() const { return find<QLabel>("status_label")->palette().color(QPalette::WindowText); }
  RoundIconButton::Mode button_mode() const { return find<RoundIconButton>("action_button")->mode(); }
  /// The fake agent's working folder and arguments as it recorded them.
  QStringList recorded() const {
    QFile file(record_path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
  }

  std::unique_ptr<QTemporaryDir> folder;
  QString record_path;
  /// Requests the news fetches of this window sent.
  std::shared_ptr<std::atomic<int>> news_requests = std::make_shared<std::atomic<int>>(0);
  std::unique_ptr<MirevoApp> window;
};

}  // namespace mirevo::testing
