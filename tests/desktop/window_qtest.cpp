// The window's layout and its drawn components: column widths, sideways scrolling, the wheel
// rules, the round button's modes, tooltips, pill and subtle buttons, the chart and the box.
#include "window_test_support.h"

#include <optional>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "core/disclosure.h"
#include "desktop/bar_chart.h"
#include "desktop/buttons.h"
#include "desktop/drawing_geometry.h"
#include "desktop/round_icon_button.h"
#include "desktop/rounded_box.h"
#include "desktop/theme.h"
#include "desktop/tool_tip.h"

using namespace mirevo;
using namespace mirevo::testing;

namespace {

// Sends one wheel event to the middle of the widget. A delta of 120 is one notch, and a negative
// one scrolls down. The pixel delta is left null, so just the angle counts. sendEvent returns
// after the event has been handled, which lets callers read the scroll bars at once.
void send_wheel(QWidget* widget, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
  QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}

// Gives null when no ancestor is named "card". The callers use the result unchecked, so the object
// names of the cards and their inner frames have to stay in step with these tests.
QWidget* column_of(QWidget* inner) {
  // Card inner frame -> (its scroller) -> card -> column.
  QWidget* widget = inner;
  while (widget && widget->objectName() != "card") widget = widget->parentWidget();
  return widget ? widget->parentWidget() : nullptr;
}

}  // namespace

// Qt Test runs each private slot as a test of its own, apart from init, cleanup and the slot
// ending in _data, which supplies rows. Tests share no window: those that need the whole
// application build their own FakeAgentWindow, and the others place a single component in a bare
// QWidget.
class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before every test function, and again for each data row, so boxes recorded by one test
  // cannot be counted in the next.
  void init() { boxes_ = std::make_unique<ScriptedBoxesScope>(); }
  void cleanup() { boxes_.reset(); }

  void the_window_opens_as_laid_out() {
    FakeAgentWindow app;
    MirevoApp& w = *app.window;
    QCOMPARE(w.windowTitle(), QString("Torvane"));
    QCOMPARE(w.minimumSize(), QSize(1016, 560));  // the three columns' least widths: nothing is cut off
    QCOMPARE(app.status(), QString("Ready."));
    QCOMPARE(app.find<QLabel>("status_label")->textFormat(), Qt::PlainText);
    QCOMPARE(w.report_type(), QString("pre_screen"));
    // The option's name is passed as the failure message, since the line alone would not tell
    // which of the three check boxes was ticked.
    for (const char* option : {"no_ollama", "no_trials", "generate_plan"})
      QVERIFY2(!app.find<QCheckBox>(option)->isChecked(), option);
    QVERIFY(app.find<QPlainTextEdit>("log_widget")->isReadOnly());
    QCOMPARE(app.button_mode(), RoundIconButton::Mode::idle);
    // The order of the buttons is checked along with their keys, because both lists are filled in
    // the order the group returns them.
    const QList<QAbstractButton*> hub = app.find<QButtonGroup>("report_hub")->buttons();
    QStringList keys, texts;
    for (QAbstractButton* b : hub) {
      keys << b->property("key").toString();
      texts << b->text();
    }
    QCOMPARE(keys, (QStringList{"pre_screen", "asset_valuation_fto", "competitive_intel", "derisking"}));
    // The "&" in the radio labels is shown, not taken as a keyboard shortcut mark.
    QCOMPARE(texts, (QStringList{"Academic/TTO Asset\nPre-Screen", "Asset Valuation && FTO\nReport",
                                 "Competitive Intelligence &&\nPipeline Disruption Dashboard",
                                 "De-Risking && IND-Enabling\nDue Diligence Report"}));
  }

  void columns_keep_their_minimum_widths_and_the_least_size_cuts_nothing_off() {
    FakeAgentWindow app;
    MirevoApp& w = *app.window;
    // 860 by 520 lies below the minimum of 1016 by 560, so the window stays at the minimum. The
    // three columns need 250 + 400 + 290 = 940 of that width, which leaves 76 pixels for
    // everything between and around them.
    w.resize(860, 520);  // held at the least size
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget* left = column_of(app.find("intake_inner"));
    QWidget* right = column_of(app.find("highlights_inner"));
    QWidget* centre = column_of(app.find("news_inner"));
    auto* page = app.find<QScrollArea>("page");
    // The layout settles through the event loop, so the first check of a new size retries, and
    // plain checks may follow it.
    QTRY_VERIFY(left->width() >= 250);
    QVERIFY(right->width() >= 290);
    QVERIFY(centre->width() >= 400);
    QTRY_VERIFY(page->widget()->width() <= page->viewport()->width());
    // Maps the right column's last pixel into the viewport: the widths alone would not show that
    // the column had been pushed past the visible edge.
    QVERIFY(right->mapTo(page->viewport(), QPoint(right->width() - 1, 0)).x() < page->viewport()->width());

    w.resize(1600, 1000);
    QTRY_COMPARE(page->widget()->width(), page->viewport()->width());  // fills a wide window
    QVERIFY(centre->width() > 400);
    QVERIFY(left->width() < 300);  // the side columns keep their widths; the centre takes the rest
    QCOMPARE(right->width(), 290);
  }

  void the_wheel_scrolls_the_log_to_its_end_then_the_page() {
    FakeAgentWindow app;
    MirevoApp& w = *app.window;
    // Also below the least size, so the window is as low as it can be and the page has something
    // to scroll. The 200 lines do the same for the log.
    w.resize(900, 540);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QString many;
    for (int i = 0; i < 200; ++i) many += QString("line %1\n").arg(i);
    w._append_log(many);
    auto* log = app.find<QPlainTextEdit>("log_widget");
    auto* page = app.find<QScrollArea>("page");
    QWidget* status = app.find("status_label");
    QScrollBar* log_bar = log->verticalScrollBar();
    QScrollBar* page_bar = page->verticalScrollBar();
    QTRY_VERIFY(page_bar->maximum() > 0);
    // One step short of the end, so that the next notch still belongs to the log and brings it
    // exactly to its end. The notch after that finds nothing left to scroll and goes to the page.
    log_bar->setValue(log_bar->maximum() - 1);
    page_bar->setValue(0);

    send_wheel(log->viewport(), -120);  // down: the log moves (to its end), the page does not
    QCOMPARE(log_bar->value(), log_bar->maximum());
    QCOMPARE(page_bar->value(), 0);
    send_wheel(log->viewport(), -120);  // at its end: now the page
    QVERIFY(page_bar->value() > 0);
    const int page_after = page_bar->value();
    send_wheel(log->viewport(), 120);  // up: the log again, not the page
    QVERIFY(log_bar->value() < log_bar->maximum());
    QCOMPARE(page_bar->value(), page_after);
    // Scrolled up to read, the log stays put as lines arrive; at its end it follows them.
    const int reading = log_bar->value();
    w._append_log("one more line\n");
    QCOMPARE(log_bar->value(), reading);
    log_bar->setValue(log_bar->maximum());
    w._append_log("and another\n");
    QCOMPARE(log_bar->value(), log_bar->maximum());

    // Over other widgets the page scrolls; a fine delta builds up to a notch.
    page_bar->setValue(0);
    // Half a notch moves nothing yet. The second -60 completes -120 and the page scrolls once;
    // that distance is kept as one_notch for the last check of this test.
    send_wheel(status, -60);
    QCOMPARE(page_bar->value(), 0);
    send_wheel(status, -60);
    QVERIFY(page_bar->value() > 0);
    const int one_notch = page_bar->value();
    send_wheel(status, 120);
    QCOMPARE(page_bar->value(), 0);

    // Shift turns it sideways; a widget added after start-up is covered too.
    QWidget* news = app.find("news_inner");
    auto* later = new QLabel("added later", news);
    page->widget()->setMinimumWidth(3000);  // wider than the window: the page scrolls sideways
    news->layout()->addWidget(later);
    later->show();
    QScrollBar* side_bar = page->horizontalScrollBar();
    QTRY_VERIFY(side_bar->maximum() > 0);
    side_bar->setValue(0);
    // With Shift the same downward notch moves the horizontal bar. The page's vertical bar is
    // still at 0 from the upward notch before, so the plain notch that follows must land exactly
    // on one_notch.
    send_wheel(later, -120, Qt::ShiftModifier);
    QVERIFY(side_bar->value() > 0);
    send_wheel(later, -120);
    QCOMPARE(page_bar->value(), one_notch);
  }

  // Qt Test pairs this slot with round_button_modes by its name and runs that test once per row.
  // The column names and types must match the QFETCH lines there.
  void round_button_modes_data() {
    QTest::addColumn<RoundIconButton::Mode>("mode");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QString>("glyph");
    QTest::newRow("idle") << RoundIconButton::Mode::idle << QColor("#1155CC") << QString("↑");
    QTest::newRow("busy") << RoundIconButton::Mode::busy << QColor("#B8860B") << QString("…");
    QTest::newRow("running") << RoundIconButton::Mode::running << QColor("#B00020") << QString("■");
    QTest::newRow("report_ready") << RoundIconButton::Mode::report_ready << QColor("#0A7D28") << QString("●");
  }
  void round_button_modes() {
    QFETCH(RoundIconButton::Mode, mode);
    QFETCH(QColor, fill);
    QFETCH(QString, glyph);
    QWidget parent;
    // Empty means that the callback has not run, which no Mode value could express. Comparing an
    // empty optional with a mode gives false, so a missed click fails the check.
    std::optional<RoundIconButton::Mode> clicked_in;
    RoundIconButton button(&parent, CARD_BG, 32, [&](RoundIconButton::Mode m) { clicked_in = m; });
    QCOMPARE(button.mode(), RoundIconButton::Mode::idle);
    button.set_mode(mode);
    QCOMPARE(button.mode(), mode);
    QCOMPARE(RoundIconButton::fill_for(mode), fill);
    QCOMPARE(RoundIconButton::glyph_for(mode), glyph);
    // grab() paints the button into an image without showing it. In a circle 32 pixels wide, (16,
    // 5) lies 11 pixels above the centre and so inside, while the corner (0, 0) is outside and
    // shows the card's colour.
    const QImage drawn = button.grab().toImage();
    QCOMPARE(drawn.pixelColor(16, 5), fill);  // inside the circle, above the glyph
    QCOMPARE(drawn.pixelColor(0, 0), CARD_BG);
    QTest::mouseClick(&button, Qt::LeftButton);
    QVERIFY(clicked_in == mode);
    // A button for the keyboard and assistive technology as well.
    QCOMPARE(button.focusPolicy(), Qt::StrongFocus);
    QVERIFY(!button.accessibleName().isEmpty());
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
      // Cleared before each key, or the value left by the mouse click would satisfy the check. The
      // check retries because the callback need not have run by the time keyClick returns.
      clicked_in.reset();
      QTest::keyClick(&button, key);
      QTRY_VERIFY(clicked_in == mode);
    }
  }

  void the_action_button_names_and_explains_each_mode() {
    FakeAgentWindow app;
    auto* button = app.find<RoundIconButton>("action_button");
    // The tip is found as a child of the button, so it must keep the button as its parent.
    auto* tip = button->findChild<ToolTip*>();
    QVERIFY(tip);
    struct Case {
      RoundIconButton::Mode mode;
      QString name, tip;
    };
    for (const Case& c :
         {Case{RoundIconButton::Mode::idle, "Submit your description",
               "Submit your description.\n(Or just press Enter in the box above.)\nA few quick "
               "questions come next."},
          Case{RoundIconButton::Mode::busy, "Cancel the analysis", "Cancel the analysis of your description."},
          Case{RoundIconButton::Mode::running, "Stop the run", "Stop the run.\nNo report will be saved for this run."},
          Case{RoundIconButton::Mode::report_ready, "Open the report", "Open the report that was just generated."}}) {
      // The mode is set before the tip opens, and the tip is hidden after each case, so every
      // popup is opened afresh with the text of its own mode.
      button->set_mode(c.mode);
      QCOMPARE(button->accessibleName(), c.name);
      tip->show_now();  // as when the pointer has rested on the button
      QVERIFY(tip->popup());
      QCOMPARE(tip->popup()->text(), c.tip);
      tip->hide();
    }
  }

  void the_window_says_what_leaves_the_machine_and_no_text_is_tiny() {
    FakeAgentWindow app;
    MirevoApp& w = *app.window;
    auto* sharing = w.findChild<QLabel*>("data_sharing");
    QVERIFY(sharing);
    // One line under the title; its link shows the whole text.
    QVERIFY(sharing->text().contains("What leaves this machine"));
    ScriptedBoxesScope boxes;
    // Emitting the signal stands in for a click on the link. The box it opens is recorded in
    // scripted_boxes() instead of waiting for a person, and exactly one is expected.
    emit sharing->linkActivated("#sharing");
    QCOMPARE(scripted_boxes().shown.size(), std::size_t(1));
    QCOMPARE(scripted_boxes().shown.back().title, QString("What leaves this machine"));
    QCOMPARE(scripted_boxes().shown.back().text, QString::fromUtf8(torvane::DATA_SHARING_TEXT));
    for (QLabel* label : w.findChildren<QLabel*>()) QVERIFY(!label->text().contains("no cloud calls"));
    // pointSize() is -1 for a font set in pixels, so with a positive MIN_POINTS such a font fails
    // here too, whatever its real size.
    for (QWidget* widget : w.findChildren<QWidget*>())
      QVERIFY2(widget->font().pointSize() >= MIN_POINTS, qPrintable(widget->objectName()));
  }

  void tooltip_shows_after_its_delay_and_closes_on_leave() {
    QWidget host;
    host.resize(200, 100);
    auto* target = new QLabel("target", &host);
    target->setGeometry(10, 10, 80, 20);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QString text = "Stop the run.\nNo report will be saved for this run.";
    // The tip gets a function, not a string, and the lambda reads text by reference. Changing text
    // later in this test therefore changes what the next opening shows. The delay is 100
    // milliseconds.
    ToolTip tip(target, std::function<QString()>([&] { return text; }), 100);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(target, &enter);
    QVERIFY(!tip.popup());
    QTRY_VERIFY(tip.popup());
    QCOMPARE(tip.popup()->text(), text);
    QCOMPARE(tip.popup()->textFormat(), Qt::PlainText);
    // The popup's top left corner sits 6 pixels below the target's bottom left one, in screen
    // coordinates. This holds while there is room on the screen; the last part of the test covers
    // the other case.
    QCOMPARE(tip.popup()->pos(), target->mapToGlobal(QPoint(0, target->height() + 6)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(target, &leave);
    QVERIFY(!tip.popup());

    text.clear();  // an empty text never opens
    QApplication::sendEvent(target, &enter);
    // Waits well past the delay of 100 milliseconds; checked sooner, a missing popup would prove
    // nothing.
    QTest::qWait(250);
    QVERIFY(!tip.popup());

    // At the screen's bottom right corner the tip is moved onto the screen, not cut.
    const QRect room = host.screen()->availableGeometry();
    // The target sits 10 pixels in and ends 30 down in the host, so, window frame aside, about 90
    // pixels remain to its right and about 24 below the tip's usual place. The long text fits
    // neither, and the tip has to move.
    host.move(room.right() - 100, room.bottom() - 60);
    text = "Adds two extra files alongside the main report: a Product Development Plan and a draft Investor Deck.";
    QApplication::sendEvent(target, &enter);
    QTRY_VERIFY(tip.popup());
    QVERIFY2(room.contains(tip.popup()->geometry()), qPrintable(QString("%1,%2 %3x%4")
                                                                    .arg(tip.popup()->x())
                                                                    .arg(tip.popup()->y())
                                                                    .arg(tip.popup()->width())
                                                                    .arg(tip.popup()->height())));
    QVERIFY(tip.popup()->height() < 8 * tip.popup()->fontMetrics().lineSpacing());  // wrapped, not a word a line
    QApplication::sendEvent(target, &leave);
  }

  void pill_buttons_hover_and_click_unless_disabled() {
    QWidget host;
    int clicks = 0;
    // The last argument makes the button primary, which gives it the accent colour; left out, as
    // for Cancel, the button is grey.
    PillButton* primary = make_pill_button(
        &host, "Confirm", [&] { ++clicks; }, true);
    PillButton* secondary = make_pill_button(&host, "Cancel", [&] { ++clicks; });
    QCOMPARE(primary->current_background(), ACCENT);
    QCOMPARE(secondary->current_background(), QColor("#E4E7EC"));
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(primary, &enter);
    QCOMPARE(primary->current_background(), QColor("#0D3E99"));
    QApplication::sendEvent(primary, &leave);
    QCOMPARE(primary->current_background(), ACCENT);
    QApplication::sendEvent(secondary, &enter);
    QCOMPARE(secondary->current_background(), QColor("#D3D7DF"));
    QApplication::sendEvent(secondary, &leave);
    QTest::mouseClick(primary, Qt::LeftButton);
    QCOMPARE(clicks, 1);
    QCOMPARE(primary->focusPolicy(), Qt::StrongFocus);
    // Return on one button and Space on the other add two to the one mouse click, which makes 3.
    QTest::keyClick(primary, Qt::Key_Return);
    QTest::keyClick(secondary, Qt::Key_Space);
    QCOMPARE(clicks, 3);
    // A known start for the disabled part: the count must still be 1 at the end.
    clicks = 1;

    primary->setEnabled(false);
    // The pointer enters a disabled button here, and its colour must stay the disabled grey
    // instead of turning to the hover shade.
    QApplication::sendEvent(primary, &enter);
    QCOMPARE(primary->current_background(), QColor(0xEE, 0xF0, 0xF3));  // grey: it looks as it acts
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(primary, &press);
    QCOMPARE(clicks, 1);
  }

  // The command has to run for the keyboard as well as the mouse, so the count goes from 1 to 2
  // with the Space key.
  void subtle_button_runs_its_command() {
    QWidget host;
    int clicks = 0;
    QPushButton* button = make_subtle_button(
        &host, "✕ Clear", [&] { ++clicks; }, WINDOW_BG, TEXT_MUTED);
    QCOMPARE(button->focusPolicy(), Qt::StrongFocus);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks, 1);
    QTest::keyClick(button, Qt::Key_Space);
    QCOMPARE(clicks, 2);
  }

  // A row is 22 pixels high, so three counts give 66, and an empty chart keeps the height of one
  // row. Drawn in proportion, a count of 1 beside 100 could fill at most 3 of the 300 pixels, yet
  // the pixel 5 in is filled: small counts get a longer bar than their share.
  void bar_chart_is_one_row_per_count() {
    QWidget host;
    BarChart chart(&host, CARD_BG);
    QCOMPARE(chart.height(), 22);
    chart.set_data({{"Approvals", 1}, {"FAERS reports", 100}, {"Orphan designations", 0}});
    QCOMPARE(chart.height(), 66);
    chart.resize(300, chart.height());
    const QImage drawn = chart.grab().toImage();
    const int middle_of_second_row = 22 + 11;
    QCOMPARE(drawn.pixelColor(BAR_LABEL_WIDTH + 50, middle_of_second_row), ACCENT);  // 100 px bar
    QCOMPARE(drawn.pixelColor(BAR_LABEL_WIDTH + 50, 11), CARD_BG);                   // 10 px bar
    QCOMPARE(drawn.pixelColor(BAR_LABEL_WIDTH + 5, 11), ACCENT);
    chart.set_data({});
    QCOMPARE(chart.height(), 22);
  }

  void rounded_box_grows_with_its_content_and_skips_tiny_borders() {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* box = new RoundedBox(&host, CARD_BG, COMPOSE_BORDER);
    layout->addWidget(box);
    layout->addStretch(1);
    auto* inner_layout = new QVBoxLayout(box->inner());
    auto* content = new QWidget;
    content->setFixedHeight(40);
    inner_layout->addWidget(content);
    host.resize(300, 400);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QTRY_COMPARE(box->height(), box->inner()->height());
    const int before = box->height();
    content->setFixedHeight(140);
    // The content grows from 40 to 140, and the box must take on the whole difference of 100. It
    // retries because the new height passes up through the layouts in the event loop.
    QTRY_COMPARE(box->height(), before + 100);
    QCOMPARE(box->inner()->width(), box->width());
    const QImage drawn = box->grab().toImage();
    const QColor edge = drawn.pixelColor(box->width() / 2, 1);  // the top edge is straight and green
    // Asks for a clear lead of green over red and blue, not one exact colour, so that smoothing
    // along the edge does not fail the test.
    QVERIFY2(edge.green() > edge.red() + 40 && edge.green() > edge.blue() + 20, qPrintable(edge.name()));

    RoundedBox tiny(nullptr, CARD_BG, COMPOSE_BORDER);
    tiny.setFixedSize(7, 30);
    // Starts out fully transparent, so anything the box painted at the checked point would show as
    // an alpha above 0. Including the window background in the render would fill that pixel and
    // hide the answer.
    QImage blank(7, 30, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    tiny.render(&blank, QPoint(), QRegion(), QWidget::DrawChildren);  // no window background
    QCOMPARE(blank.pixelColor(3, 1).alpha(), 0);
  }

  // Tags and entities must come back from the log character for character. The labels are checked
  // through their format, since Qt's automatic setting would take such text for rich text.
  void outside_text_is_never_markup() {
    FakeAgentWindow app;
    app.window->_append_log("<b>bold?</b> &amp;\n");
    QCOMPARE(app.log(), QString("<b>bold?</b> &amp;\n"));
    app.window->_set_status("<i>x</i>", STATUS_FAIL);
    QCOMPARE(app.find<QLabel>("status_label")->textFormat(), Qt::PlainText);
    // Created without a parent, so nothing else would free it; the test deletes it itself.
    QLabel* label = make_label(nullptr, "<a href='x'>link</a>", ui_font(12), TEXT_MUTED, 100);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    delete label;
  }

 private:
  // Held by pointer because the scope has to open in init() and close in cleanup(), which no local
  // variable could span.
  std::unique_ptr<ScriptedBoxesScope> boxes_;
};

// Supplies main() with the QApplication that the widgets need. The moc output is included after it
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(WindowTest)
#include "window_qtest.moc"
