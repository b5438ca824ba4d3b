// The intake flow, its dialogs, the run checklist and the Highlights and News cards, driven through
// the real window on the offscreen platform. Previews and the run are the fake agent's, scripted
// per start; every dialog is answered through the scripted-dialog seam, acting on the real dialog.
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>

#include "desktop/bar_chart.h"
#include "desktop/buttons.h"
#include "desktop/round_icon_button.h"
#include "window_test_support.h"

using namespace mirevo;
using namespace mirevo::testing;

namespace {

// ---- Answers a person would give ----

QWidget* target_of(QDialog& dialog) { return dialog.focusWidget() ? dialog.focusWidget() : &dialog; }

// The target is looked up when the answer runs, not when it is built, so Return goes to whatever
// has the focus in the open dialog, or to the dialog itself if nothing has.
DialogAnswer press_return() {
  return [](QDialog& dialog) { QTest::keyClick(target_of(dialog), Qt::Key_Return); };
}

// Matches the whole button text and gives the first hit, or nullptr when the dialog has no such
// button.
PillButton* pill(QDialog& dialog, const QString& text) {
  for (PillButton* button : dialog.findChildren<PillButton*>())
    if (button->text() == text) return button;
  return nullptr;
}

// The text is copied into the lambda because the answer runs later, when its dialog is open.
DialogAnswer click(const QString& text) {
  return [text](QDialog& dialog) {
    PillButton* button = pill(dialog, text);
    if (!button) {
      // The dialog is rejected before QFAIL, because QFAIL returns from this lambda: a dialog left
      // open would keep the flow waiting until the timeout.
      dialog.reject();
      QFAIL(qPrintable("no button " + text + " in " + dialog.windowTitle()));
    }
    QTest::mouseClick(button, Qt::LeftButton);
  };
}

// The radio button is found by its object name, so "human" looks for "choice_human". With no such
// button, Confirm is still pressed and whatever the dialog had preselected is the answer.
DialogAnswer choose(const QString& key) {
  return [key](QDialog& dialog) {
    auto* radio = dialog.findChild<QRadioButton*>("choice_" + key);
    if (radio) radio->setChecked(true);
    QTest::mouseClick(pill(dialog, "Confirm"), Qt::LeftButton);
  };
}

// Closes the dialog as its title bar would, which for a QDialog counts as a rejection and so
// cancels the flow.
DialogAnswer close_window() {
  return [](QDialog& dialog) { dialog.close(); };
}

/// Writes down what the dialog shows, then answers it.
DialogAnswer seen_then(QStringList* seen, DialogAnswer answer) {
  // The list is held by pointer and has to outlive the dialog. Its entry is written before the
  // answer runs, since answering may close the dialog. An entry starts with the title, then the
  // label texts, then the choices, so a preselected option reads like "Peptide [x]".
  return [seen, answer](QDialog& dialog) {
    QStringList texts{dialog.windowTitle()};
    for (QLabel* label : dialog.findChildren<QLabel*>())
      if (!qobject_cast<PillButton*>(label) && !label->text().isEmpty()) texts << label->text();
    for (QRadioButton* radio : dialog.findChildren<QRadioButton*>())
      texts << radio->text() + (radio->isChecked() ? " [x]" : " [ ]");
    *seen << texts.join(" | ");
    answer(dialog);
  };
}

/// "Yes, plus this…", then text typed into the answer box, then Return in the box (`in_box`) or
/// on the dialog itself.
DialogAnswer answer_box(const QString& button, const QString& text, bool in_box) {
  // Everything is captured by value, as the answer outlives the call that made it.
  return [=](QDialog& dialog) {
    QTest::mouseClick(pill(dialog, button), Qt::LeftButton);
    auto* entry = dialog.findChild<QLineEdit*>("answer_entry");
    if (!entry) {
      dialog.reject();
      QFAIL("no answer box");
    }
    QTest::keyClicks(entry, text);
    // Takes the focus out of the box first, so that the dialog gets Return while nobody is typing
    // an answer.
    if (!in_box) entry->clearFocus();
    QTest::keyClick(in_box ? static_cast<QWidget*>(entry) : &dialog, Qt::Key_Return);
  };
}

// ---- Agent output ----

QByteArray preview_line(const QByteArray& envelope) { return "out:INTAKE_ANALYSIS_JSON:" + envelope; }

// Leads to three questions, entity type, stage and species, each with its guess preselected, and
// then the keywords. The mechanism is not asked: its guess goes straight into the second preview.
// The keywords are null here because they come from that second preview.
const QByteArray MIXED_PARSE =
    "{\"parsed\": {\"molecule\": \"GLP-1 receptor agonist\", \"entity_type_guess\": \"peptide\", "
    "\"entity_type_confidence\": \"high\", "
    "\"stage_guess\": \"clinical\", \"stage_confidence\": \"medium\", \"species_guess\": \"human\", "
    "\"species_confidence\": \"medium\", "
    "\"moa_guess\": \"GLP-1 receptor agonism\", \"moa_confidence\": \"high\", \"context_summary\": \"Weekly injection "
    "for obesity.\"}, "
    "\"keywords_preview\": null, \"keywords_note\": null}";
// What a preview looks like with no guesses at all: every guess is null with low confidence, so
// the flow has to ask all four questions, mechanism included.
const QByteArray MODEL_SKIPPED_PARSE =
    "{\"parsed\": {\"molecule\": \"weekly peptide\", \"entity_type_guess\": null, \"entity_type_confidence\": \"low\", "
    "\"stage_guess\": null, \"stage_confidence\": \"low\", \"species_guess\": null, \"species_confidence\": \"low\", "
    "\"moa_guess\": null, \"moa_confidence\": \"low\", \"context_summary\": \"weekly peptide\"}, "
    "\"keywords_preview\": null, \"keywords_note\": null}";
// The second preview's answer. Its "parsed" object is empty, since only the keywords and their
// note are wanted from this start.
const QByteArray KEYWORDS =
    "{\"parsed\": {}, \"keywords_preview\": [\"GLP-1 receptor agonist\", \"semaglutide\", \"liraglutide\"], "
    "\"keywords_note\": \"Searched 2 known products in this class.\"}";

/// The recorded demo run's output as a fake-agent script.
QByteArray recorded_run(const QString& name) {
  // Every line that isn't empty becomes one output step, so "a\n\nb" turns into "out:a|out:b".
  QFile file(QString(TORVANE_FIXTURES_DIR) + "/desktop/" + name);
  // An unreadable recording becomes a script that fails, so the test can't mistake it for a run
  // that simply printed nothing.
  if (!file.open(QIODevice::ReadOnly)) return "exit:3";
  QByteArrayList steps;
  for (const QByteArray& line : file.readAll().split('\n'))
    if (!line.isEmpty()) steps << "out:" + line;
  return steps.join('|');
}

/// A window with the fake agent, answers and scripts per start, and its own settings folder.
struct FlowWindow {
  // Declared before the window so that it is built first and destroyed last: the scripted boxes
  // are in place for the window's whole life.
  ScriptedBoxesScope boxes;
  std::unique_ptr<FakeAgentWindow> app;
  QString calls_path;

  FlowWindow() {
    app = std::make_unique<FakeAgentWindow>();
    app->window->on_clear_context();  // nothing resolved yet: the flow resolves it
    calls_path = app->folder->filePath("calls.txt");
    // Passed through the environment, which the agent processes inherit. The file lies in this
    // window's own folder, so the starts of one test don't mix with another's.
    qputenv("FAKE_AGENT_CALLS", calls_path.toUtf8());
    // Stands in for the desktop: it records each address instead of opening it, and reports the
    // outcome the test has chosen.
    app->window->set_url_opener([this](const QUrl& url) {
      opened << url;
      return open_result;
    });
  }
  // The environment belongs to the whole test process, so a script left behind would steer the
  // agent of the next test.
  ~FlowWindow() {
    for (const char* name : {"FAKE_AGENT_CALLS", "FAKE_AGENT_SCRIPT_1", "FAKE_AGENT_SCRIPT_2", "FAKE_AGENT_SCRIPT_3"})
      qunsetenv(name);
  }

  // In a full flow the starts are the first preview, the second preview and the run. The numbers
  // count starts, not roles: a test that calls on_run() directly gets its run from the first
  // script.
  void script(const QByteArray& first, const QByteArray& second, const QByteArray& run) {
    qputenv("FAKE_AGENT_SCRIPT_1", first);
    qputenv("FAKE_AGENT_SCRIPT_2", second);
    qputenv("FAKE_AGENT_SCRIPT_3", run);
  }
  // Answers are added behind those already queued and have to be there before the dialogs open,
  // one for each dialog in the order they are expected.
  void answers(std::initializer_list<DialogAnswer> list) {
    for (const auto& answer : list) scripted_boxes().dialog_answers.push_back(answer);
  }
  MirevoApp& w() { return *app->window; }
  /// Waits until the questions have ended (a run started, or not): previews and dialogs answer
  /// through the event loop.
  bool intake_ended(int timeout_ms = 15000) {
    // Returns at once when no intake is under way, as after a refused submission, and gives up
    // with false at the time limit instead of hanging the test.
    QElapsedTimer clock;
    clock.start();
    while (w().intake_in_progress() && clock.elapsed() < timeout_ms) QTest::qWait(10);
    // The state is read once more, so an intake that ends just as the time runs out still counts
    // as ended.
    return !w().intake_in_progress();
  }
  /// Submits the description as the button does and waits for the questions to end.
  void submit() {
    // The QVERIFY below returns only from this helper. After a timeout the failure is recorded,
    // but the calling test goes on to its own checks.
    w().on_submit_intake();
    QVERIFY(intake_ended());
  }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    return app->find<T>(name);
  }
  QPlainTextEdit* box() const { return find<QPlainTextEdit>("context_text"); }
  // The focus comes before the keys because the box drops its placeholder when it gains focus. The
  // keys add to text already there, so a second call extends the description.
  void type(const QString& text) {
    box()->setFocus();
    QTest::keyClicks(box(), text);
  }
  /// The headlines a run's fetch hands over, as the runner reports them.
  void news_arrives(long long generation, const torvane::Json& articles) {
    emit w().runner().news(generation, articles);
  }
  /// The paths of the attachment chips, in order.
  QStringList chips() const {
    // The full path is kept in the chip's tooltip, while its label shows the file name only.
    QStringList paths;
    for (QFrame* chip : find("attachment_row")->findChildren<QFrame*>("chip")) paths << chip->toolTip();
    return paths;
  }
  /// Each start's arguments, without the program.
  QList<QStringList> calls() const {
    // The file holds one line per start with tabs between the arguments. A line break inside an
    // argument is written as a backslash and an n, and is turned back here, so a context of two
    // paragraphs compares as the real text. A missing file gives an empty list, meaning nothing
    // was started.
    QFile file(calls_path);
    QList<QStringList> result;
    if (!file.open(QIODevice::ReadOnly)) return result;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
      result << QString(line).replace("\\n", "\n").split('\t');
    return result;
  }
  // Question and file dialogs only, in the order shown; message boxes are left to box_texts().
  QStringList dialog_titles() const {
    QStringList titles;
    for (const ShownBox& box : scripted_boxes().shown)
      if (box.kind == BoxKind::dialog) titles << box.title;
    return titles;
  }
  // Each message box as "title: text", so one comparison covers both.
  QStringList box_texts() const {
    QStringList texts;
    for (const ShownBox& box : scripted_boxes().shown)
      if (box.kind != BoxKind::dialog) texts << box.title + ": " + box.text;
    return texts;
  }
  // Leaves out only labels that are hidden themselves; one inside a hidden parent is still listed.
  // Given a name, only labels with that object name are read.
  static QStringList texts_in(QWidget* inner, const QString& name = {}) {
    QStringList texts;
    for (QLabel* label : inner->findChildren<QLabel*>(name))
      if (label->isVisibleTo(inner) || !label->isHidden()) texts << label->text();
    return texts;
  }

  // Addresses handed to the opener, in order, including those it then reported as failed.
  QList<QUrl> opened;
  // What the opener reports back; set to false, it plays a desktop that can't open the file.
  bool open_result = true;
};

}  // namespace

// Qt Test runs each private slot as a test. The flow tests set scripts and answers first, then
// type and submit, and at the end read three records: the agent's starts, the dialogs shown and
// the cards. Each builds its own window inside the slot, so queued answers and scripts don't reach
// the next test.
class IntakeFlowTest : public QObject {
  Q_OBJECT

 private slots:
  void mixed_parse_asks_open_questions_then_runs_and_shows_the_synopsis() {
    FlowWindow f;
    f.script(preview_line(MIXED_PARSE), preview_line(KEYWORDS), recorded_run("run_output_human.txt"));
    QStringList seen;
    // Species is answered by name, the others with Return, so both ways of confirming a choice are
    // covered in one flow.
    f.answers({seen_then(&seen, press_return()), seen_then(&seen, press_return()), seen_then(&seen, choose("human")),
               seen_then(&seen, press_return())});
    f.type("GLP-1 receptor agonist peptide for obesity");
    QTest::keyClick(f.box(), Qt::Key_Return);
    QVERIFY(f.intake_ended());

    QCOMPARE(f.dialog_titles(),
             QStringList({"Entity type", "Development stage", "Species", "Confirm search keywords"}));
    // The guess is already marked when the dialog opens, which is why Return alone is enough to
    // accept it.
    QVERIFY(seen[0].contains("Peptide [x]"));
    QVERIFY(seen[1].contains("Clinical [x]"));
    QVERIFY(seen[3].contains("• semaglutide"));
    QVERIFY(seen[3].contains("Searched 2 known products in this class."));
    QVERIFY(f.app->wait_finished());

    const QList<QStringList> calls = f.calls();
    QCOMPARE(calls.size(), 3);
    // The first preview gets the user's words and nothing else, as no question has been answered
    // yet.
    QCOMPARE(calls[0], QStringList({"--intake-only", "--freetext=GLP-1 receptor agonist peptide for obesity"}));
    // The second preview carries the confirmed entity type along with the molecule and mechanism
    // read by the first, so the keywords fit the answers.
    QCOMPARE(calls[1], QStringList({"--intake-only", "--freetext=GLP-1 receptor agonist peptide for obesity",
                                    "--entity-type=peptide", "--molecule=GLP-1 receptor agonist",
                                    "--moa=GLP-1 receptor agonism"}));
    QVERIFY(calls[2].contains("--stage=clinical"));
    // The user's words are the run's context; the model's summary is shown beside them, labelled.
    QVERIFY(calls[2].contains("--context=GLP-1 receptor agonist peptide for obesity"));
    QVERIFY(FlowWindow::texts_in(f.find("intake_inner")).contains("AI summary (local AI's reading, not sent)"));

    // Names and values alternate, so ten texts are the first five rows; the rows after them are
    // not compared here.
    QCOMPARE(FlowWindow::texts_in(f.find("intake_inner")).mid(0, 10),
             QStringList({"Molecule", "GLP-1 receptor agonist", "Entity type", "Peptide", "Stage", "Clinical",
                          "Species", "Human", "MOA", "GLP-1 receptor agonism"}));
    QCOMPARE(f.app->button_mode(), RoundIconButton::Mode::report_ready);
    QWidget* highlights = f.find("highlights_inner");
    QCOMPARE(FlowWindow::texts_in(highlights, "molecule"), QStringList({"GLP-1 receptor agonist"}));
    auto* chart = highlights->findChild<BarChart*>("chart");
    QVERIFY(chart);
    // The first bar comes from the recorded run's summary: two approvals.
    QCOMPARE(chart->rows().front(), (BarChart::Rows::value_type{"Approvals", 2}));
    QCOMPARE(FlowWindow::texts_in(highlights, "oversight_line").size(), 3);
    QVERIFY(!highlights->findChild<QFrame*>("warning_box"));

    // The report was named but never written here: the expected path is shown in full.
    QTest::mouseClick(f.find("action_button"), Qt::LeftButton);  // green: opens the report
    const QString expected = QDir(f.app->folder->path()).absoluteFilePath("Torvane_Report_demo.docx");
    QCOMPARE(f.box_texts().last(), "Report not found: Expected to find the report at:\n" + expected);
    // An empty file is enough here: what matters is that something exists at the expected path,
    // because the address goes to the opener and not to a real program.
    QFile report(expected);
    QVERIFY(report.open(QIODevice::WriteOnly));
    report.close();
    QTest::mouseClick(f.find("action_button"), Qt::LeftButton);
    // Comparing the whole list also proves that the earlier click, made while the file was
    // missing, opened nothing.
    QCOMPARE(f.opened, QList<QUrl>({QUrl::fromLocalFile(expected)}));
    // The file exists now but the opener refuses, which has to give a different message from the
    // missing file, one that still ends with the path.
    f.open_result = false;
    f.w().on_open_report();
    QVERIFY(f.box_texts().last().startsWith("Couldn't open the report: "));
    QVERIFY(f.box_texts().last().endsWith("file manager at:\n" + expected));
  }

  void model_skipped_asks_all_four_and_a_failed_second_preview_lists_the_molecule() {
    FlowWindow f;
    // The second preview fails with an error, yet the flow is expected to go on to the keyword
    // question rather than stop.
    f.script(preview_line(MODEL_SKIPPED_PARSE), "err:model crashed|exit:1", "exit:0");
    QStringList seen;
    // Only the last answer is recorded, so seen[0] is the keyword dialog, although four questions
    // came before it.
    f.answers({choose("small_molecule"), choose("preclinical"), choose("animal"), click("Skip"),
               seen_then(&seen, press_return())});
    f.type("weekly peptide");
    f.submit();
    QCOMPARE(f.dialog_titles(), QStringList({"Entity type", "Development stage", "Species", "Mechanism of action",
                                             "Confirm search keywords"}));
    // With no keywords from the failed preview, the molecule from the first one is listed instead,
    // so the user never has to confirm an empty list.
    QVERIFY(seen[0].contains("• weekly peptide"));
    QVERIFY(!seen[0].contains("(none)"));
    QVERIFY(f.app->wait_finished());
    const QList<QStringList> calls = f.calls();
    QCOMPARE(calls.size(), 3);
    // A skipped mechanism is left out of the arguments altogether, in the second preview as well
    // as in the run, and the card shows "Not specified".
    QVERIFY(!calls[1].join(' ').contains("--moa"));
    QVERIFY(calls[2].contains("--species=animal"));
    QVERIFY(!calls[2].join(' ').contains("--moa"));
    QVERIFY(FlowWindow::texts_in(f.find("intake_inner")).contains("Not specified"));
  }

  void cancelled_or_failed_flows_start_nothing_and_restore_the_status() {
    {
      FlowWindow f;
      f.script(preview_line(MIXED_PARSE), preview_line(KEYWORDS), "exit:0");
      // The first question is accepted and the second closed, so the flow is cancelled halfway.
      f.answers({press_return(), close_window()});
      // A status of the test's own, so that a restored status can be told from one the window sets
      // by itself.
      f.w()._set_status("Ready.", TEXT_MUTED);
      f.type("something");
      f.submit();
      // Only the first preview ran: the second preview and the run wait for the remaining answers.
      QCOMPARE(f.calls().size(), 1);
      QCOMPARE(f.app->status(), QString("Ready."));
      QCOMPARE(f.app->button_mode(), RoundIconButton::Mode::idle);
      QVERIFY(!f.w().resolved_intake());
      // Both cards are back at their opening texts, since there was no earlier result to return
      // to.
      QCOMPARE(FlowWindow::texts_in(f.find("highlights_inner")),
               QStringList({"Run a search to see key counts, warnings, and a quick chart here."}));
      QCOMPARE(FlowWindow::texts_in(f.find("news_inner")),
               QStringList({"News for your target/molecule will appear here once you start a search."}));
    }
    {
      FlowWindow f;
      // What the agent writes to its error output is quoted in the message, so the user sees the
      // actual reason.
      f.script("err:no model here|exit:1", "", "");
      f.type("something");
      f.submit();
      QCOMPARE(f.box_texts(), QStringList({"Couldn't analyze your description: Something went wrong reading your "
                                           "description:\nno model here\n\nYou can try again."}));
      QCOMPARE(f.app->button_mode(), RoundIconButton::Mode::idle);
    }
    {
      FlowWindow f;
      // Nothing was typed, so the placeholder still in the box must not be taken for a
      // description; the refusal comes before any agent start.
      f.submit();
      QCOMPARE(f.box_texts(),
               QStringList({"Check your input: Please describe your asset in the box above before continuing."}));
      QVERIFY(f.calls().isEmpty());
    }
  }

  void dialogs_have_no_minimise_button_and_escape_cancels() {
    FlowWindow f;
    f.script(preview_line(MIXED_PARSE), "", "");
    Qt::WindowFlags flags;
    bool toolbar_type = false;
    bool confirm_focusable = false;
    // The properties are copied out while the dialog is open, because it can't be relied on once
    // it has been answered.
    f.answers({[&](QDialog& dialog) {
      flags = dialog.windowFlags();
      toolbar_type = dialog.testAttribute(Qt::WA_X11NetWmWindowTypeToolBar);
      confirm_focusable = pill(dialog, "Confirm") && pill(dialog, "Confirm")->focusPolicy() == Qt::StrongFocus;
      QTest::keyClick(&dialog, Qt::Key_Escape);
    }});
    f.type("something");
    f.submit();
    QCOMPARE(f.dialog_titles(), QStringList({"Entity type"}));
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // Window managers such as openbox take the buttons from the window type, not from the flags.
    QVERIFY(toolbar_type);
    // Strong focus means the button is reached with Tab as well as by click, so the dialog can be
    // answered without a mouse.
    QVERIFY(confirm_focusable);
    QCOMPARE(f.calls().size(), 1);  // cancelled: nothing more runs
    QCOMPARE(f.app->button_mode(), RoundIconButton::Mode::idle);
  }

  void the_intake_waits_for_nothing() {
    // Submitting returns at once: the preview and each question come back through their signals,
    // so the window's own event loop keeps running and nothing waits inside a handler.
    FlowWindow f;
    // The pause keeps the preview running long enough for the checks right after the submission to
    // see it under way.
    f.script("sleep:300|" + preview_line(MIXED_PARSE), preview_line(KEYWORDS), "exit:0");
    bool returned = false;
    bool returned_before_first_question = false;
    f.answers({[&](QDialog& dialog) {
                 // Notes whether on_submit_intake() had already returned when the first question
                 // opened. It would still be false if the handler waited for the preview in a loop
                 // of its own.
                 returned_before_first_question = returned;
                 QTest::keyClick(target_of(dialog), Qt::Key_Return);
               },
               press_return(), press_return(), press_return()});
    f.type("x");
    f.w().on_submit_intake();
    returned = true;
    QVERIFY(f.w().intake_in_progress());
    QVERIFY(f.w().runner().preview_running());
    QCOMPARE(f.app->button_mode(), RoundIconButton::Mode::busy);
    f.w().on_submit_intake();  // a second submission while the first is asked is ignored
    QVERIFY(f.intake_ended());
    QVERIFY(returned_before_first_question);
    QVERIFY(f.app->wait_finished());
    // Three starts and four dialogs are exactly one flow, which shows that the second submission
    // added nothing.
    QCOMPARE(f.calls().size(), 3);
    QCOMPARE(f.dialog_titles().size(), 4);
  }

  void closing_during_the_intake_ends_it_at_once() {
    {  // analysing: the preview child ends and no question opens
      FlowWindow f;
      // The preview would take 20 seconds, so ending within 3 is possible only if closing the
      // window stops it.
      f.script("sleep:20000|" + preview_line(MIXED_PARSE), "", "");
      f.type("something");
      // The timer is set before submit() because submit() blocks this function; it fires from the
      // event loop that the wait keeps running.
      QTimer::singleShot(300, &f.w(), [&] { f.w().close(); });
      QElapsedTimer clock;
      clock.start();
      f.submit();
      QVERIFY(clock.elapsed() < 3000);
      QVERIFY(scripted_boxes().shown.empty());
      QVERIFY(!f.w().runner().preview_running());
    }
    {  // asking: the open question is cancelled and no later one opens
      FlowWindow f;
      f.script(preview_line(MIXED_PARSE), preview_line(KEYWORDS), "exit:0");
      // The first answer closes the main window instead of the dialog. Two more answers are
      // queued, so a question opening after that would be answered and show up in the titles.
      f.answers({[&f](QDialog&) { f.w().close(); }, press_return(), press_return()});
      f.type("something");
      f.submit();
      QCOMPARE(f.dialog_titles(), QStringList({"Entity type"}));
      QCOMPARE(f.calls().size(), 1);
      QVERIFY(!f.w().running());
    }
  }

  void a_cancelled_analysis_keeps_the_last_result() {
    FlowWindow f;
    f.script(preview_line(MIXED_PARSE), preview_line(KEYWORDS), recorded_run("run_output_human.txt"));
    f.answers({press_return(), press_return(), choose("human"), press_return()});
    f.type("GLP-1 receptor agonist peptide for obesity");
    f.submit();
    QVERIFY(f.app->wait_finished());
    // Fills the news card too, so that the cancelled analysis has something in every card that it
    // could wrongly clear.
    f.news_arrives(f.w().run_generation(), torvane::Json::array({torvane::Json{{"title", "A headline"}}}));
    QTest::qWait(0);
    // Status, colour and highlights are noted after the finished run and compared again after the
    // cancelled analysis.
    const QString status = f.app->status();
    const QColor colour = f.app->status_colour();
    const QStringList highlights = FlowWindow::texts_in(f.find("highlights_inner"));
    QVERIFY(highlights.contains("GLP-1 receptor agonist"));

    // The first flow used three starts, so the next preview is the fourth.
    qputenv("FAKE_AGENT_SCRIPT_4", "sleep:20000");
    f.type(" and more");
    bool busy_shown = false;
    auto* busy = f.find<QProgressBar>("busy_indicator");
    auto* cancel = f.find<QPushButton>("cancel_analysis");
    // The progress bar and cancel button have to be checked while the analysis is under way, hence
    // inside the timer: by the time submit() returns they are hidden again.
    QTimer::singleShot(400, &f.w(), [&] {
      busy_shown = !busy->isHidden() && !cancel->isHidden();
      QTest::mouseClick(cancel, Qt::LeftButton);
    });
    QElapsedTimer clock;
    clock.start();
    f.submit();
    // FlowWindow's destructor removes only the first three scripts, so the fourth is removed here.
    qunsetenv("FAKE_AGENT_SCRIPT_4");
    QVERIFY(busy_shown);
    QVERIFY(clock.elapsed() < 3000);
    QVERIFY(scripted_boxes().shown.size() == 4);  // the four questions of the first run only
    QVERIFY(busy->isHidden());
    QCOMPARE(f.app->status(), status);
    QCOMPARE(f.app->status_colour(), colour);
    QCOMPARE(FlowWindow::texts_in(f.find("highlights_inner")), highlights);
    QCOMPARE(FlowWindow::texts_in(f.find("news_inner"), "headline"), QStringList({"A headline"}));
    QVERIFY(!f.find("result_bar")->isHidden());  // the report stays in reach
  }

  void keyword_answers_add_to_the_context() {
    struct Case {
      DialogAnswer answer;
      QString context;
    };
    // Text from the answer box goes after the description, with a blank line between. Spaces alone
    // count as nothing added, so the context stays "x".
    const QList<Case> cases = {
        {answer_box("Yes, plus this…", "Also sleep apnea.", true), "--context=x\n\nAlso sleep apnea."},
        {answer_box("Yes, plus this…", "   ", true), "--context=x"},
        // Return outside the answer box is a plain "Yes": what was typed is dropped.
        {answer_box("Yes, plus this…", "dropped", false), "--context=x"},
    };
    for (const Case& c : cases) {
      // A new window for each case, as each flow uses up its scripts and answers.
      FlowWindow f;
      f.script(preview_line(MIXED_PARSE), preview_line(KEYWORDS), "exit:0");
      f.answers({press_return(), press_return(), press_return(), c.answer});
      f.type("x");
      f.submit();
      QVERIFY(f.app->wait_finished());
      // The number of starts is checked first because the next line reads the third one; on
      // failure the dialog titles show how far the flow got.
      QVERIFY2(f.calls().size() == 3, qPrintable(f.dialog_titles().join(",")));
      QVERIFY2(f.calls()[2].contains(c.context), qPrintable(f.calls()[2].join(" ")));
    }
  }

  void revising_the_keywords_runs_with_the_edited_list() {
    FlowWindow f;
    f.script(preview_line(MIXED_PARSE), preview_line(KEYWORDS), "exit:0");
    QString prefilled;
    bool focused = false, open_after_return = false;
    // This answer edits the list inside the real dialog. The local variables are captured by
    // reference, which holds because submit() waits for the flow before the test goes on.
    f.answers({press_return(), press_return(), press_return(), [&](QDialog& dialog) {
                 QTest::mouseClick(pill(dialog, "No, let me revise"), Qt::LeftButton);
                 auto* edit = dialog.findChild<QPlainTextEdit*>("search_terms_edit");
                 if (!edit) {
                   dialog.reject();
                   QFAIL("no search terms editor");
                 }
                 prefilled = edit->toPlainText();
                 focused = dialog.focusWidget() == edit;
                 // Selects the prefilled list, so the typing that follows replaces it instead of
                 // adding to it.
                 QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                 QTest::keyClicks(edit, "semaglutide");
                 QTest::keyClick(edit, Qt::Key_Return);  // a new line, not an answer
                 QTest::keyClicks(edit, "  Ozempic ");
                 // Leaves an empty last line. The text is now "semaglutide", "  Ozempic " and
                 // nothing, from which two trimmed terms have to come out.
                 QTest::keyClick(edit, Qt::Key_Return);
                 open_after_return = dialog.isVisible();
                 // Ctrl+Return is what submits the list, as plain Return is taken by the editor.
                 QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
               }});
    f.type("x");
    f.submit();
    QVERIFY(f.app->wait_finished());

    // The editor opens with the proposed keywords, one per line, and has the focus, so typing can
    // start at once.
    QCOMPARE(prefilled, QString("GLP-1 receptor agonist\nsemaglutide\nliraglutide"));
    QVERIFY(focused);
    QVERIFY(open_after_return);
    const QList<QStringList> calls = f.calls();
    QCOMPARE(calls.size(), 3);
    QStringList terms;
    for (const QString& argument : calls[2])
      if (argument.startsWith("--search-term=")) terms << argument;
    QCOMPARE(terms, QStringList({"--search-term=semaglutide", "--search-term=Ozempic"}));
    QVERIFY(calls[2].contains("--context=x"));  // nothing added to the context
    const QStringList card = FlowWindow::texts_in(f.find("intake_inner"));
    QVERIFY2(card.contains("semaglutide, Ozempic"), qPrintable(card.join(" | ")));

    // A later flow answered with a plain "Yes" leaves the terms to the agent again.
    f.script(preview_line(MIXED_PARSE), preview_line(KEYWORDS), "exit:0");
    // Without this, calls() would still hold the first flow's three starts and the checks below
    // would read those.
    QFile::remove(f.calls_path);
    f.answers({press_return(), press_return(), press_return(), press_return()});
    // Nothing is typed again: the description from the first flow is still in the box.
    f.submit();
    QVERIFY(f.app->wait_finished());
    QCOMPARE(f.calls().size(), 3);
    QVERIFY(!f.calls()[2].join(' ').contains("--search-term"));
  }

  void an_empty_revised_list_is_refused_and_escape_still_cancels() {
    FlowWindow f;
    f.script(preview_line(MIXED_PARSE), preview_line(KEYWORDS), "exit:0");
    QString message;
    bool open_after_shortcut = false, open_after_click = false;
    f.answers({press_return(), press_return(), press_return(), [&](QDialog& dialog) {
                 QTest::mouseClick(pill(dialog, "No, let me revise"), Qt::LeftButton);
                 auto* edit = dialog.findChild<QPlainTextEdit*>("search_terms_edit");
                 auto* shown = dialog.findChild<QLabel*>("search_terms_message");
                 // The message has to start hidden, or finding it visible later would not prove
                 // that the refusal brought it up.
                 if (!edit || !shown || !shown->isHidden()) {
                   dialog.reject();
                   QFAIL("no editor, or its message shown too early");
                 }
                 QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                 QTest::keyClick(edit, Qt::Key_Delete);
                 // Spaces and an empty line are left rather than no text at all, so the list
                 // counts as empty only if its lines are trimmed.
                 QTest::keyClicks(edit, "   ");
                 QTest::keyClick(edit, Qt::Key_Return);
                 QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
                 open_after_shortcut = dialog.isVisible();
                 // Both ways of submitting are tried, since the shortcut and the button must
                 // refuse the list alike.
                 QTest::mouseClick(dialog.findChild<PillButton*>("submit_search_terms"), Qt::LeftButton);
                 open_after_click = dialog.isVisible();
                 if (!shown->isHidden()) message = shown->text();
                 // Escape is sent to the editor and still has to cancel the whole dialog, so
                 // refusing an empty list never traps the user.
                 QTest::keyClick(edit, Qt::Key_Escape);
               }});
    f.type("x");
    f.submit();

    QVERIFY(open_after_shortcut);
    QVERIFY(open_after_click);
    QCOMPARE(message, QString("Leave at least one search term."));
    QCOMPARE(f.calls().size(), 2);  // the previews only: no run
    QCOMPARE(f.find<RoundIconButton>("action_button")->mode(), RoundIconButton::Mode::idle);
    QVERIFY(!f.w().resolved_intake());
  }

  void a_submission_during_a_run_is_refused() {
    FlowWindow f;
    qputenv("FAKE_AGENT_SCRIPT", "sleep:3000");
    // Fills in the intake directly, so that a run can start without previews or questions.
    f.app->resolve([](ResolvedIntake& intake) {
      intake.molecule = "aspirin";
      intake.entity_type = "small_molecule";
    });
    qunsetenv("FAKE_AGENT_CALLS");
    QVERIFY(f.w().on_run());
    f.type("another asset");
    QTest::keyClick(f.box(), Qt::Key_Return);
    QVERIFY(f.intake_ended());
    QCOMPARE(f.box_texts(), QStringList({"A report is already running: Wait for the current report to finish, or stop "
                                         "it with the red button, before starting another."}));
    QVERIFY(f.dialog_titles().isEmpty());
    // Neither typing nor the refused submission may change the button: it is still the way to stop
    // the current run.
    QCOMPARE(f.app->button_mode(), RoundIconButton::Mode::running);
    // Ends the run at once instead of sitting out its 3 seconds.
    f.w().runner().process()->kill();
    QVERIFY(f.app->wait_finished());
  }

  void description_box_placeholder_and_keys() {
    FlowWindow f;
    QPlainTextEdit* box = f.box();
    auto* button = f.find<RoundIconButton>("action_button");
    QCOMPARE(box->toPlainText(), CONTEXT_PLACEHOLDER);
    // The window is really shown here, because the placeholder comes and goes with the focus.
    f.w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w()));
    box->setFocus();
    QTRY_COMPARE(box->toPlainText(), QString());
    QTest::keyClicks(box, "line one");
    // Shift+Return breaks the line, while plain Return in this box submits the description.
    QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(box, "line two");
    QCOMPARE(box->toPlainText(), QString("line one\nline two"));

    // Moving around the text keeps the report armed; changing the text disarms it.
    button->set_mode(RoundIconButton::Mode::report_ready);
    QTest::keyClick(box, Qt::Key_Left);
    QTest::keyClick(box, Qt::Key_End);
    QCOMPARE(button->mode(), RoundIconButton::Mode::report_ready);
    QTest::keyClick(box, Qt::Key_A);
    QCOMPARE(button->mode(), RoundIconButton::Mode::idle);

    f.w().on_clear_context();
    QCOMPARE(box->toPlainText(), QString());  // the focus went back into the box
    // Any other widget will do: once the empty box loses the focus, the placeholder comes back.
    f.find("log_widget")->setFocus();
    QTRY_COMPARE(box->toPlainText(), CONTEXT_PLACEHOLDER);
  }

  void attachments_at_most_three_distinct() {
    FlowWindow f;
    QTemporaryDir docs;
    QStringList paths;
    for (const char* name : {"a.txt", "b.pdf", "c.docx", "d.txt"}) {
      QFile file(docs.filePath(name));
      QVERIFY(file.open(QIODevice::WriteOnly));
      paths << file.fileName();
    }
    // Four answers for five clicks. The first file is chosen twice and adds only one chip, so
    // three distinct files are reached with the fourth answer. The fifth click has to be refused
    // before a file dialog opens.
    f.answers({choose_file(paths[0]), choose_file(paths[0]), choose_file(paths[1]), choose_file(paths[2])});
    // Tells whether a file dialog is still on screen, so that one click is dealt with before the
    // next is made.
    auto file_dialog_open = [&f] {
      for (QFileDialog* dialog : f.w().findChildren<QFileDialog*>())
        if (dialog->isVisible()) return true;
      return false;
    };
    for (int i = 0; i < 5; ++i) {
      QTest::mouseClick(f.find<QPushButton>("attach"), Qt::LeftButton);
      QTRY_VERIFY(!file_dialog_open());  // answered once the event loop runs
    }
    QCOMPARE(f.chips(), paths.mid(0, 3));
    // Four dialogs, not five: choosing a duplicate still opens one, but going over the limit shows
    // the message box instead.
    QCOMPARE(f.dialog_titles(), QStringList(4, "Attach a document for additional context"));
    QCOMPARE(f.box_texts(), QStringList({"Attachment limit reached: Up to 3 attached files are supported per run. "
                                         "Remove one (click its × chip) before adding another."}));
    QList<QFrame*> chips = f.find("attachment_row")->findChildren<QFrame*>("chip");
    QCOMPARE(chips.size(), 3);
    // Removes the middle chip, so the check that follows covers the order of those left as well as
    // their number.
    QTest::mouseClick(chips[1]->findChild<QPushButton*>("remove_chip"), Qt::LeftButton);
    QCOMPARE(f.chips(), QStringList({paths[0], paths[2]}));
    // Lets the event loop run and reads the row again, so that names and order are also checked
    // after any delayed work.
    QTest::qWait(0);
    QStringList names;
    for (QFrame* chip : f.find("attachment_row")->findChildren<QFrame*>("chip"))
      names << chip->findChild<QLabel*>()->text();
    QCOMPARE(names, QStringList({"a.txt", "c.docx"}));

    // "✕ Clear" keeps them, "✕ Start over" drops them with the resolved intake.
    QTest::mouseClick(f.find<QPushButton>("clear"), Qt::LeftButton);
    QCOMPARE(f.chips().size(), 2);
    f.app->resolve([](ResolvedIntake& intake) { intake.molecule = "x"; });
    f.w().on_clear_context();
    QVERIFY(f.chips().isEmpty());
    QVERIFY(!f.w().resolved_intake());
  }

  void checklist_follows_lines_and_late_news_paints_nothing() {
    FlowWindow f;
    QWidget* highlights = f.find("highlights_inner");
    // The intake is left at its default values: the checklist needs a run, not a particular
    // molecule.
    f.app->resolve([](ResolvedIntake&) {});
    // The run's first line comes a moment after the start, its summary later still.
    f.script("sleep:400|out:Querying openFDA for: ['x']|sleep:20000", "", "");
    QVERIFY(f.w().on_run());
    // Read right after the start, before the agent has printed anything: the heading and eight
    // steps make nine texts.
    QStringList rows = FlowWindow::texts_in(highlights);
    QCOMPARE(rows.size(), 9);
    QCOMPARE(rows[0], QString("What's happening:"));
    // "…" marks a step under way and "✓" a finished one, both with their time in minutes and
    // seconds; a step not yet begun says "waiting…". Two steps start together with the run.
    QCOMPARE(rows[1], QString("… Checking recent news — 0:00"));
    QCOMPARE(rows[2], QString("… Expanding molecule/target into search terms — 0:00"));
    QCOMPARE(rows[3], QString("Querying FDA approvals, safety signals & labeling — waiting…"));
    // The agent's "Querying openFDA" line moves the third step on, and the same line marks the
    // search-term step before it as done.
    QTRY_VERIFY_WITH_TIMEOUT(FlowWindow::texts_in(highlights).value(3).startsWith("… Querying FDA approvals"), 5000);
    rows = FlowWindow::texts_in(highlights);
    QCOMPARE(rows[2], QString("✓ Expanding molecule/target into search terms — 0:00"));

    // The run ended without a summary; a new description is being analysed when the run's
    // headlines come in late: they are shown, and the checklist is not painted over the card.
    f.w().runner().process()->kill();
    QVERIFY(f.app->wait_finished());
    // The run was the first start, so the preview of the new description is the second.
    qputenv("FAKE_AGENT_SCRIPT_2", "sleep:20000");
    f.type("another asset");
    QStringList shown;
    QStringList headlines;
    QTimer::singleShot(400, &f.w(), [&] {
      // No new run has begun, so this is still the killed run's generation and its headlines are
      // accepted.
      f.news_arrives(f.w().run_generation(), torvane::Json::array({torvane::Json{{"title", "Late headline"}}}));
      QTest::qWait(0);
      shown = FlowWindow::texts_in(highlights);
      headlines = FlowWindow::texts_in(f.find("news_inner"), "headline");
      // Cancelling lets submit() return long before the preview's 20 seconds are over.
      QTest::mouseClick(f.find<QPushButton>("cancel_analysis"), Qt::LeftButton);
    });
    f.submit();
    QCOMPARE(shown, QStringList({"Analyzing your new description…"}));
    QCOMPARE(headlines, QStringList({"Late headline"}));

    // Once a summary is shown, the checklist never comes back for that run: neither the ticking
    // clock nor the headlines redraw it.
    qputenv("FAKE_AGENT_SCRIPT_3", R"(out:REGULATORY_SUMMARY_JSON:{"molecule": "GLP-1"}|sleep:2500)");
    QVERIFY(f.w().on_run());
    QTRY_COMPARE_WITH_TIMEOUT(FlowWindow::texts_in(highlights, "molecule"), QStringList({"GLP-1"}), 5000);
    f.news_arrives(f.w().run_generation(), torvane::Json::array());
    QTest::qWait(1300);  // past a tick of the elapsed time
    // Makes sure the wait took place inside the run; after its end there would be no ticking clock
    // to test.
    QVERIFY(f.w().running());
    QVERIFY(!FlowWindow::texts_in(highlights).contains("What's happening:"));
    QVERIFY(f.app->wait_finished());
  }

  void animal_synopsis_warns_and_charts_in_record_order() {
    FlowWindow f;
    QFile file(QString(TORVANE_FIXTURES_DIR) + "/desktop/run_output_animal.txt");
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The summary is the recording's last line. The text is trimmed before the split, as a line
    // break at the end would otherwise leave an empty last piece.
    const QByteArray last = file.readAll().trimmed().split('\n').last();
    auto summary = parse_summary_json(last.toStdString());
    QVERIFY(summary);
    // The summary is handed over as the runner would do it, so no agent has to be started.
    emit f.w().runner().summary(*summary);
    QTest::qWait(0);
    auto* box = f.find("highlights_inner")->findChild<QFrame*>("warning_box");
    QVERIFY(box);
    QStringList warning;
    for (QLabel* label : box->findChildren<QLabel*>()) warning << label->text();
    QCOMPARE(warning.first(), QString("⚠ Check before relying on this"));
    // The first text is the box's heading; the disagreements follow, each naming what was entered
    // and what is suggested.
    QVERIFY(warning[1].startsWith("Entity type: entered as \"Small molecule\", AI suggests \"Natural product\" -- "));
    auto* chart = f.find("highlights_inner")->findChild<BarChart*>("chart");
    // The bars follow the order of the record, not their size, and values of 0 keep their row.
    QCOMPARE(chart->rows(), (BarChart::Rows{{"FDA-CVM AEs", 210521}, {"Modality flags", 0}, {"Related trials", 0}}));
  }

  void headlines_open_only_web_links() {
    FlowWindow f;
    // One article with a web link, one with none, and one whose link is a script.
    auto articles = torvane::Json::parse(
        "[\n"
        "      {\"title\": \"Weekly peptide news\", \"link\": \"https://news.example.org/a\", \"source\": \"Demo "
        "Wire\", \"published\": \"Mon\"},\n"
        "      {\"title\": \"No link here\", \"source\": \"\", \"published\": \"\"},\n"
        "      {\"title\": \"Script link\", \"link\": \"javascript:alert(1)\", \"source\": \"X\"}]");
    f.news_arrives(f.w().run_generation(), articles);
    QTest::qWait(0);
    QWidget* news = f.find("news_inner");
    QList<QLabel*> titles = news->findChildren<QLabel*>("headline");
    QCOMPARE(titles.size(), 3);
    // All three titles are clicked, yet just the https address may reach the opener.
    for (QLabel* title : titles) QTest::mouseClick(title, Qt::LeftButton);
    QCOMPARE(f.opened, QList<QUrl>({QUrl("https://news.example.org/a")}));
    // Source and date are joined by "·". With both empty there is no line at all, which is why
    // three articles give two lines; with a source alone the "·" is left out.
    QCOMPARE(FlowWindow::texts_in(news, "news_source"), QStringList({"Demo Wire · Mon", "X"}));

    f.news_arrives(f.w().run_generation(), torvane::Json::array());
    QTest::qWait(0);
    QCOMPARE(FlowWindow::texts_in(news), QStringList({"No recent news found for this search."}));
  }

  void news_fetch_goes_through_the_http_seam_and_only_its_own_run_is_shown() {
    FlowWindow f;
    QWidget* news = f.find("news_inner");
    const long long current = f.w().run_generation();
    // Starts the fetch without a run, under the current generation, so that its result counts as
    // the current run's.
    f.w().runner()._fetch_news_async("aspirin", current);
    // The test's client refuses every request: the card says the feed was not reached.
    QTRY_COMPARE_WITH_TIMEOUT(FlowWindow::texts_in(news, "news_unreachable").size(), qsizetype(1), 15000);
    // Shows that the request really went through the test's client, so the card's message doesn't
    // come from somewhere else.
    QVERIFY(*f.app->news_requests >= 1);

    // Headlines fetched for an earlier run never replace the current run's.
    const torvane::Json earlier = torvane::Json::array({torvane::Json{{"title", "Old run headline"}}});
    f.news_arrives(current - 1, earlier);
    QTest::qWait(0);
    QCOMPARE(FlowWindow::texts_in(news, "news_unreachable").size(), qsizetype(1));
    // The same headlines that were ignored a moment ago are shown now: the generation alone
    // decides.
    f.news_arrives(current, earlier);
    QTest::qWait(0);
    QCOMPARE(FlowWindow::texts_in(news, "headline"), QStringList({"Old run headline"}));
  }

  void logo_fits_within_160_by_48_and_is_never_enlarged() {
    struct Case {
      QSize image;
      QSize shown;
    };
    // Width and height share one scale. 320 by 48 is too wide and is halved to 160 by 24; 100 by
    // 200 is too tall, and 48 / 200 = 0.24 gives 24 by 48; 80 by 20 fits already and keeps its
    // size.
    for (const Case& c : {Case{{320, 48}, {160, 24}}, Case{{100, 200}, {24, 48}}, Case{{80, 20}, {80, 20}}}) {
      QTemporaryDir folder;
      QImage image(c.image, QImage::Format_RGB32);
      image.fill(Qt::blue);
      QVERIFY(image.save(folder.filePath("logo.png")));
      QCOMPARE(load_logo_image(folder.path()).size(), c.shown);
    }
    // A file that is no image and a folder without a logo both give a null image, so the caller
    // has one case to handle.
    QTemporaryDir broken;
    QFile::copy(QString(TORVANE_FIXTURES_DIR) + "/documents/not_an_image.png", broken.filePath("logo.png"));
    QVERIFY(load_logo_image(broken.path()).isNull());
    QTemporaryDir empty;
    QVERIFY(load_logo_image(empty.path()).isNull());
  }

  void report_hub_choice_and_options_are_kept_between_starts() {
    {
      // The first window lives in a block of its own and is gone before the second is built, as
      // between two real starts.
      FakeAgentWindow first;
      press(first.find<QRadioButton>("report_derisking"));
      press(first.find<QCheckBox>("no_ollama"));
      press(first.find<QCheckBox>("generate_plan"));
      first.window->resize(1100, 700);
      QVERIFY(first.window->close());  // the geometry is kept as the window closes
    }
    FakeAgentWindow second(FAKE_AGENT, true, false);
    QCOMPARE(second.window->report_type(), QString("derisking"));
    QVERIFY(second.find<QCheckBox>("no_ollama")->isChecked());
    // An option that was never touched has to come back unticked, which shows that the boxes are
    // stored one by one.
    QVERIFY(!second.find<QCheckBox>("no_trials")->isChecked());
    QVERIFY(second.find<QCheckBox>("generate_plan")->isChecked());
    // The geometry is asked for explicitly here, and the size has to match the one set before the
    // first window closed.
    QVERIFY(second.window->restore_window_geometry());
    QCOMPARE(second.window->size(), QSize(1100, 700));
  }
};

// Supplies main() with a QApplication and runs the slots. The .moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(IntakeFlowTest)
#include "intake_qtest.moc"
