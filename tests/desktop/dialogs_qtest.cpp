// Each intake dialog on its own: what it preselects, what it says the user chose (once), that
// every way of cancelling is a rejection, and that it deletes itself once closed. Then the cards
// that only their own widgets can get wrong.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>

#include "desktop/bar_chart.h"
#include "desktop/buttons.h"
#include "desktop/cards.h"
#include "desktop/intake_dialogs.h"
#include "desktop/message_box.h"

using namespace mirevo;

namespace {

// Matches the whole caption, so "Yes" does not find "Yes, plus this…". Null when no button carries
// the text.
PillButton* pill(QDialog& dialog, const QString& text) {
  for (PillButton* button : dialog.findChildren<PillButton*>())
    if (button->text() == text) return button;
  return nullptr;
}

// Keys go to the child that holds the focus, as a real key press would. The dialog itself takes
// them when no child has been given it.
QWidget* focused(QDialog& dialog) { return dialog.focusWidget() ? dialog.focusWidget() : &dialog; }

/// Writes down every signal a dialog sends.
void listen(IntakeDialog* dialog, QStringList* said) {
  // One listener serves all dialog types: a cast that does not fit gives null and connects
  // nothing. The lambdas keep the pointer, so the list has to exist for as long as the dialog can
  // still send a signal.
  if (auto* choice = qobject_cast<ChoiceDialog*>(dialog))
    QObject::connect(choice, &ChoiceDialog::chosen, [said](const QString& key) { *said << "chosen " + key; });
  if (auto* mechanism = qobject_cast<MechanismDialog*>(dialog))
    QObject::connect(mechanism, &MechanismDialog::answered,
                     [said](const QString& text) { *said << "answered [" + text + "]"; });
  if (auto* keywords = qobject_cast<KeywordDialog*>(dialog))
    QObject::connect(keywords, &KeywordDialog::answered, [said](const KeywordAnswer& answer) {
      // A plain yes is written as the bare word. An addition gives "keywords +[Also apnea.]" and a
      // revised list "keywords terms=semaglutide;Ozempic", so a row can tell an absent part from a
      // present one.
      QString text = "keywords";
      if (answer.addition) text += " +[" + QString::fromStdString(*answer.addition) + "]";
      if (answer.search_terms) {
        QStringList terms;
        for (const std::string& term : *answer.search_terms) terms << QString::fromStdString(term);
        text += " terms=" + terms.join(';');
      }
      *said << text;
    });
  QObject::connect(dialog, &QDialog::rejected, [said] { *said << "cancelled"; });
}

using Make = std::function<IntakeDialog*(QWidget*)>;
using Act = std::function<void(QDialog&)>;

// Only builds the step. The button is looked up when the step runs, so one that an earlier step
// brings up can be named here.
Act press(const QString& text) {
  return [text](QDialog& dialog) { QTest::mouseClick(pill(dialog, text), Qt::LeftButton); };
}
// The focus is read when the step runs, so a key that follows a press or typed text lands wherever
// that earlier step left the focus.
Act key(Qt::Key which, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  return [which, modifiers](QDialog& dialog) { QTest::keyClick(focused(dialog), which, modifiers); };
}
// The radio buttons are found by object name, "choice_" plus the vocabulary key, not by the label
// the user sees. Return then goes to the dialog itself, whatever has the focus.
Act pick(const QString& choice) {
  return [choice](QDialog& dialog) {
    dialog.findChild<QRadioButton*>("choice_" + choice)->setChecked(true);
    QTest::keyClick(&dialog, Qt::Key_Return);
  };
}
// Runs two steps in order on the same dialog. Longer sequences nest, as in then(press, then(type,
// key)).
Act then(Act first, Act second) {
  return [first, second](QDialog& dialog) {
    first(dialog);
    second(dialog);
  };
}
Act type(const QString& text, const QString& name) {
  return [text, name](QDialog& dialog) {
    QWidget* target = dialog.findChild<QWidget*>(name);
    if (auto* edit = qobject_cast<QPlainTextEdit*>(target)) return edit->setPlainText(text);  // lines as pasted
    // Selecting first makes the typed characters replace the preset text. Without it "GIP agonism"
    // would be mixed into the "GLP-1 agonism" already in the field.
    qobject_cast<QLineEdit*>(target)->selectAll();
    QTest::keyClicks(target, text);
  };
}

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the test of the same name, which then runs once for each row.
class DialogsTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the first test and puts a default ScriptedBoxes in place of whatever
  // scripted_boxes() held.
  void initTestCase() { scripted_boxes() = ScriptedBoxes{}; }

  void each_dialog_says_what_was_chosen_once_data() {
    // Each row gives the dialog, the user's act, the complete list of signals expected and whether
    // the dialog closes. Because the whole list is compared, a signal sent twice fails the row as
    // surely as a missing one.
    QTest::addColumn<Make>("make");
    QTest::addColumn<Act>("act");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<bool>("closed");

    // The lambdas are stored as Make because a value streamed into a row must have exactly its
    // column's type. A bare lambda needs Act(...) around it for the same reason.
    const Make entity_guess = [](QWidget* parent) { return new EntityTypeDialog(parent, QString("peptide")); };
    const Make entity_none = [](QWidget* parent) { return new EntityTypeDialog(parent, std::nullopt); };
    const Make stage_clinical = [](QWidget* parent) { return new StageDialog(parent, "clinical"); };
    // A guess outside the vocabulary preselects the first entry.
    const Make stage_unknown = [](QWidget* parent) { return new StageDialog(parent, "Phase 2"); };
    const Make species = [](QWidget* parent) { return new SpeciesDialog(parent, "animal"); };
    const Make mechanism = [](QWidget* parent) { return new MechanismDialog(parent, "GLP-1 agonism"); };
    const Make keywords = [](QWidget* parent) {
      return new KeywordDialog(parent, {"semaglutide", "liraglutide"}, std::string("Expanded the class."));
    };
    const QStringList cancelled{"cancelled"};

    QTest::newRow("entity type: Return takes the guess")
        << entity_guess << key(Qt::Key_Return) << QStringList{"chosen peptide"} << true;
    // Without a guess an entry is still selected, so Confirm answers at once with small_molecule.
    QTest::newRow("entity type: no guess, small molecule")
        << entity_none << press("Confirm") << QStringList{"chosen small_molecule"} << true;
    QTest::newRow("entity type: another choice")
        << entity_none << pick("natural_product") << QStringList{"chosen natural_product"} << true;
    QTest::newRow("entity type: Escape") << entity_guess << key(Qt::Key_Escape) << cancelled << true;
    QTest::newRow("stage: preselected") << stage_clinical << press("Confirm") << QStringList{"chosen clinical"} << true;
    QTest::newRow("stage: off the vocabulary")
        << stage_unknown << key(Qt::Key_Return) << QStringList{"chosen preclinical"} << true;
    QTest::newRow("stage: Cancel") << stage_clinical << press("Cancel") << cancelled << true;
    QTest::newRow("species: Return") << species << key(Qt::Key_Return) << QStringList{"chosen animal"} << true;
    // Closing a visible QDialog goes through reject(), which is why the window's close button
    // counts as a cancel.
    QTest::newRow("species: window closed")
        << species << Act([](QDialog& dialog) { dialog.close(); }) << cancelled << true;
    // The brackets in the record make stray blanks visible: the two leading and one trailing blank
    // must be gone.
    QTest::newRow("mechanism: typed, trimmed")
        << mechanism << then(type("  GIP agonism ", "entry"), key(Qt::Key_Return))
        << QStringList{"answered [GIP agonism]"} << true;
    QTest::newRow("mechanism: the guess confirmed")
        << mechanism << press("Confirm") << QStringList{"answered [GLP-1 agonism]"} << true;
    // Skip is an answer and not a cancel: the flow goes on without a mechanism, whereas Cancel
    // ends it.
    QTest::newRow("mechanism: Skip is empty") << mechanism << press("Skip") << QStringList{"answered []"} << true;
    QTest::newRow("mechanism: Cancel") << mechanism << press("Cancel") << cancelled << true;
    QTest::newRow("keywords: Yes") << keywords << key(Qt::Key_Return) << QStringList{"keywords"} << true;
    QTest::newRow("keywords: plus a line")
        << keywords << then(press("Yes, plus this…"), then(type("Also apnea.", "answer_entry"), key(Qt::Key_Return)))
        << QStringList{"keywords +[Also apnea.]"} << true;
    // Return alone starts a new line in a QPlainTextEdit, so the editor is submitted with
    // Ctrl+Return. Of the typed lines the empty one is dropped and "  Ozempic " is trimmed,
    // leaving two terms.
    QTest::newRow("keywords: revised, Ctrl+Return")
        << keywords
        << then(press("No, let me revise"), then(type("semaglutide\n\n  Ozempic \n", "search_terms_edit"),
                                                 key(Qt::Key_Return, Qt::ControlModifier)))
        << QStringList{"keywords terms=semaglutide;Ozempic"} << true;
    // Blanks make no term, so submitting sends nothing at all and the dialog stays for another
    // try.
    QTest::newRow("keywords: revised to nothing stays open")
        << keywords
        << then(press("No, let me revise"), then(type("   ", "search_terms_edit"),
                                                 [](QDialog& dialog) {
                                                   QTest::mouseClick(dialog.findChild<QWidget*>("submit_search_terms"),
                                                                     Qt::LeftButton);
                                                 }))
        << QStringList{} << false;
    QTest::newRow("keywords: Escape while revising")
        << keywords << then(press("No, let me revise"), key(Qt::Key_Escape)) << cancelled << true;
  }
  void each_dialog_says_what_was_chosen_once() {
    QFETCH(Make, make);
    QFETCH(Act, act);
    QFETCH(QStringList, said);
    QFETCH(bool, closed);
    QWidget window;
    window.resize(800, 600);
    window.show();
    // The window owns the dialog, but the dialog also deletes itself. QPointer turns null when
    // that happens, which is what the check at the end relies on.
    QPointer<IntakeDialog> dialog = make(&window);
    QStringList heard;
    // Connected before ask(), so that no signal can be missed.
    listen(dialog, &heard);
    dialog->ask();
    // These checks can run only because ask() returns while the dialog is still open; the act has
    // to follow it in the same function.
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->isModal());
    act(*dialog);
    QCOMPARE(heard, said);
    if (closed) {
      // The deletion may wait for a later turn of the event loop, so this check keeps processing
      // events until the pointer is null.
      QTRY_VERIFY(!dialog);  // deleted once closed
    } else {
      QVERIFY(dialog->isVisible());
      // Tidies up after the comparison; the "cancelled" it adds to the list is no longer looked
      // at.
      dialog->reject();
    }
  }

  void the_revise_editor_disables_the_answers_it_replaces() {
    QWidget window;
    window.show();
    auto* dialog = new KeywordDialog(&window, {"a", "b"}, std::nullopt);
    dialog->ask();
    QTest::mouseClick(pill(*dialog, "No, let me revise"), Qt::LeftButton);
    for (const QString text : {"No, let me revise", "Yes, plus this…", "Yes"})
      QVERIFY2(!pill(*dialog, text)->isEnabled(), qPrintable(text));
    // isHidden() asks whether the label itself was hidden, which !isVisible() would not tell apart
    // from a hidden parent.
    for (QLabel* line : dialog->findChildren<QLabel*>("keyword")) QVERIFY(line->isHidden());
    auto* submit = dialog->findChild<QWidget*>("submit_search_terms");
    QVERIFY(submit->isEnabled());
    // Bounded: the editor keeps its height however many terms it holds.
    auto* edit = dialog->findChild<QPlainTextEdit*>("search_terms_edit");
    // Taken before the editor is filled: 200 lines would show any growth with the content.
    const int height = edit->height();
    edit->setPlainText(QString("term\n").repeated(200));
    QCOMPARE(edit->height(), height);
    dialog->reject();
  }

  void the_highlights_fit_the_narrowest_right_column() {
    // Anything wider than the scrolled view (a long bold heading that does not wrap, a chart that
    // keeps room right of its bars for "not known", which is drawn without a bar) cuts off the
    // content's right edge, where the chart's figures are.
    const torvane::Json summary = torvane::Json::parse(R"J({"molecule": "GLP-1 receptor agonist",
      "entity_type": "Peptide", "species": "Human", "stage": "Clinical",
      "counts": {"approvals_found": 2, "faers_total_reports": 41237, "orphan_designations_found": 1,
                 "special_modality_flags_raised": 0, "related_trials_found": null},
      "verdicts": [{"dimension": "Regulatory pathway", "verdict": "Favourable"},
                   {"dimension": "Safety signal", "verdict": "Challenging"},
                   {"dimension": "Exclusivity runway", "verdict": "Not assessed"}],
      "failed_sources": [{"source": "ClinicalTrials.gov", "reason": "timed out"}],
      "oversight_status": [{"body": "IRB (institutional review board)", "status": "Typically required now"}],
      "synthesis_available": true, "synthesis_text": "A long synthesis. It goes on for a while so that the card scrolls."})J");
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card = new HighlightsCard(&column);
    layout->addWidget(card);
    column.resize(290, 420);  // the right column's least width, on a low screen: the card scrolls
    column.show();
    card->show_summary(summary, QString("could not connect"));
    QVERIFY(QTest::qWaitForWindowExposed(&column));
    auto* scroller = card->findChild<QScrollArea*>("card_scroller");
    QWidget* content = scroller->widget();
    // The lookup is repeated until it succeeds, and the null test comes first, so a chart that
    // turns up only after show_summary() returns is handled.
    QTRY_VERIFY(content->findChild<BarChart*>("chart") && content->findChild<BarChart*>("chart")->isVisible());
    // Lets pending layout work finish, so the widths read below are final.
    QTest::qWait(50);
    const int view = scroller->viewport()->width();
    QVERIFY2(content->width() <= view, qPrintable(QString("%1 > %2").arg(content->width()).arg(view)));
    auto* chart = content->findChild<BarChart*>("chart");
    QVERIFY(chart->width() >= chart->minimumWidth());  // every figure drawn whole
    // right() is the last pixel column, x + width - 1, so it must be strictly less than the view's
    // width: a view 270 wide allows 269 at most.
    QVERIFY(chart->geometry().right() < view);
    auto* heading = content->findChild<QLabel*>("verdicts_heading");
    QVERIFY(heading->geometry().right() < view);
  }
};

// Supplies main() with the application object the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(DialogsTest)
#include "dialogs_qtest.moc"
