#pragma once
// What the window tests share: a window whose agent is the fake agent of these tests, message
// boxes answered by the test, and a throw-away program folder.
#include <QButtonGroup>
#include <QDir>
#include <QFile>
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

namespace mirevo::testing {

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
    window->_resolved_entity_type = "peptide";
    window->_resolved_molecule = "GLP-1 receptor agonist";
    window->_resolved_stage = "clinical";
    window->_resolved_species = "human";
    window->_resolved_moa = "";
    window->_resolved_context = "weekly injection";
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
    while (window->_running && clock.elapsed() < timeout_ms) QTest::qWait(20);
    return !window->_running;
  }
  QString log() const { return window->log_widget->toPlainText(); }
  QString status() const { return window->status_label->text(); }
  QColor status_colour() const { return window->status_label->palette().color(QPalette::WindowText); }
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
