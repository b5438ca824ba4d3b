// The window driving the real torvane against the replay server serving the demo scenario: an
// intake preview and a full report run, as a user starts them.
#include <QtTest>

#include <QLabel>
#include <QPlainTextEdit>

#include "desktop/message_box.h"
#include "desktop/mirevo_app.h"
#include "desktop/round_icon_button.h"
#include "e2e_support.h"
#include "named_widget.h"

using namespace mirevo;
using mirevo::testing::named;

namespace {

// Each of these variables is given the same replay server address in `initTestCase`. A further
// service needs its variable added here to be pointed there too.
const char* const SERVICE_BASES[] = {"SOLVANE_OPENFDA_BASE", "SOLVANE_MYCHEM_BASE", "SOLVANE_MEDICAID_BASE",
                                     "SOLVANE_CTGOV_BASE",   "SOLVANE_MESH_BASE",   "SOLVANE_NEWS_BASE",
                                     "SOLVANE_OLLAMA_BASE"};

}  // namespace

// Qt Test runs the private slots in the order they are declared, with `initTestCase` before them
// and `cleanupTestCase` after. Both tests share one window, one server and one install.
class RealAgentTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    server_ = std::make_unique<torvane::e2e::ReplayServer>(DEMO_SCENARIO_DIR, install_.root() / "replay.log");
    // A failed check in `initTestCase` keeps the tests from running, so they never start without a
    // listening server.
    QVERIFY(server_->port() > 0);
    // The window's children inherit its environment: every service at the replay server, and the
    // user's folders inside the throw-away install.
    for (const char* name : SERVICE_BASES) qputenv(name, QByteArray::fromStdString(server_->base()));
    qputenv("SOLVANE_OLLAMA_MODEL", "llama3.2:3b");
    // A value set on the developer's machine would otherwise be inherited by the child processes.
    qunsetenv("OLLAMA_HOST");
    qputenv("HOME", QByteArray::fromStdString((install_.root() / "home").string()));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((install_.root() / "data").string()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((install_.root() / "home" / ".config").string()));
    qputenv("XDG_DOCUMENTS_DIR", QByteArray::fromStdString((install_.root() / "documents").string()));
    // Both lambdas copy the path, since they may be called after this function has returned and
    // its locals are gone.
    const std::string program = install_.program().string();
    window_ = std::make_unique<MirevoApp>(AgentLocation{QString::fromStdString(install_.bin().string()),
                                                        [program] { return std::vector<std::string>{program}; },
                                                        [program] { return std::filesystem::exists(program); }});
    // This state is shared by the whole program, so `cleanupTestCase` puts the default back.
    scripted_boxes().active = true;
  }

  void cleanupTestCase() {
    // The window goes first, so it never outlives the server its runs talk to.
    window_.reset();
    server_.reset();
    scripted_boxes() = ScriptedBoxes{};
  }

  void a_preview_returns_the_parsed_intake_and_keywords() {
    std::optional<PreviewOutcome> outcome;
    // Connected before the analysis starts, so the finishing signal cannot be missed.
    QObject::connect(&window_->runner(), &AgentRunner::preview_finished,
                     [&outcome](const PreviewOutcome& ended) { outcome = ended; });
    QVERIFY(window_->_start_intake_analysis(
        "GLP-1 receptor agonist, a once-weekly injectable peptide for obesity; Phase 1.", QString("peptide")));
    // The wait keeps the event loop turning, which lets the signal arrive, and fails after 60
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(outcome, 60000);
    QVERIFY2(outcome->record, outcome->error.c_str());
    QVERIFY((*outcome->record)["parsed"].is_object());
    QVERIFY((*outcome->record)["keywords_preview"].is_array());
  }

  void a_report_run_streams_its_log_and_arms_the_report() {
    ResolvedIntake intake;
    intake.entity_type = "peptide";
    intake.molecule = "GLP-1 receptor agonist";
    intake.stage = "clinical";
    intake.context =
        "Once-weekly injectable peptide for chronic weight management in adults with obesity and type 2 diabetes.";
    window_->set_resolved_intake(intake);
    auto* log_widget = named<QPlainTextEdit>(*window_, "log_widget");
    auto* status = named<QLabel>(*window_, "status_label");
    QVERIFY(window_->on_run());
    // Waits for a line from the middle of the run. If the log were filled only at the end, the
    // check that follows would find the run already over.
    QTRY_VERIFY_WITH_TIMEOUT(log_widget->toPlainText().contains("Expanding molecule/target:"), 60000);
    QVERIFY(window_->running());  // lines are shown while the run goes on
    QTRY_VERIFY_WITH_TIMEOUT(!window_->running(), 300000);

    const QString log = log_widget->toPlainText();
    // On failure the message carries the status and the whole log, which show how far the run got.
    QVERIFY2(status->text().startsWith("Done in "), qPrintable(status->text() + "\n" + log));
    QVERIFY(status->text().endsWith("s -- Pre-Screen report saved."));
    QCOMPARE(named<RoundIconButton>(*window_, "action_button")->mode(), RoundIconButton::Mode::report_ready);
    QVERIFY(log.contains("\nBuilding Academic/TTO Asset Pre-Screen report...\n"));
    // The machine-readable summary line stays out of the visible log; its contents are read
    // through `report_summary` instead.
    QVERIFY(!log.contains("REGULATORY_SUMMARY_JSON"));
    QVERIFY(window_->report_summary());
    QCOMPARE((*window_->report_summary())["molecule"], "GLP-1 receptor agonist");
    QVERIFY(window_->report_path());
    const QString report = *window_->report_path();
    // The report must land under the documents folder set in `initTestCase`, not in the user's
    // own.
    QVERIFY2(report.startsWith(QString::fromStdString((install_.root() / "documents" / "Mirevo Reports").string())),
             qPrintable(report));
    QVERIFY(QFileInfo::exists(report));
    QVERIFY(scripted_boxes().shown.empty());
  }

 private:
  // Declared first, so it is destroyed last: the server's log and the window's program lie inside
  // it.
  torvane::e2e::Install install_;
  std::unique_ptr<torvane::e2e::ReplayServer> server_;
  std::unique_ptr<MirevoApp> window_;
};

// Supplies `main`. The moc include below is needed because a class with Q_OBJECT is defined in
// this source file rather than in a header.
QTEST_MAIN(RealAgentTest)
#include "real_agent_qtest.moc"
