// The report run and the intake preview against the fake agent: what the log, the status line and
// the action button show for each way a child can end.
#include "window_test_support.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>

#include "desktop/bar_chart.h"
#include "desktop/round_icon_button.h"
#include "desktop/theme.h"

using namespace mirevo;
using namespace mirevo::testing;

namespace {

// A step in the fake agent's script: "out:" makes the child print the rest as a line. The "|" used
// in the tests below joins such steps into one script.
const QByteArray SUMMARY_LINE =
    R"(out:REGULATORY_SUMMARY_JSON:{"molecule": "GLP-1", "counts": {"approvals_found": 2}})";
const QByteArray REPORT_LINE = "out:Report saved to: /reports/Torvane_Report_glp_1.docx";

/// Starts a preview as the intake flow does and waits for its outcome (a cancelled one when none
/// arrives within 20 s).
PreviewOutcome preview(MirevoApp& window, const QString& freetext, const std::optional<QString>& entity_type = {},
                       const std::optional<QString>& moa = {}) {
  // Stays empty until the signal arrives, which is how the loop below tells a late outcome from a
  // failed one.
  std::optional<PreviewOutcome> outcome;
  // Connected before the start, so that an outcome reported while the start is still under way is
  // not missed.
  QMetaObject::Connection connection = QObject::connect(&window.runner(), &AgentRunner::preview_finished,
                                                        [&outcome](const PreviewOutcome& ended) { outcome = ended; });
  // If the window refuses to start, no outcome will come and the wait is skipped.
  if (window._start_intake_analysis(freetext, entity_type, moa)) {
    QElapsedTimer clock;
    clock.start();
    while (!outcome && clock.elapsed() < 20000) QTest::qWait(10);
  }
  // The slot holds a reference to the local outcome, so a signal arriving after the return would
  // write to a variable that is gone.
  QObject::disconnect(connection);
  return outcome.value_or(PreviewOutcome{std::nullopt, "no outcome", true});
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once for each row.
class RunnerTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test function and each table row, so that scripted answers and the record of
  // shown boxes start afresh and do not leak into the next one.
  void init() { boxes_ = std::make_unique<ScriptedBoxesScope>(); }
  void cleanup() { boxes_.reset(); }

  void a_finished_run_streams_its_lines_and_arms_the_report() {
    FakeAgentWindow app;
    press(app.find<QCheckBox>("no_ollama"));
    press(app.find<QCheckBox>("generate_plan"));
    // The mechanism starts with a dash to show that it reaches the child joined to its option.
    app.resolve([](ResolvedIntake& intake) { intake.moa = "-agonism"; });
    const QDir documents(app.folder->path());
    const QStringList attached = {documents.filePath("one.pdf"), documents.filePath("two.docx")};
    for (const QString& path : attached) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      // Queued before the click, because the dialog takes its answer from this list once it opens.
      scripted_boxes().dialog_answers.push_back(choose_file(path));
      QTest::mouseClick(app.find<QPushButton>("attach"), Qt::LeftButton);
      // The file dialog is answered once the event loop runs.
      QTRY_COMPARE(app.find("attachment_row")->findChildren<QFrame*>("chip").size(), attached.indexOf(path) + 1);
    }
    press(app.find<QRadioButton>("report_competitive_intel"));
    // The pauses keep the child alive long enough to see its first line in the log before it ends.
    QVERIFY(app.run("out:Expanding molecule/target: GLP-1|sleep:300|out:Querying openFDA for: ['GLP-1']|sleep:300|" +
                    REPORT_LINE + "|" + SUMMARY_LINE));
    QCOMPARE(app.button_mode(), RoundIconButton::Mode::running);
    QCOMPARE(app.status(), QString("Running… elapsed 0:00"));
    // Lines arrive while the child is still running.
    QTRY_VERIFY_WITH_TIMEOUT(app.log().contains("Expanding molecule/target: GLP-1\n"), 5000);
    QVERIFY(app.window->running());
    QVERIFY(app.wait_finished());

    const QStringList args = app.recorded();
    QCOMPARE(args.value(0), app.window->output_dir());  // the child runs in the program folder
    // The options follow the ticks and the resolved intake, with the attachments in the order in
    // which they were added.
    QCOMPARE(args.mid(1),
             (QStringList{"--entity-type=peptide", "--molecule=GLP-1 receptor agonist", "--stage=clinical",
                          "--species=human", "--context=weekly injection", "--report-type=competitive_intel",
                          "--context-file=" + attached[0], "--context-file=" + attached[1], "--no-ollama",
                          "--generate-plan", "--moa=-agonism"}));
    // The command line is for developers: under "Details", not in the log.
    QVERIFY(app.find<QPlainTextEdit>("details_widget")
                ->toPlainText()
                .startsWith("Running: " + QString(FAKE_AGENT) + " --entity-type=peptide --molecule=GLP-1 receptor"));
    QVERIFY(
        app.log().startsWith("Expanding molecule/target: GLP-1\nQuerying openFDA for: ['GLP-1']\n"
                             "Report saved to: /reports/Torvane_Report_glp_1.docx\n"));
    // A summary line that parses is taken as data and kept out of the log, while the report line
    // is both read and shown.
    QVERIFY(!app.log().contains("REGULATORY_SUMMARY_JSON"));
    QVERIFY(app.window->report_summary());
    QCOMPARE((*app.window->report_summary())["counts"]["approvals_found"], 2);
    QCOMPARE(app.window->report_path().value_or(""), QString("/reports/Torvane_Report_glp_1.docx"));
    // Local AI skipped by choice leaves the plan without its text: said, in amber, with the choice.
    QVERIFY2(QRegularExpression("^Finished in \\d+s -- Competitive Intelligence report saved, but incomplete: no plan "
                                "text could be generated for the plan and deck\\. Local AI skipped, as you chose: no "
                                "search-term expansion and no AI synthesis\\.$")
                 .match(app.status())
                 .hasMatch(),
             qPrintable(app.status()));
    QCOMPARE(app.status_colour(), STATUS_WARN);
    QCOMPARE(app.find<QPushButton>("open_report")->text(), QString("Open Competitive Intelligence report"));
    QCOMPARE(app.button_mode(), RoundIconButton::Mode::report_ready);
    for (const ShownBox& box : scripted_boxes().shown) QVERIFY(box.kind == BoxKind::dialog);  // the files, no box
  }

  // The status column holds regular expressions, so brackets and full stops that are meant
  // literally are escaped, and \d+ stands for the run time, which varies.
  void each_ending_has_its_status_and_button_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<RoundIconButton::Mode>("mode");
    QTest::newRow("exit 0 without a report")
        << QByteArray("out:nothing saved")
        << "Finished in \\d+s \\(no report file detected -- check the Progress log below\\)\\." << STATUS_WARN
        << RoundIconButton::Mode::idle;
    // The extension test is case-sensitive, so this ends as a run without a report although the
    // line has the right prefix.
    QTest::newRow("exit 0, report path in upper case")
        << QByteArray("out:Report saved to: /r/x.DOCX") << "Finished in \\d+s \\(no report file detected.*"
        << STATUS_WARN << RoundIconButton::Mode::idle;
    QTest::newRow("non-zero exit") << QByteArray("err:Traceback|exit:3")
                                   << "Something went wrong \\(exit code 3\\) -- see the Progress log below\\."
                                   << STATUS_FAIL << RoundIconButton::Mode::idle;
    // The report came before the failing step, so the ending is a warning and the button still
    // opens the report.
    QTest::newRow("non-zero exit after the report was saved")
        << QByteArray(REPORT_LINE + "|out:Building Product Development Plan...|exit:1")
        << "Finished with errors \\(exit code 1\\) -- Pre-Screen report saved; see the Progress log below\\."
        << STATUS_WARN << RoundIconButton::Mode::report_ready;
    // A child ended by a signal is reported with the signal number negated, here 9 as -9, which
    // keeps it apart from ordinary exit codes.
    QTest::newRow("ended by a signal") << QByteArray("out:working|signal:9")
                                       << "Something went wrong \\(exit code -9\\) -- see the Progress log below\\."
                                       << STATUS_FAIL << RoundIconButton::Mode::idle;
    // The report line alone arms the button; an unreadable summary costs neither the report nor
    // the success.
    QTest::newRow("malformed summary line")
        << QByteArray(REPORT_LINE + "|out:REGULATORY_SUMMARY_JSON:{\"molecule\": ")
        << "Done in \\d+s -- Pre-Screen report saved\\." << STATUS_DONE << RoundIconButton::Mode::report_ready;
  }
  void each_ending_has_its_status_and_button() {
    QFETCH(QByteArray, script);
    QFETCH(QString, status);
    QFETCH(QColor, colour);
    QFETCH(RoundIconButton::Mode, mode);
    FakeAgentWindow app;
    QVERIFY(app.run(script));
    QVERIFY(app.wait_finished());
    // The pattern is anchored at both ends, so a status with anything extra fails unless its row
    // allows for it, and the actual text is printed on failure.
    QVERIFY2(QRegularExpression("^" + status + "$").match(app.status()).hasMatch(), qPrintable(app.status()));
    QCOMPARE(app.status_colour(), colour);
    QCOMPARE(app.button_mode(), mode);
  }

  // The line holds valid JSON, but an array instead of an object, so it is shown like any other
  // output and no summary is stored.
  void a_malformed_summary_is_an_ordinary_line() {
    FakeAgentWindow app;
    QVERIFY(app.run("out:REGULATORY_SUMMARY_JSON:[1, 2]"));
    QVERIFY(app.wait_finished());
    QVERIFY(app.log().contains("REGULATORY_SUMMARY_JSON:[1, 2]\n"));
    QVERIFY(!app.window->report_summary());
  }

  // A byte that is not UTF-8 and the escape character each become U+FFFD, which leaves "[31m" as
  // plain text in place of a colour change. A bare carriage return ends a line as a line feed
  // does, and the multi-byte "€" must survive.
  void hostile_bytes_are_shown_replaced_and_the_last_line_kept() {
    FakeAgentWindow app;
    // Invalid UTF-8, an escape sequence, a bare carriage return and a last line without its end.
    QVERIFY(app.run("hex:6f6b20ff2062797465730a|hex:1b5b33316d7265640d|hex:e282ac20656e64|hex:0d0a|hex:7461696c"));
    QVERIFY(app.wait_finished());
    QVERIFY2(app.log().endsWith(QString::fromUtf8("ok \xEF\xBF\xBD bytes\n\xEF\xBF\xBD[31mred\n€ end\ntail")),
             qPrintable(app.log()));
    QCOMPARE(app.button_mode(), RoundIconButton::Mode::idle);
  }

  void stop_terminates_the_child_and_reports_the_stop() {
    FakeAgentWindow app;
    // The report and the summary come first and the child then sleeps, so the stop falls in a run
    // that already has something to show.
    QVERIFY(app.run(REPORT_LINE + "|" + SUMMARY_LINE + "|out:still going|sleep:20000"));
    QTRY_VERIFY_WITH_TIMEOUT(app.log().contains("still going"), 5000);
    QWidget* highlights = app.find("highlights_inner");
    // Makes sure the summary is on show before the stop; without this the check at the end would
    // pass for a run that never showed anything.
    QVERIFY(highlights->findChild<QLabel*>("molecule"));
    scripted_boxes().answers = {false};
    app.window->on_stop();  // answered No: nothing happens
    QCOMPARE(scripted_boxes().shown.back().title, QString("Stop?"));
    QCOMPARE(scripted_boxes().shown.back().text,
             QString("Stop the report that's currently generating? No report will be saved for this run."));
    // Gives a child that was wrongly told to stop time to end before the next check looks.
    QTest::qWait(200);
    QVERIFY(app.window->running());
    QVERIFY(app.status().startsWith("Running… elapsed "));  // no stop was asked for

    scripted_boxes().answers = {true};
    app.window->on_stop();
    // Read right after the answer, before the event loop can deliver the child's end.
    QCOMPARE(app.status(), QString("Stopping…"));
    QVERIFY(app.wait_finished(5000));
    // The report line came before the stop, yet the run counts as stopped.
    QCOMPARE(app.status(), QString("Stopped -- no report was saved for this run."));
    QCOMPARE(app.status_colour(), STATUS_WARN);
    QCOMPARE(app.button_mode(), RoundIconButton::Mode::idle);
    QVERIFY(QRegularExpression("\n\\[Stopped by you after \\d+s\\]\n$").match(app.log()).hasMatch());
    // Nothing of the stopped run stays on show: the Highlights go back to their placeholder and
    // no open button offers a report that does not count.
    QTest::qWait(0);
    // Either no label or a hidden one will do, since what counts is that the stopped run is no
    // longer visible.
    QVERIFY(!highlights->findChild<QLabel*>("molecule", Qt::FindChildrenRecursively) ||
            highlights->findChild<QLabel*>("molecule")->isHidden());
    QVERIFY(app.find("result_bar")->isHidden());
  }

  // The child's end decides when the run is over, but the request to stop decides how it is
  // reported: a child that ends by itself after the request still counts as stopped.
  void a_child_that_ignores_the_stop_runs_to_its_end() {
    FakeAgentWindow app;
    QVERIFY(app.run("ignore_term|out:ready|sleep:1500|out:finished anyway"));
    QTRY_VERIFY_WITH_TIMEOUT(app.log().contains("ready"), 5000);
    scripted_boxes().answers = {true};
    app.window->on_stop();
    QCOMPARE(app.status(), QString("Stopping…"));
    // Well short of the 1500 ms for which the child sleeps, so it must still be running unless it
    // was killed.
    QTest::qWait(300);
    QVERIFY(app.window->running());  // no forced kill
    QVERIFY(app.wait_finished());
    QVERIFY(app.log().contains("finished anyway"));
    QCOMPARE(app.status(), QString("Stopped -- no report was saved for this run."));
  }

  void stop_after_the_run_ended_changes_nothing() {
    FakeAgentWindow app;
    QVERIFY(app.run(REPORT_LINE));
    QVERIFY(app.wait_finished());
    const QString done = app.status();
    // An answer is ready in case a question appears; the empty list of shown boxes below proves
    // that none did.
    scripted_boxes().answers = {true};
    app.window->on_stop();
    QCOMPARE(app.status(), done);
    QVERIFY(scripted_boxes().shown.empty());
  }

  // Two checks made before any child is started: usable input and a program that is there. The %1
  // stands for the window's folder, which is not known until the test has built its window.
  void refusals_before_a_run_starts_data() {
    QTest::addColumn<QString>("molecule");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("blank molecule") << " \n " << true << "Check your inputs"
                                    << "Please enter a target/molecule (name, structure, sequence, or keywords).";
    QTest::newRow("agent missing")
        << "x" << false << "Missing file"
        << "Couldn't find torvane alongside this app in:\n%1\n\nMake sure this program stays "
           "in the same folder as the other agent files.";
  }
  void refusals_before_a_run_starts() {
    QFETCH(QString, molecule);
    QFETCH(bool, exists);
    QFETCH(QString, title);
    QFETCH(QString, text);
    // The second argument tells the window whether the agent is to be found, independently of the
    // program it would launch.
    FakeAgentWindow app(FAKE_AGENT, exists);
    app.resolve([&](ResolvedIntake& intake) { intake.molecule = molecule.toStdString(); });
    QVERIFY(!app.run("out:never"));
    // Exactly one box: a refusal must not lead to a second message.
    QCOMPARE(scripted_boxes().shown.size(), size_t(1));
    QCOMPARE(scripted_boxes().shown[0].title, title);
    QCOMPARE(scripted_boxes().shown[0].text, text.contains("%1") ? text.arg(app.window->output_dir()) : text);
    QVERIFY(!app.window->running());
    QCOMPARE(app.button_mode(), RoundIconButton::Mode::idle);
    // A missing agent is said in the status line from the start.
    QCOMPARE(app.status(), exists ? QString("Ready.")
                                  : "Can't find torvane in " + app.window->output_dir() +
                                        " -- no report can be made until it is back beside this program.");
  }

  // Unlike the missing agent refused above, this run is accepted and it is the launch that fails.
  // So run gives true, and the failure arrives as an ending, with a status, a log entry and one
  // box.
  void a_child_that_cannot_start_is_reported() {
    FakeAgentWindow app(QDir::temp().filePath("no-such-agent-here/torvane"));
    QVERIFY(app.run(""));
    QVERIFY(app.wait_finished());
    QCOMPARE(app.status(), QString("Failed to start."));
    QCOMPARE(app.status_colour(), STATUS_FAIL);
    QVERIFY(app.log().contains("\n[Error launching: Couldn't start "));
    QCOMPARE(scripted_boxes().shown.size(), size_t(1));
    QCOMPARE(scripted_boxes().shown[0].title, QString("Couldn't start"));
    QVERIFY(scripted_boxes().shown[0].text.contains("no-such-agent-here/torvane"));
  }

  void only_one_run_at_a_time() {
    FakeAgentWindow app;
    QVERIFY(app.run("sleep:1000"));
    // The generation changes when a run begins, so an equal number after the second attempt shows
    // that it left the current run alone.
    const long long generation = app.window->run_generation();
    QVERIFY(!app.window->on_run());
    QCOMPARE(app.window->run_generation(), generation);
    // The refused attempt is told to the user and not just ignored.
    QCOMPARE(scripted_boxes().shown.size(), size_t(1));
    QVERIFY(app.wait_finished());
    QVERIFY(app.run("out:second"));  // the next run starts normally
    QVERIFY(app.wait_finished());
    QVERIFY(app.log().contains("second"));
  }

  // The child prints nothing, so the status can change through the timer alone.
  void the_elapsed_time_ticks_while_running() {
    FakeAgentWindow app;
    QVERIFY(app.run("sleep:3500"));
    // Ticks come once a second; which whole second each shows depends on scheduling.
    QTRY_VERIFY_WITH_TIMEOUT(app.status() == "Running… elapsed 0:02" || app.status() == "Running… elapsed 0:03", 4000);
    QCOMPARE(app.status_colour(), STATUS_BUSY);
    QVERIFY(app.wait_finished());
    const QString final_status = app.status();
    // Longer than one tick, so a timer left running would have overwritten the final status by
    // now.
    QTest::qWait(1200);
    QCOMPARE(app.status(), final_status);  // no tick after the end
  }

  // Closing asks first: No refuses the close and leaves the child running, Yes ends the child
  // before the window goes.
  void closing_during_a_run_asks_then_ends_the_child() {
    FakeAgentWindow app;
    QVERIFY(app.run("out:started|sleep:20000"));
    QTRY_VERIFY_WITH_TIMEOUT(app.log().contains("started"), 5000);
    // Taken before the close so that the child's state can be read afterwards; the window object
    // lives on in the test when the window is closed.
    QProcess* child = app.window->runner().process();
    scripted_boxes().answers = {false};
    QVERIFY(!app.window->close());  // No keeps the window and the run
    QCOMPARE(child->state(), QProcess::Running);
    scripted_boxes().answers = {true};
    QElapsedTimer clock;
    clock.start();
    QVERIFY(app.window->close());
    QCOMPARE(child->state(), QProcess::NotRunning);  // asked to terminate and waited for
    // The child meant to sleep for 20 s, so a quick close shows that it was ended and not waited
    // out.
    QVERIFY(clock.elapsed() < 4000);
  }

  // A request to terminate is not enough here, so the close has to fall back on a kill, and soon
  // enough not to look frozen.
  void closing_kills_a_child_that_ignores_the_request_promptly() {
    FakeAgentWindow app;
    QVERIFY(app.run("ignore_term|out:started|sleep:20000"));
    QTRY_VERIFY_WITH_TIMEOUT(app.log().contains("started"), 5000);
    QProcess* child = app.window->runner().process();
    scripted_boxes().answers = {true};
    QElapsedTimer clock;
    clock.start();
    QVERIFY(app.window->close());
    QCOMPARE(child->state(), QProcess::NotRunning);
    QVERIFY(clock.elapsed() < 3000);
    // Lets a late end signal come through if one is still connected. That running() stays true
    // afterwards shows that the window did not handle the child's end.
    QTest::qWait(300);
    QVERIFY(app.window->running());  // no end is reported into a closed window
  }

  // ---- After a finished run: the result bar and the other documents ----

  void a_finished_run_offers_its_files_and_the_other_documents() {
    // One window goes through a whole chain of runs, so the order of the steps matters: each part
    // starts from the files, the focus and the offered buttons that the part before it left.
    FakeAgentWindow app;
    QList<QUrl> opened;
    // Records the addresses instead of starting a program for them; true tells the window that
    // opening worked.
    app.window->set_url_opener([&](const QUrl& url) {
      opened << url;
      return true;
    });
    press(app.find<QCheckBox>("full_search"));
    app.resolve([](ResolvedIntake& intake) { intake.moa = "GLP-1 agonism"; });
    auto* result_bar = app.find("result_bar");
    auto* open_plan = app.find<QPushButton>("open_plan");
    auto* open_deck = app.find<QPushButton>("open_deck");
    QVERIFY(result_bar->isHidden());
    // The touch step creates the report file, because the later steps open it and name it as the
    // saved run. Its relative name is resolved against the program folder.
    QVERIFY(
        app.run("out:Reporting window (adverse events/recalls only): 2026-12-01 to 2026-12-15 (new since last "
                "run)|touch:Torvane_Report_glp_1.docx|out:Report saved to: Torvane_Report_glp_1.docx|" +
                SUMMARY_LINE));
    QVERIFY(app.wait_finished());
    QVERIFY(app.recorded().contains("--full"));
    const QDir folder(app.folder->path());
    QVERIFY(!result_bar->isHidden());
    QVERIFY(open_plan->isHidden());
    QVERIFY(open_deck->isHidden());
    QCOMPARE(app.find<QLabel>("reporting_window")->text(),
             QString("Adverse events and recalls: 2026-12-01 to 2026-12-15 (new since last run)"));
    // The sentence follows the window the child reported and not the tick box: full search was
    // ticked above, yet this label names an incremental window.
    QVERIFY2(app.status().endsWith(" Incremental run: adverse events and recalls only since 2026-12-01; tick Full "
                                   "search for everything."),
             qPrintable(app.status()));
    const QList<QPushButton*> also_write = app.find("also_write_row")->findChildren<QPushButton*>();
    // Reads what is visible at the moment of the call, so the same helper serves before and after
    // the next document.
    auto offered = [&] {
      QStringList labels;
      for (QPushButton* button : also_write)
        if (!button->isHidden()) labels << button->text();
      return labels;
    };
    // Every other report and the plan and deck; never the report just written.
    QCOMPARE(offered(), QStringList({"Asset Valuation && FTO", "Competitive Intelligence", "De-Risking", "Plan && deck",
                                     "Evidence workbook (.xlsx)"}));
    QTest::mouseClick(app.find<QPushButton>("open_report"), Qt::LeftButton);
    QTest::mouseClick(app.find<QPushButton>("show_in_folder"), Qt::LeftButton);
    QCOMPARE(opened, QList<QUrl>({QUrl::fromLocalFile(folder.absoluteFilePath("Torvane_Report_glp_1.docx")),
                                  QUrl::fromLocalFile(folder.absolutePath())}));

    // One more report from the same run: no new gathering, progress in the log, the new file armed.
    qputenv("FAKE_AGENT_FROM_RUN_SCRIPT", "sleep:500");
    // The script set just above keeps the next child busy for half a second, long enough to check
    // the window in mid-run.
    app.window->show();  // the focus is followed in an active window
    QVERIFY(QTest::qWaitForWindowActive(app.window.get()));
    auto* valuation_button = app.find<QPushButton>("also_asset_valuation_fto");
    valuation_button->setFocus();
    QTest::keyClick(valuation_button, Qt::Key_Return);  // Return presses a focused button
    QVERIFY(app.window->running());
    QCOMPARE(app.status(), QString("Writing Asset Valuation & FTO report… elapsed 0:00"));
    // The others do nothing now and look it; the pressed one keeps the focus.
    for (QPushButton* button : also_write) QCOMPARE(button->isEnabled(), button == valuation_button);
    QCOMPARE(QApplication::focusWidget(), valuation_button);
    QVERIFY(app.wait_finished());
    // Removed so that the later documents in this test are written without the pause.
    qunsetenv("FAKE_AGENT_FROM_RUN_SCRIPT");
    QCOMPARE(app.recorded().mid(1),
             QStringList({"--from-run=Torvane_Report_glp_1.docx", "--report-type=asset_valuation_fto"}));
    const QString valuation = folder.absoluteFilePath("from_run_asset_valuation_fto.docx");
    // The shown report switches to the new file although the command named the first one.
    QCOMPARE(app.window->report_path().value_or(""), valuation);
    QCOMPARE(app.button_mode(), RoundIconButton::Mode::report_ready);
    QVERIFY(app.log().contains("Report saved to: Torvane_Report_glp_1.docx\n"));  // the first run's lines stay
    QVERIFY(app.find<QPlainTextEdit>("details_widget")
                ->toPlainText()
                .endsWith("--from-run=Torvane_Report_glp_1.docx --report-type=asset_valuation_fto"));
    QVERIFY(QRegularExpression("^Asset Valuation & FTO report written in \\d+s\\.$").match(app.status()).hasMatch());
    QCOMPARE(app.status_colour(), STATUS_DONE);
    QCOMPARE(app.find<QPushButton>("open_report")->text(), QString("Open Asset Valuation && FTO report"));
    // The list follows the report now shown: Pre-Screen comes back and the one just written drops
    // out.
    QCOMPARE(offered(), QStringList({"Pre-Screen", "Competitive Intelligence", "De-Risking", "Plan && deck",
                                     "Evidence workbook (.xlsx)"}));
    for (QPushButton* button : also_write) QVERIFY(button->isEnabled());
    // The pressed button is no longer offered, so the focus moves to the button that opens the new
    // report rather than getting lost.
    QCOMPARE(QApplication::focusWidget(), app.find<QPushButton>("open_report"));
    QTest::mouseClick(app.find("action_button"), Qt::LeftButton);  // green: opens the report
    QCOMPARE(opened.last(), QUrl::fromLocalFile(valuation));

    // The plan and the deck come from the same first run, with the mechanism.
    QTest::mouseClick(app.find<QPushButton>("also_plan_deck"), Qt::LeftButton);
    QVERIFY(app.wait_finished());
    // The source is still the first report and not the valuation shown now, because only the first
    // run gathered data.
    QCOMPARE(app.recorded().mid(1),
             QStringList({"--from-run=Torvane_Report_glp_1.docx", "--generate-plan", "--moa=GLP-1 agonism"}));
    QVERIFY(!open_plan->isHidden());
    QVERIFY(!open_deck->isHidden());
    QTest::mouseClick(open_deck, Qt::LeftButton);
    QCOMPARE(opened.last(), QUrl::fromLocalFile(folder.absoluteFilePath("from_run_deck.pptx")));

    // The workbook: only the workbook is asked for, and "Open workbook" opens it.
    auto* open_workbook = app.find<QPushButton>("open_workbook");
    QVERIFY(open_workbook->isHidden());
    QTest::mouseClick(app.find<QPushButton>("also_workbook"), Qt::LeftButton);
    QVERIFY(app.wait_finished());
    QCOMPARE(app.recorded().mid(1), QStringList({"--from-run=Torvane_Report_glp_1.docx", "--workbook"}));
    QVERIFY(QRegularExpression("^Evidence workbook written in \\d+s\\.$").match(app.status()).hasMatch());
    // A workbook is no report, so the report on show and its button stay as they were.
    QCOMPARE(app.window->report_path().value_or(""), valuation);
    QVERIFY(!open_workbook->isHidden());
    QTest::mouseClick(open_workbook, Qt::LeftButton);
    QCOMPARE(opened.last(), QUrl::fromLocalFile(folder.absoluteFilePath("from_run_workbook.xlsx")));

    // A saved run that is gone: the failure is said, and the report shown stays in reach.
    QVERIFY(QFile::remove(folder.absoluteFilePath("Torvane_Report_glp_1.docx")));
    // Asks for a document whose source file was just deleted, so the child ends with exit code 1.
    QTest::mouseClick(app.find<QPushButton>("also_derisking"), Qt::LeftButton);
    QVERIFY(app.wait_finished());
    QCOMPARE(app.status(),
             QString("De-Risking report could not be written (exit code 1) -- see the Progress log below."));
    QCOMPARE(app.status_colour(), STATUS_FAIL);
    QCOMPARE(app.window->report_path().value_or(""), valuation);
    QCOMPARE(app.button_mode(), RoundIconButton::Mode::report_ready);
  }

  void after_a_run_the_status_result_bar_and_log_stay_in_view() {
    FakeAgentWindow app;
    app.window->resize(1600, 1000);
    app.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(app.window.get()));
    // The flood fills the log, and the many counts and the synthesis text make the Highlights
    // tall, which is what could push the status or the result bar off the page.
    QVERIFY(app.run(
        "flood:300|touch:r.docx|out:Report saved to: r.docx|"
        R"(out:REGULATORY_SUMMARY_JSON:{"molecule": "GLP-1", "entity_type": "Peptide", "species": "Human", )"
        R"("stage": "Clinical", "counts": {"approvals_found": 2, "faers_total_reports": 210521, )"
        R"("orphan_designations_found": 1, "special_modality_flags_raised": 0, "related_trials_found": 9}, )"
        R"("oversight_status": [{"body": "FDA", "status": "applies"}], "synthesis_available": true, )"
        R"("synthesis_text": "A long synthesis text that fills the card with several wrapped lines of prose."})"));
    QVERIFY(app.wait_finished());
    QTest::qWait(100);
    auto* page = app.find<QScrollArea>("page");
    QWidget* viewport = page->viewport();
    QWidget* result_bar = app.find("result_bar");
    for (QWidget* widget : {app.find("status_label"), result_bar, app.find("log_widget")}) {
      // Positions are taken relative to the viewport, so they say what is visible now and not
      // where the widget lies on the scrolled page.
      const QPoint top = widget->mapTo(viewport, QPoint(0, 0));
      QVERIFY2(viewport->rect().contains(top), qPrintable(QString("%1 at %2 in %3x%4")
                                                              .arg(widget->objectName())
                                                              .arg(top.y())
                                                              .arg(viewport->width())
                                                              .arg(viewport->height())));
    }
    // The result bar must be visible down to its last pixel row, while for the log it is enough
    // that its top can be seen.
    const QPoint bar_bottom = result_bar->mapTo(viewport, QPoint(0, result_bar->height() - 1));
    QVERIFY(viewport->rect().contains(bar_bottom));
    // Smaller, the page scrolls instead of cutting anything off.
    app.window->resize(1024, 700);
    // A maximum above 0 means that the content is taller than the viewport and can be scrolled.
    QTRY_VERIFY(page->verticalScrollBar()->maximum() > 0);
  }

  void a_file_that_cannot_be_opened_names_its_path() {
    FakeAgentWindow app;
    // Returning false plays a system that has no way to open the file, with the file itself in
    // place.
    app.window->set_url_opener([](const QUrl&) { return false; });
    QVERIFY(app.run("touch:r.docx|out:Report saved to: r.docx"));
    QVERIFY(app.wait_finished());
    QTest::mouseClick(app.find<QPushButton>("open_report"), Qt::LeftButton);
    const QString path = QDir(app.folder->path()).absoluteFilePath("r.docx");
    QCOMPARE(scripted_boxes().shown.back().title, QString("Couldn't open the report"));
    QVERIFY(scripted_boxes().shown.back().text.endsWith("at:\n" + path));
  }

  // The run exits with 0 and saves its report, yet the lost model must show in the wording, in the
  // colour and as a warning in the Highlights. The report can still be opened.
  void an_unreachable_model_is_never_reported_as_success() {
    FakeAgentWindow app;
    QVERIFY(app.run("out:[Ollama check] could not connect to Ollama at http://127.0.0.1:11434 (could not connect)|" +
                    REPORT_LINE + "|" + SUMMARY_LINE));
    QVERIFY(app.wait_finished());
    QVERIFY2(app.status().contains("report saved, but incomplete: local AI was unreachable"), qPrintable(app.status()));
    QCOMPARE(app.status_colour(), STATUS_WARN);
    auto* warning = app.find("highlights_inner")->findChild<QLabel*>("model_warning");
    QVERIFY(warning);
    QVERIFY(warning->text().contains("could not connect to Ollama"));
    QCOMPARE(app.button_mode(), RoundIconButton::Mode::report_ready);

    // A substitute model is still a model: the run is a success.
    FakeAgentWindow other;
    // A second window keeps the first run's warning out of the picture.
    QVERIFY(other.run("out:[Ollama check] Model 'llama3' isn't installed (installed: mistral).|" + REPORT_LINE + "|" +
                      SUMMARY_LINE));
    QVERIFY(other.wait_finished());
    QCOMPARE(other.status_colour(), STATUS_DONE);
    QVERIFY(!other.find("highlights_inner")->findChild<QLabel*>("model_warning"));
  }

  // Counts of a source that did not answer arrive as null and must stay unknown: the chart rows
  // hold no value, because a 0 would claim that nothing was found.
  void an_outage_is_not_a_success() {
    FakeAgentWindow app;
    QVERIFY(app.run(REPORT_LINE + "|" +
                    R"(out:REGULATORY_SUMMARY_JSON:{"molecule": "GLP-1", "counts": {"approvals_found": null, )"
                    R"("faers_total_reports": null, "related_trials_found": 3}, "failed_sources": [)"
                    R"({"source": "openFDA", "reason": "no answer from drug/drugsfda, drug/event"}]})"));
    QVERIFY(app.wait_finished());
    QVERIFY2(app.status().startsWith("Finished in "), qPrintable(app.status()));
    QVERIFY2(app.status().endsWith(
                 "s -- Pre-Screen report saved, but incomplete: openFDA did not answer, so its counts are not known."),
             qPrintable(app.status()));
    QCOMPARE(app.status_colour(), STATUS_WARN);
    QWidget* highlights = app.find("highlights_inner");
    auto* chart = highlights->findChild<BarChart*>("chart");
    QVERIFY(chart);
    // The one count that is known is kept beside the unknown ones, in the order of the summary.
    QCOMPARE(chart->rows(),
             (BarChart::Rows{{"Approvals", std::nullopt}, {"FAERS reports", std::nullopt}, {"Related trials", 3}}));
    auto* note = highlights->findChild<QLabel*>("failed_sources_note");
    QVERIFY(note);
    QVERIFY(note->text().contains("openFDA did not answer"));
    // Every window test's news client refuses: the card says the feed was not reached.
    QTRY_VERIFY(app.find("news_inner")->findChild<QLabel*>("news_unreachable"));
    QVERIFY(app.find("news_inner")->findChild<QLabel*>("news_unreachable")->text().contains("could not connect"));
  }

  // Without a finished report the Highlights still list the steps, and the one under way when the
  // child failed must be marked as not finished.
  void a_failed_run_does_not_show_a_step_as_current() {
    FakeAgentWindow app;
    QVERIFY(app.run("out:Expanding molecule/target: GLP-1|err:boom|exit:2"));
    QVERIFY(app.wait_finished());
    // Lets pending events run first, so that the rows are read after the window has been updated.
    QTest::qWait(0);
    QStringList rows;
    for (QLabel* label : app.find("highlights_inner")->findChildren<QLabel*>())
      if (!label->isHidden()) rows << label->text();
    QVERIFY2(rows.join('\n').contains(
                 QString::fromUtf8("\u2717 Expanding molecule/target into search terms \u2014 not finished")),
             qPrintable(rows.join('\n')));
    // The leading ellipsis marks a step still in progress, which would be wrong once the child has
    // ended.
    QVERIFY(!rows.join('\n').contains(QString::fromUtf8("\u2026 Expanding")));
  }

  // ---- Intake previews ----

  void preview_finds_the_result_among_other_lines() {
    FakeAgentWindow app;
    // The preview honours the same tick box as the report run, as the recorded --no-ollama below
    // shows.
    press(app.find<QCheckBox>("no_ollama"));
    // The first line that parses wins: the broken one is passed over, the one with "GLP-1" is
    // taken and the later "second" is ignored. Output on the error stream does not spoil a result.
    qputenv("FAKE_AGENT_SCRIPT",
            "out:[Ollama check] skipped|err:warning on stderr|out:INTAKE_ANALYSIS_JSON:{broken|"
            "out:INTAKE_ANALYSIS_JSON:{\"parsed\": {\"molecule\": \"GLP-1\"}, \"keywords_preview\": null}|"
            "out:INTAKE_ANALYSIS_JSON:{\"parsed\": {\"molecule\": \"second\"}}");
    PreviewOutcome outcome = preview(*app.window, "- a weekly peptide", QString("peptide"), QString("-agonist"));
    QVERIFY2(outcome.record, outcome.error.c_str());
    QCOMPARE((*outcome.record)["parsed"]["molecule"], "GLP-1");
    QCOMPARE(app.recorded().mid(1), (QStringList{"--intake-only", "--freetext=- a weekly peptide", "--no-ollama",
                                                 "--entity-type=peptide", "--moa=-agonist"}));
  }

  // With no result line the error is the trimmed error output, or a fixed sentence when the child
  // wrote none there.
  void preview_failures_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("error");
    QTest::newRow("no result, error output")
        << QByteArray("out:progress|err:  Traceback: boom  |exit:1") << "Traceback: boom";
    QTest::newRow("no result, no error output") << QByteArray("out:progress only") << "No analysis result returned.";
    // 1100 characters, of which the last 500 are the "b"s, so a single "a" in the message would
    // show a wrong cut.
    const QByteArray long_error = "err:" + QByteArray(600, 'a') + QByteArray(500, 'b');
    QTest::newRow("long error output keeps its last 500 characters") << long_error << QString(500, 'b');
  }
  void preview_failures() {
    QFETCH(QByteArray, script);
    QFETCH(QString, error);
    FakeAgentWindow app;
    qputenv("FAKE_AGENT_SCRIPT", script);
    PreviewOutcome outcome = preview(*app.window, "text");
    QVERIFY(!outcome.record);
    QCOMPARE(QString::fromStdString(outcome.error), error);
  }

  // Both scripts ignore the request to terminate, so the preview must kill the child to end in
  // time.
  void preview_times_out_and_kills_the_child_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::newRow("silent child") << QByteArray("ignore_term|sleep:30000");
    // A full pipe must not hide the time-out: the preview keeps reading while it waits.
    QTest::newRow("child flooding both streams") << QByteArray("ignore_term|flood:20000|err:noise|sleep:30000");
  }
  void preview_times_out_and_kills_the_child() {
    QFETCH(QByteArray, script);
    FakeAgentWindow app;
    // Cuts the limit to one second to keep the test short; the expected message below names the
    // same number.
    app.window->runner().preview_time_limit_s = 1;
    int ticks = 0;
    // Counts how often the event loop gets to run, which shows whether the window would still
    // respond during the wait.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);
    qputenv("FAKE_AGENT_SCRIPT", script);
    QElapsedTimer clock;
    clock.start();
    PreviewOutcome outcome = preview(*app.window, "text");
    QVERIFY(!outcome.record);
    QCOMPARE(QString::fromStdString(outcome.error), QString("Timed out after 1s waiting for a response."));
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));  // not the child's 30 s
    // Checked for the silent child alone, which gives the loop nothing else to do; with the flood
    // the test makes no claim about timer events.
    if (script.startsWith("ignore_term|sleep")) QVERIFY(ticks >= 1);  // events kept flowing while it waited
  }

  // A failed launch must end the preview with a reason. Without one the helper would wait out its
  // 20 s and return "no outcome".
  void preview_of_a_missing_program_fails_with_a_reason() {
    FakeAgentWindow app(QDir::temp().filePath("no-such-agent-here/torvane"));
    PreviewOutcome outcome = preview(*app.window, "text");
    QVERIFY(!outcome.record);
    QVERIFY(QString::fromStdString(outcome.error).startsWith("Couldn't start "));
  }

 private:
  // Held by pointer because the scope has to begin in init and end in cleanup, while the test
  // object lives through all tests.
  std::unique_ptr<ScriptedBoxesScope> boxes_;
};

// Supplies main with the application object that widgets need. The .moc file is included after it
// because a Q_OBJECT class declared in a source file needs its generated code compiled in the same
// unit.
QTEST_MAIN(RunnerTest)
#include "runner_qtest.moc"
