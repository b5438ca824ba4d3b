/*
 * Builds the desktop window and links its widgets to the agent runner that does the work. The
 * constructor lays out the page, connects the runner's signals (output lines, summary, news,
 * preview result, end of run) to handlers, and sets the tab order. User actions go the other way,
 * from buttons and cards through lambdas to the window's methods. What the last run left is kept
 * as optional paths, which the result bar's view is rebuilt from. The layout has to exist before
 * anything else is set up, and the destructor closes the runner before the widgets go.
 */
#include "desktop/mirevo_app.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayoutItem>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include "core/disclosure.h"
#include "core/runtime_paths.h"
#include "desktop/buttons.h"
#include "desktop/message_box.h"
#include "desktop/page_wheel.h"
#include "desktop/round_icon_button.h"
#include "desktop/rounded_box.h"
#include "desktop/theme.h"
#include "desktop/tool_tip.h"

namespace mirevo {

namespace {

// The window's minimum width is built from these three: 250 + 400 + 290, plus 20 for gaps, 20 for
// margins and 36 for scroll bars, gives 1016 pixels. The columns' own minimum widths use the same
// constants, so a change here keeps both in step.
const int LEFT_COLUMN_MIN = 250;
const int CENTRE_COLUMN_MIN = 400;
const int RIGHT_COLUMN_MIN = 290;
// Plain text, not HTML: it is escaped when it is put into the rich-text label in the header.
const QString SHARING_LINE =
    QStringLiteral("The AI runs on this machine; searches built from your asset go to public data services.");

// The palette colour alone would not show on a child widget, which leaves its background to its
// parent unless auto-fill is on. Working on a copy of the widget's palette keeps its other colour
// roles.
void set_background(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// Spacing is zero so that each gap in a column is an explicit addSpacing call by the caller.
// Passing the widget to the layout's constructor installs the layout, so the widget must not have
// one already.
QVBoxLayout* padded_column(QWidget* widget, int horizontal, int vertical) {
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(horizontal, vertical, horizontal, vertical);
  layout->setSpacing(0);
  return layout;
}

/// Return (or Enter) on a focused button presses it, as Space does: Qt's own buttons act on Return
/// only in dialogs.
class ReturnPresses : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Returning true swallows the key press, so the button does not handle it as well; false passes
  // it on untouched.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Enter on the number pad arrives with KeypadModifier set, so that bit is masked out before
    // the test. Return with Ctrl, Shift or Alt is left alone.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
      return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || !button->isEnabled()) return false;
    // click() goes through the button's normal signals, so the handlers connected to clicked run
    // just as they do for the mouse.
    button->click();
    return true;
  }
};

}  // namespace

// Both functions capture the folder by value, because they are called long after this function has
// returned. Whether the agent exists is looked up at each call, so the answer can change while the
// window is open.
AgentLocation real_agent_location() {
  const QString folder = QString::fromStdString(torvane::executable_folder());
  const std::string program_folder = folder.toStdString();
  return AgentLocation{folder, [program_folder] { return torvane::agent_invocation(program_folder); },
                       [program_folder] { return torvane::agent_exists(program_folder); }};
}

// The runner is made from agent_.output_dir, so agent_ must stay declared before runner_ in the
// class: members are initialised in declaration order, whatever the order written here. The
// make_runner parameter lets a caller supply a different runner.
MirevoApp::MirevoApp(AgentLocation agent, const AgentRunnerFactory& make_runner, QWidget* parent)
    : QWidget(parent), agent_(std::move(agent)), runner_(make_runner(agent_.output_dir)) {
  setWindowTitle("Torvane");
  // The three columns' least widths, their gaps and margins and two scroll bars (the page's and
  // the left column's): nothing is cut off.
  setMinimumSize(LEFT_COLUMN_MIN + CENTRE_COLUMN_MIN + RIGHT_COLUMN_MIN + 2 * 10 + 2 * 10 + 2 * 18, 560);
  set_background(this, WINDOW_BG);
  // Comes first because it creates the widgets that the connections, the tab chain and the focus
  // call below dereference.
  _build_layout();
  _init_panels();
  _load_header_logo();

  connect(runner_.get(), &AgentRunner::line, this, &MirevoApp::_on_line);
  connect(runner_.get(), &AgentRunner::summary, this, &MirevoApp::_on_summary);
  // Both ways a run can end lead to one handler. A failure has no exit status of its own to
  // report, so it passes -1 together with the reason.
  connect(runner_.get(), &AgentRunner::finished, this, [this](int status) { _on_run_finished(status); });
  connect(runner_.get(), &AgentRunner::failed, this, [this](const QString& text) { _on_run_finished(-1, text); });
  connect(runner_.get(), &AgentRunner::news, this, &MirevoApp::_on_news);
  // An outcome that arrives when no intake is under way is dropped; otherwise the intake turns it
  // into the next step and _advance_intake carries that out.
  connect(runner_.get(), &AgentRunner::preview_finished, this, [this](const PreviewOutcome& outcome) {
    if (intake_) _advance_intake(intake_->preview_done(outcome));
  });
  // Fires once per start, so the ticking goes on only as long as something starts the timer again.
  tick_timer_.setSingleShot(true);
  connect(&tick_timer_, &QTimer::timeout, this, &MirevoApp::_tick_timer);

  // Tab from the description goes to its buttons, then to what the last run left, then on to the
  // options and the rest of the page in reading order.
  std::vector<QWidget*> chain = {context_text, attach_button, action_button};
  for (QWidget* button : result_bar->tab_chain()) chain.push_back(button);
  chain.push_back(cancel_analysis_button);
  chain.push_back(options_card_->skip_model());
  // setTabOrder links one pair at a time, so the pairs have to be made from front to back: first
  // to second, then second to third. Starting at 1 gives each entry a predecessor.
  for (std::size_t i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);

  auto* return_presses = new ReturnPresses(this);
  // The search is recursive but finds only the buttons that exist now, so it has to stay after
  // _build_layout. A button created later does not get the filter from here.
  for (QAbstractButton* button : findChildren<QAbstractButton*>()) button->installEventFilter(return_presses);

  // Said at once, not after the user has typed and submitted a description.
  if (!agent_.exists())
    _set_status("Can't find torvane in " + agent_.output_dir +
                    " -- no report can be made until it is back beside this program.",
                STATUS_FAIL);
  context_text->setFocus();
}

// The child widgets are destroyed by QWidget's destructor, after this class's own members are
// gone. Whatever could still call back into those members is therefore stopped here first.
MirevoApp::~MirevoApp() {
  // Every child and the news fetch end with the window, whether or not it was closed first.
  runner_->close();
  // The box loses its focus while its parents are torn down; by then there is no window to tell.
  delete context_keys_;
  // Drops every connection from the box to this window, so a signal sent during teardown cannot
  // reach a half-destroyed object.
  context_text->disconnect(this);
}

QString MirevoApp::report_type() const { return report_hub_->report_type(); }

// WindowText is the palette role a label draws plain text with. Text and colour are set together,
// so a red failure message never leaves its colour behind for the next status.
void MirevoApp::_set_status(const QString& text, const QColor& colour) {
  status_label->setText(text);
  QPalette palette = status_label->palette();
  palette.setColor(QPalette::WindowText, colour);
  status_label->setPalette(palette);
}

// insertText adds no line break, so the text must bring its own "\n": "a" followed by "b\n" makes
// the single line "ab".
void MirevoApp::_append_log(const QString& text) {
  if (text.isEmpty()) return;
  QScrollBar* bar = log_widget->verticalScrollBar();
  // Kept at its end as lines arrive, unless the user has scrolled up to read.
  const bool at_end = bar->value() >= bar->maximum();
  // A separate cursor on the document, not the widget's own, so that arriving lines do not move
  // the user's cursor or clear a selection.
  QTextCursor cursor(log_widget->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(text);
  // The insertion may have raised the maximum, which is why at_end is read before it. A bar at 40
  // of 40 may now be at 40 of 42 and is moved to 42; one the user left at 25 stays there.
  if (at_end) bar->setValue(bar->maximum());
}

// appendPlainText starts a new paragraph for each call, so unlike the log this text needs no
// trailing line break.
void MirevoApp::_append_details(const QString& text) { details_widget->appendPlainText(text); }

// Seconds since the epoch with a millisecond fraction, so 1500 ms gives 1.5. It is wall-clock
// time: a difference between two readings shifts if the system clock is set in between.
double MirevoApp::_now() const { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

// Widgets are not created in the order they appear on the page: the status row and result bar sit
// above the columns but are made after them. Every widget gets a parent, directly or through
// setWidget or a layout, and is deleted with it.
void MirevoApp::_build_layout() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  page = new QScrollArea(this);
  page->setObjectName("page");
  page->setFrameShape(QFrame::NoFrame);
  // The content follows the viewport's size, and the scroll bars appear only once the window is
  // smaller than the content's minimum.
  page->setWidgetResizable(true);
  page->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  page->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  outer->addWidget(page);
  // Has no parent yet; setWidget below hands it to the scroll area, which then owns it.
  auto* content = new QWidget;
  content->setObjectName("page_content");
  set_background(content, WINDOW_BG);
  page->setWidget(content);
  set_background(page->viewport(), WINDOW_BG);
  wheel_ = new PageWheel(page);

  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Header.
  auto* header = new QHBoxLayout;
  header->setContentsMargins(10, 12, 10, 4);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(make_label(content, "Torvane", ui_font(22, true), ACCENT));
  titles->addWidget(make_label(content, SUBTITLE_TEXT, ui_font(13), TEXT_MUTED, 900));
  // One line here; the whole text is one click away, so the cards below keep their room.
  QLabel* sharing = make_label(content, QString(), ui_font(11), TEXT_MUTED, 900);
  sharing->setObjectName("data_sharing");
  sharing->setTextFormat(Qt::RichText);
  // The two-argument form of arg fills both places in one pass, so a "%2" inside the first text
  // would not be replaced. The "#sharing" target is only a marker: the label does not open links
  // itself but emits linkActivated, which shows the full text.
  sharing->setText(QString("%1 <a href=\"#sharing\" style=\"color: %2;\">What leaves this machine</a>")
                       .arg(SHARING_LINE.toHtmlEscaped(), css(ACCENT)));
  // Makes the link reachable with the keyboard as well as the mouse.
  sharing->setTextInteractionFlags(Qt::TextBrowserInteraction);
  connect(sharing, &QLabel::linkActivated, this,
          [this] { show_info(this, "What leaves this machine", QString::fromUtf8(torvane::DATA_SHARING_TEXT)); });
  titles->addWidget(sharing);
  header->addLayout(titles);
  header->addStretch(1);
  logo_label = new QLabel(content);
  logo_label->setObjectName("logo");
  logo_label->hide();
  header->addWidget(logo_label, 0, Qt::AlignRight | Qt::AlignTop);
  column->addLayout(header);

  // The status line and what the last run left come first, so they are in view on a laptop screen.
  auto* top_status = new QVBoxLayout;
  top_status->setContentsMargins(10, 2, 10, 4);
  top_status->setSpacing(0);
  // Added while still empty to hold its place above the columns; it is filled near the end of this
  // method.
  column->addLayout(top_status);

  // Three columns.
  auto* middle = new QHBoxLayout;
  middle->setContentsMargins(10, 4, 10, 6);
  middle->setSpacing(10);
  // The only stretched item in the page's column, so spare height goes to the three columns and
  // not to the header or status line.
  column->addLayout(middle, 1);

  auto* left = new QWidget(content);
  left->setMinimumWidth(LEFT_COLUMN_MIN);
  auto* left_layout = padded_column(left, 0, 0);
  intake_card_ = new ResolvedIntakeCard(left);
  connect(intake_card_, &ResolvedIntakeCard::start_over, this, [this] { on_clear_context(); });
  options_card_ = new OptionsCard(left);
  report_hub_ = new ReportHubCard(left);
  // The element type is spelled out because the three pointers have different types, and a plain
  // braced list could not be deduced.
  for (Card* card : std::initializer_list<Card*>{intake_card_, options_card_, report_hub_}) {
    left_layout->addWidget(card);
    left_layout->addSpacing(10);
  }
  // Takes up the spare height below the cards, so they stay packed at the top.
  left_layout->addStretch(1);
  // The left column scrolls on its own: its cards never make the page taller than the window, so
  // the news, the log and the Highlights keep their room.
  auto* left_scroller = new QScrollArea(content);
  left_scroller->setObjectName("column_scroller");
  left_scroller->setFrameShape(QFrame::NoFrame);
  left_scroller->setWidgetResizable(true);
  left_scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  left_scroller->setWidget(left);
  set_background(left, WINDOW_BG);
  set_background(left_scroller->viewport(), WINDOW_BG);
  // The horizontal bar is off, so anything too wide would be cut. Room for the vertical bar is
  // added to the column: with a bar 16 pixels wide the scroller needs at least 266.
  left_scroller->setMinimumWidth(LEFT_COLUMN_MIN + left_scroller->verticalScrollBar()->sizeHint().width());
  // Ignored makes the row disregard this column's height hint, however tall its cards grow.
  left_scroller->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Ignored);
  middle->addWidget(left_scroller, 0);

  auto* centre = new QWidget(content);
  centre->setMinimumWidth(CENTRE_COLUMN_MIN);
  auto* centre_layout = padded_column(centre, 0, 0);
  auto* describe_row = new QHBoxLayout;
  describe_row->addWidget(make_label(centre, "Describe your asset", ui_font(14, true), NORMAL_TEXT_COLOR));
  describe_row->addStretch(1);
  clear_button = make_subtle_button(
      centre, QStringLiteral("✕ Clear"), [this] { on_clear_context(true); }, WINDOW_BG, TEXT_MUTED);
  clear_button->setObjectName("clear");
  new ToolTip(clear_button,
              QStringLiteral("Clear this box and start over (attachments stay -- remove those with their chip's ×)."));
  describe_row->addWidget(clear_button);
  centre_layout->addLayout(describe_row);
  centre_layout->addSpacing(4);

  compose_box = new RoundedBox(centre, CARD_BG, COMPOSE_BORDER);
  compose_box->setObjectName("compose_box");
  auto* compose = new QVBoxLayout(compose_box->inner());
  compose->setContentsMargins(0, 0, 0, 0);
  compose->setSpacing(0);
  context_text = new QPlainTextEdit(compose_box->inner());
  context_text->setObjectName("context_text");
  context_text->setFrameShape(QFrame::NoFrame);
  context_text->setFont(ui_font(15));
  context_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // A sequence or compound code has no spaces: it wraps anywhere rather than scroll out of sight.
  context_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  context_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  context_text->setTabChangesFocus(true);
  // The padding round the text comes from text_row's margins instead, and the height below counts
  // on there being none here.
  context_text->document()->setDocumentMargin(0);
  // Room for seven lines: with a line spacing of 20 pixels the box is 146 high. It is measured
  // from the widget's font, so the font must be set before this.
  context_text->setFixedHeight(QFontMetrics(context_text->font()).lineSpacing() * 7 + 6);
  context_text->setStyleSheet("QPlainTextEdit#context_text { background: white; border: none; }");
  auto* text_row = new QVBoxLayout;
  text_row->setContentsMargins(14, 10, 14, 4);
  text_row->addWidget(context_text);
  compose->addLayout(text_row);
  attachment_row = new QWidget(compose_box->inner());
  attachment_row->setObjectName("attachment_row");
  auto* chips = new QHBoxLayout(attachment_row);
  chips->setContentsMargins(14, 0, 14, 4);
  chips->setSpacing(6);
  chips->addStretch(1);
  compose->addWidget(attachment_row);
  auto* icons = new QHBoxLayout;
  icons->setContentsMargins(10, 0, 10, 8);
  attach_button = new QPushButton("+", compose_box->inner());
  attach_button->setObjectName("attach");
  attach_button->setFlat(true);
  attach_button->setCursor(Qt::PointingHandCursor);
  // The visible "+" tells a screen reader nothing useful.
  attach_button->setAccessibleName("Attach a file");
  attach_button->setFont(ui_font(20, true));
  attach_button->setStyleSheet(
      QString("QPushButton { border: none; background: transparent; color: %1; padding: 0 6px; }").arg(css(ACCENT)));
  connect(attach_button, &QPushButton::clicked, this, [this] { on_attach_file(); });
  new ToolTip(attach_button, QString("Attach up to %1 files (.txt, .docx, .pdf).\n"
                                     "Each file's text folds into the description above,\n"
                                     "summarized by local AI so the relevant\n"
                                     "parts are used rather than a raw dump.\n"
                                     "Click the × on a chip to remove it.")
                                 .arg(MAX_ATTACHMENTS));
  icons->addWidget(attach_button, 0, Qt::AlignLeft | Qt::AlignVCenter);
  icons->addStretch(1);
  // One button serves several actions: it passes its current mode to the click handler, which
  // decides what to do.
  action_button = new RoundIconButton(compose_box->inner(), CARD_BG, 32,
                                      [this](RoundIconButton::Mode mode) { _on_action_button_click(mode); });
  action_button->setObjectName("action_button");
  // Given as a function rather than a fixed string, so the text can depend on the state of the
  // window.
  new ToolTip(action_button, std::function<QString()>([this] { return _action_button_tooltip_text(); }));
  icons->addWidget(action_button, 0, Qt::AlignRight | Qt::AlignVCenter);
  compose->addLayout(icons);
  centre_layout->addWidget(compose_box);
  centre_layout->addSpacing(6);
  centre_layout->addWidget(make_label(centre, HINT_TEXT, ui_font(12), TEXT_MUTED, 420));
  centre_layout->addSpacing(10);
  news_card_ = new NewsCard(centre);
  connect(news_card_, &NewsCard::headline_clicked, this, [this](const QUrl& url) {
    // The error box returns at once and does not hold up this handler; it carries the address so
    // that the user can still reach the article.
    if (!open_url(url))
      show_error(
          this, "Couldn't open the headline",
          "No web browser could be started on this machine. The headline's address, to copy:\n" + url.toString());
  });
  // Has the same stretch factor as the log card added further down, so the two share the height
  // that the compose box and hint leave over.
  centre_layout->addWidget(news_card_, 1);
  centre_layout->addSpacing(10);
  // Only the centre has a stretch factor, so extra window width goes to it rather than to the side
  // columns.
  middle->addWidget(centre, 1);

  auto* right = new QWidget(content);
  right->setMinimumWidth(RIGHT_COLUMN_MIN);
  auto* right_layout = padded_column(right, 0, 0);
  highlights_card_ = new HighlightsCard(right);
  right_layout->addWidget(highlights_card_, 1);
  right_layout->addSpacing(10);
  middle->addWidget(right, 0);

  auto* status_row = new QHBoxLayout;
  status_row->setSpacing(8);
  status_label = make_label(content, "Ready.", ui_font(13), TEXT_MUTED, 1000);
  status_label->setObjectName("status_label");
  status_row->addWidget(status_label, 1, Qt::AlignLeft | Qt::AlignVCenter);
  busy_indicator = new QProgressBar(content);
  busy_indicator->setObjectName("busy_indicator");
  busy_indicator->setRange(0, 0);  // no figure to show: it only moves
  busy_indicator->setTextVisible(false);
  busy_indicator->setFixedWidth(120);
  busy_indicator->setAccessibleName("Analysing your description");
  busy_indicator->hide();
  status_row->addWidget(busy_indicator, 0, Qt::AlignVCenter);
  cancel_analysis_button = new QPushButton("Cancel", content);
  cancel_analysis_button->setObjectName("cancel_analysis");
  cancel_analysis_button->setToolTip("Stop analysing this description; nothing else changes.");
  connect(cancel_analysis_button, &QPushButton::clicked, this, [this] { runner_->cancel_preview(); });
  cancel_analysis_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  cancel_analysis_button->hide();
  status_row->addWidget(cancel_analysis_button, 0, Qt::AlignVCenter);
  top_status->addLayout(status_row);
  top_status->addSpacing(4);
  result_bar = new ResultBar(content);
  connect(result_bar, &ResultBar::open_report, this, [this] { on_open_report(); });
  connect(result_bar, &ResultBar::show_in_folder, this, [this] { on_show_in_folder(); });
  // The path is read at the click, not when the signal is connected, so the button opens whatever
  // the latest run left. With no path the click does nothing; the deck and workbook handlers work
  // the same way.
  connect(result_bar, &ResultBar::open_plan, this, [this] {
    if (_plan_path) _open_file(*_plan_path, "plan");
  });
  connect(result_bar, &ResultBar::open_deck, this, [this] {
    if (_deck_path) _open_file(*_deck_path, "deck");
  });
  connect(result_bar, &ResultBar::open_workbook, this, [this] {
    if (_workbook_path) _open_file(*_workbook_path, "workbook");
  });
  connect(result_bar, &ResultBar::also_write, this, [this](const QString& key) { on_also_write(key); });
  top_status->addWidget(result_bar);
  // The progress log under the news, growing with the window, so it is in view beside the Highlights.
  // The log is what every run writes to: its widgets stay the window's own.
  auto* log_card = new Card(centre, "Progress log", CARD_BG);
  centre_layout->addWidget(log_card, 1);
  centre_layout->addSpacing(10);
  log_widget = new QPlainTextEdit(log_card);
  log_widget->setObjectName("log_widget");
  log_widget->setReadOnly(true);
  // Without this, each inserted line would also be kept in an undo history that a read-only log
  // has no use for.
  log_widget->setUndoRedoEnabled(false);
  log_widget->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  log_widget->setFont(mono_font(13));
  // Counted as 2 * 8 in the minimum height below, so the two have to change together.
  log_widget->document()->setDocumentMargin(8);
  // A bar that is always there keeps the wrapping width constant, so the lines do not re-wrap when
  // the log first overflows.
  log_widget->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  log_widget->setStyleSheet(
      QString("QPlainTextEdit#log_widget { background: white; color: black; border: 1px solid %1; }")
          .arg(css(CARD_BORDER)));
  // Six lines at least, more as the window grows: at 1600 by 1000 the status line, the result bar
  // and the log all stay in view after a run.
  log_widget->setMinimumHeight(QFontMetrics(log_widget->font()).lineSpacing() * 6 + 2 * 8 + 2);
  auto* log_box = new QVBoxLayout;
  log_box->setContentsMargins(8, 6, 8, 8);
  log_box->addWidget(log_widget);
  // What only a developer needs (the agent's whole command line) stays out of the log, one click away.
  details_widget = new QPlainTextEdit(log_card);
  details_widget->setObjectName("details_widget");
  details_widget->setReadOnly(true);
  details_widget->setUndoRedoEnabled(false);
  details_widget->setFont(mono_font(11));
  details_widget->setFixedHeight(QFontMetrics(details_widget->font()).lineSpacing() * 4 + 2 * 6 + 2);
  details_widget->hide();
  auto* details_button = make_subtle_button(
      log_card, QStringLiteral("Details"), [this] { details_widget->setVisible(!details_widget->isVisible()); },
      CARD_BG, TEXT_MUTED);
  details_button->setObjectName("show_details");
  details_button->setToolTip(QStringLiteral("Show or hide the command lines the window ran."));
  log_box->addWidget(details_widget);
  log_box->addWidget(details_button, 0, Qt::AlignRight);
  // The cast is unchecked: it relies on Card having installed a QVBoxLayout. The stretch factor
  // lets the log, rather than the card's title, take the card's extra height.
  static_cast<QVBoxLayout*>(log_card->layout())->addLayout(log_box, 1);

  auto* disclaimer = new QHBoxLayout;
  disclaimer->setContentsMargins(18, 0, 18, 10);
  disclaimer->addWidget(make_label(content, DISCLAIMER_TEXT, ui_font(12), TEXT_MUTED, 1100));
  disclaimer->addStretch(1);
  column->addLayout(disclaimer);
}

// Builds a complete view from the window's fields each time, so nothing from an earlier state
// lingers in the bar; call it after changing any of them. While a run of kind report is going, the
// old report is withheld even though its path is still set; a run of another kind leaves it
// showing.
void MirevoApp::_refresh_result_bar() {
  ResultView view;
  // A run in progress keeps the last result in reach only when it adds to it.
  view.report = _report_path.has_value() && !(_running && run_kind_ == RunKind::report);
  view.report_document = report_document_;
  view.report_key = report_key_;
  // The plan, deck and workbook depend only on whether a path is held, so unlike the report they
  // are not withheld during a run.
  view.plan = _plan_path.has_value();
  view.deck = _deck_path.has_value();
  view.workbook = _workbook_path.has_value();
  view.reporting_window = _reporting_window;
  view.can_write_more = _source_report.has_value();
  // Analysing a description counts as busy too, not just a run of the agent.
  view.busy = _running || _intake_in_progress;
  result_bar->show_view(view);
}

}  // namespace mirevo
