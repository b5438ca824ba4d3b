/*
 * Builds the dialogs that ask the intake questions and hands each answer back as a signal. A
 * shared frame supplies the layout, the placement over the main window and the Return handling;
 * the concrete dialogs fill its vertical layout from top to bottom in their constructors. An
 * answer first closes the dialog through accept() and then goes out as the signal, while Cancel
 * calls reject() and sends no answer. The keyword dialog can grow while open: one of two boxes is
 * appended, its first buttons are disabled and it is placed anew.
 */
#include "desktop/intake_dialogs.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

#include "desktop/buttons.h"
#include "desktop/message_box.h"
#include "desktop/theme.h"

namespace mirevo {

namespace {

// Dialog geometry.
const int DIALOG_SIDE = 20;
const int DIALOG_HEADING_WRAP = 360;
const int KEYWORD_HEADING_WRAP = 400;
const int KEYWORD_WRAP = 380;
// A strut in KeywordDialog holds this width. The wrapped texts fit inside it with both side
// margins: 400 + 2 * 20 = 440 for the heading, 380 + 40 = 420 for the other lines.
const int KEYWORD_DIALOG_WIDTH = 460;

QString qt(const std::string& text) { return QString::fromStdString(text); }

// Qt reports the main Return key and the keypad's Enter as two different keys; both count here.
bool is_return(const QKeyEvent* key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }

/// Ctrl+Return (or Ctrl+Enter) in a multi-line editor runs `action`; a plain Return stays a line break.
class CtrlReturnSubmits : public QObject {
 public:
  // installEventFilter() takes no ownership, so the parent passed here is what keeps the filter
  // alive and frees it.
  CtrlReturnSubmits(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}

 protected:
  // Returning true swallows the key press, so the editor adds no line break for it; false lets the
  // editor handle the event as usual.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The modifier is tested as a bit, so Ctrl+Shift+Return submits as well.
    if (!is_return(key) || !(key->modifiers() & Qt::ControlModifier)) return false;
    action_();
    return true;
  }

 private:
  std::function<void()> action_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The frame

IntakeDialog::IntakeDialog(QWidget* parent, const QString& title) : QDialog(parent) {
  setObjectName("intake_dialog");
  setWindowTitle(title);
  // Qt frees the dialog after it closes, so it has to be created with new, and a pointer to it
  // must not be kept past that point.
  setAttribute(Qt::WA_DeleteOnClose);
  offer_close_only(*this);
  // The selector names this object, which keeps the background and border off child widgets; it
  // must match the object name set above.
  setStyleSheet(
      QString("QDialog#intake_dialog { background: %1; border: 1px solid %2; }").arg(css(TINT_BG), css(ACCENT)));
  auto* layout = new QVBoxLayout(this);
  // One pixel on each side keeps the content from covering the border drawn by the style sheet.
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  layout->setSizeConstraint(QLayout::SetFixedSize);  // not resizable; it fits its content
}

// Runs after the derived constructor has added its widgets, so the size used for placing is that
// of the full content.
void IntakeDialog::ask() {
  recentre();
  open_dialog(*this);
}

void IntakeDialog::keyPressEvent(QKeyEvent* event) {
  // A focused button takes its own Return before it gets here.
  if (is_return(event)) {
    // Return stops here and does not reach QDialog, which would look for a default button to
    // click. Other keys, Escape among them, keep QDialog's behaviour.
    on_return();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Centres the dialog horizontally and leaves a third of the spare height above it. With a main
// window of 1000 x 800 at (100, 50) and a dialog of 460 x 300, x is 100 + 270 = 370 and y is 50 +
// 166 = 216. Without a parent the position is left alone.
void IntakeDialog::recentre() {
  // Comes first so that widgets just added, shown or hidden count in the size read next.
  adjustSize();
  const QSize size = sizeHint().expandedTo(minimumSizeHint());
  const QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
  if (!main) return;
  const QPoint origin = main->mapToGlobal(QPoint(0, 0));
  // A dialog larger than the window would give a negative offset; zero lines it up with the
  // window's left or top edge instead.
  int x = origin.x() + std::max(0, (main->width() - size.width()) / 2);
  int y = origin.y() + std::max(0, (main->height() - size.height()) / 3);
  // Never past the screen's edge, where its buttons could not be reached.
  if (const QScreen* screen = main->screen()) {
    const QRect room = screen->availableGeometry();
    // QRect::right() is the last pixel inside, hence the + 1: on a screen from 0 to 1919 a dialog
    // 460 wide may start at 1460 at most. The inner max keeps the upper bound from falling below
    // the lower one, which std::clamp does not allow; a dialog wider than the screen then sits at
    // its left edge.
    x = std::clamp(x, room.left(), std::max(room.left(), room.right() + 1 - size.width()));
    y = std::clamp(y, room.top(), std::max(room.top(), room.bottom() + 1 - size.height()));
  }
  move(x, y);
}

// The cast holds because the constructor installs a QVBoxLayout; a different layout type there
// would break it.
QVBoxLayout* IntakeDialog::body() const { return static_cast<QVBoxLayout*>(layout()); }

QLabel* IntakeDialog::add_heading(const QString& text, int wrap, int below) {
  QLabel* heading = make_label(this, text, ui_font(15, true), NORMAL_TEXT_COLOR, wrap);
  heading->setObjectName("heading");
  heading->setContentsMargins(DIALOG_SIDE, 18, DIALOG_SIDE, below);
  body()->addWidget(heading);
  return heading;
}

/// Secondary buttons first, the primary one last, right-aligned, 6 pixels apart.
QHBoxLayout* IntakeDialog::add_button_row() {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(DIALOG_SIDE, 16, DIALOG_SIDE, 16);
  row->setSpacing(6);
  // The stretch takes the free space on the left, so pills added afterwards line up at the right
  // in the order of the add_pill() calls.
  row->addStretch(1);
  body()->addLayout(row);
  return row;
}

PillButton* IntakeDialog::add_pill(QHBoxLayout* row, const QString& text, std::function<void()> command, bool primary) {
  PillButton* pill = make_pill_button(this, text, std::move(command), primary);
  pill->setObjectName(primary ? "primary" : "secondary");
  row->addWidget(pill);
  return pill;
}

// ---------------------------------------------------------------------------------------------
// Choices

ChoiceDialog::ChoiceDialog(QWidget* parent, const QString& title, const QString& prompt,
                           const torvane::Vocabulary& choices, const QString& selected, const QString& note)
    : IntakeDialog(parent, title) {
  // With a note the heading leaves 4 pixels below it and the note brings the usual 10 itself, so
  // the two read as one block.
  add_heading(prompt, DIALOG_HEADING_WRAP, note.isEmpty() ? 10 : 4);
  if (!note.isEmpty()) {
    QLabel* line = make_label(this, note, ui_font(11), TEXT_MUTED, DIALOG_HEADING_WRAP);
    line->setContentsMargins(DIALOG_SIDE, 0, DIALOG_SIDE, 10);
    body()->addWidget(line);
  }
  // A QButtonGroup is exclusive by default, and its checkedButton() is where the answer is read
  // from later.
  group_ = new QButtonGroup(this);
  QRadioButton* first = nullptr;
  for (const auto& [key, label] : choices) {
    // Qt takes a single & in a button's text as a shortcut marker and hides it; doubled, "A & B"
    // is shown as written.
    auto* radio = new QRadioButton(qt(label).replace('&', "&&"), this);
    radio->setObjectName("choice_" + qt(key));
    // The key travels with the button as a property, so checked_key() needs neither the label nor
    // a second table.
    radio->setProperty("key", qt(key));
    radio->setFont(ui_font(13));
    radio->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(24, 2, DIALOG_SIDE, 2);
    row->addWidget(radio);
    row->addStretch(1);
    body()->addLayout(row);
    group_->addButton(radio);
    if (!first) first = radio;
    if (qt(key) == selected) radio->setChecked(true);
  }
  // Covers a `selected` that matches no key. With an empty vocabulary nothing is checked and
  // checked_key() gives an empty string.
  if (!group_->checkedButton() && first) first->setChecked(true);
  if (QAbstractButton* checked = group_->checkedButton()) checked->setFocus();

  QHBoxLayout* row = add_button_row();
  add_pill(
      row, "Cancel", [this] { reject(); }, false);
  add_pill(
      row, "Confirm", [this] { confirm(); }, true);
}

QString ChoiceDialog::checked_key() const {
  QAbstractButton* checked = group_->checkedButton();
  return checked ? checked->property("key").toString() : QString();
}

// QDialog's accepted and finished go out before chosen, so a listener that wants to detect
// cancelling should use rejected. The emit after accept() still has a live object, since Qt defers
// the deletion to the event loop.
void ChoiceDialog::confirm() {
  const QString key = checked_key();
  accept();
  emit chosen(key);
}

// Without a guess "small_molecule" is preselected; a guess that is no key falls to the first entry
// in the base class.
EntityTypeDialog::EntityTypeDialog(QWidget* parent, const std::optional<QString>& guess)
    : ChoiceDialog(parent, "Entity type", "What type of asset is this?", torvane::ENTITY_TYPES(),
                   guess.value_or("small_molecule"),
                   "Always confirmed directly -- Biologic / Gene & Cell Therapy is supported with real caveats "
                   "(see the scope note at the top of the report).") {}

StageDialog::StageDialog(QWidget* parent, const QString& preselected)
    : ChoiceDialog(parent, STAGE_TITLE, STAGE_PROMPT, torvane::STAGES(), preselected) {}

SpeciesDialog::SpeciesDialog(QWidget* parent, const QString& preselected)
    : ChoiceDialog(parent, SPECIES_TITLE, SPECIES_PROMPT, torvane::SPECIES(), preselected) {}

// ---------------------------------------------------------------------------------------------
// The mechanism

MechanismDialog::MechanismDialog(QWidget* parent, const QString& preset) : IntakeDialog(parent, MECHANISM_TITLE) {
  add_heading(MECHANISM_PROMPT, DIALOG_HEADING_WRAP, 10);
  entry_ = new QLineEdit(preset, this);
  entry_->setObjectName("entry");
  entry_->setFont(ui_font(13));
  // Room for about 44 characters; the font may be proportional, so this is an average and not a
  // limit on the input.
  entry_->setMinimumWidth(QFontMetrics(entry_->font()).averageCharWidth() * 44);
  auto* entry_row = new QHBoxLayout;
  entry_row->setContentsMargins(DIALOG_SIDE, 0, DIALOG_SIDE, 0);
  entry_row->addWidget(entry_);
  body()->addLayout(entry_row);

  QHBoxLayout* row = add_button_row();
  add_pill(
      row, "Cancel", [this] { reject(); }, false);
  // Skip sends an empty text, just as Confirm does on a blank field. Both differ from Cancel,
  // which sends no answer.
  add_pill(
      row, "Skip", [this] { finish(QString()); }, false);
  add_pill(
      row, "Confirm", [this] { finish(text()); }, true);
  entry_->setFocus();
  // Puts the cursor behind the preset, so typing extends it.
  entry_->setCursorPosition(static_cast<int>(entry_->text().size()));
}

QString MechanismDialog::text() const { return entry_->text().trimmed(); }

void MechanismDialog::finish(const QString& text) {
  accept();
  emit answered(text);
}

// ---------------------------------------------------------------------------------------------
// Keywords

KeywordEditor::KeywordEditor(QWidget* parent, const std::vector<std::string>& keywords) : QWidget(parent) {
  setObjectName("search_terms_box");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(DIALOG_SIDE, 10, DIALOG_SIDE, 16);
  layout->setSpacing(0);
  QLabel* label = make_label(this, "Search terms, one per line (the first 10 are used):", ui_font(11),
                             NORMAL_TEXT_COLOR, KEYWORD_WRAP);
  label->setObjectName("search_terms_label");
  layout->addWidget(label);
  layout->addSpacing(2);
  edit_ = new QPlainTextEdit(this);
  edit_->setObjectName("search_terms_edit");
  edit_->setAccessibleName("Search terms, one per line");
  edit_->setFont(ui_font(13));
  // Tab leaves the editor for the next control, so a tab can only come in by pasting;
  // search_terms_from_lines() deals with those.
  edit_->setTabChangesFocus(true);
  // Without wrapping, one visible row is one term, however long it is.
  edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
  QStringList lines;
  for (const std::string& keyword : keywords) lines << qt(keyword);
  edit_->setPlainText(lines.join('\n'));
  edit_->moveCursor(QTextCursor::End);
  // Eight text lines plus 12 pixels: a line spacing of 20 gives 8 * 20 + 12 = 172. Longer lists
  // scroll inside the editor.
  edit_->setFixedHeight(QFontMetrics(edit_->font()).lineSpacing() * 8 + 12);
  // The editor is the filter's parent, so the two go away together.
  edit_->installEventFilter(new CtrlReturnSubmits(edit_, [this] { submit(); }));
  label->setBuddy(edit_);
  layout->addWidget(edit_);
  layout->addSpacing(4);
  message_ = make_label(this, "Leave at least one search term.", ui_font(11), WARNING_FG, KEYWORD_WRAP);
  message_->setObjectName("search_terms_message");
  message_->hide();
  layout->addWidget(message_);
  layout->addSpacing(8);
  auto* submit_row = new QHBoxLayout;
  QLabel* hint = make_label(this, "Ctrl+Return submits", ui_font(11, false, true), TEXT_MUTED);
  hint->setObjectName("search_terms_hint");
  submit_row->addWidget(hint);
  submit_row->addStretch(1);
  PillButton* submit_pill = make_pill_button(
      this, "Submit", [this] { submit(); }, true);
  submit_pill->setObjectName("submit_search_terms");
  submit_row->addWidget(submit_pill);
  layout->addLayout(submit_row);
}

// Reached from the Submit pill, from Ctrl+Return and from the dialog's Return handling. Lines that
// are blank do not count, so a text of spaces and line breaks is treated as empty.
void KeywordEditor::submit() {
  std::vector<std::string> terms = search_terms_from_lines(edit_->toPlainText().toStdString());
  if (terms.empty()) {
    message_->show();
    edit_->setFocus();
    // The message makes the box taller; the dialog answers this signal by placing itself again.
    emit resized();
    return;
  }
  emit submitted(terms);
}

KeywordDialog::KeywordDialog(QWidget* parent, const std::vector<std::string>& keywords,
                             const std::optional<std::string>& note)
    : IntakeDialog(parent, "Confirm search keywords"), keywords_(keywords) {
  // An invisible widget one pixel high. The layout sizes the dialog to its content, so this is
  // what keeps short keywords from making it narrow.
  auto* strut = new QWidget(this);
  strut->setFixedSize(KEYWORD_DIALOG_WIDTH, 1);
  body()->addWidget(strut);
  add_heading("Are these keywords in line with your request?", KEYWORD_HEADING_WRAP, 8);
  // Returns the label so that the caller can name it; open_terms_editor() finds the lines to hide
  // by these names.
  auto add_line = [&](const QString& text, const QFont& font, const QColor& colour, int above) {
    QLabel* label = make_label(this, text, font, colour, KEYWORD_WRAP);
    label->setContentsMargins(DIALOG_SIDE, above, DIALOG_SIDE, 0);
    body()->addWidget(label);
    return label;
  };
  if (keywords.empty()) add_line("(none)", ui_font(13), NORMAL_TEXT_COLOR, 0)->setObjectName("keyword");
  for (const std::string& keyword : keywords)
    add_line("• " + qt(keyword), ui_font(13), NORMAL_TEXT_COLOR, 0)->setObjectName("keyword");
  if (note) add_line(qt(*note), ui_font(11, false, true), TEXT_MUTED, 6)->setObjectName("note");

  QHBoxLayout* row = add_button_row();
  pills_.push_back(add_pill(
      row, "No, let me revise", [this] { open_terms_editor(); }, false));
  pills_.push_back(add_pill(
      row, "Yes, plus this…", [this] { open_answer_box(); }, false));
  // Has to be pushed last, because pills_.back() is taken to be "Yes" when the focus is set.
  pills_.push_back(add_pill(
      row, "Yes", [this] { finish(KeywordAnswer{}); }, true));
  pills_.back()->setFocus();  // Return at once is a plain "Yes"; Tab reaches the other answers
}

void KeywordDialog::finish(const KeywordAnswer& answer) {
  accept();
  emit answered(answer);
}

// Return in the answer box submits it; anywhere else it is a plain "Yes". While the search terms
// are open (the other answers disabled), Return off their editor submits them.
void KeywordDialog::on_return() {
  if (terms_) {
    terms_->submit();
  } else if (answer_entry_ && focusWidget() == answer_entry_) {
    // A blank entry leaves `addition` absent, which makes the answer the same as a plain "Yes".
    KeywordAnswer answer;
    if (const QString text = answer_entry_->text().trimmed(); !text.isEmpty()) answer.addition = text.toStdString();
    finish(answer);
  } else {
    finish(KeywordAnswer{});
  }
}

// Disabling the pills first means that neither box can be opened again, so at most one of
// answer_entry_ and terms_ is ever set.
void KeywordDialog::open_answer_box() {
  for (PillButton* pill : pills_) pill->setEnabled(false);
  auto* box = new QWidget(this);
  box->setObjectName("answer_box");
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(DIALOG_SIDE, 10, DIALOG_SIDE, 16);
  layout->setSpacing(0);
  layout->addWidget(make_label(box, "What should be added or adjusted?", ui_font(11), NORMAL_TEXT_COLOR));
  layout->addSpacing(2);
  answer_entry_ = new QLineEdit(box);
  answer_entry_->setObjectName("answer_entry");
  answer_entry_->setFont(ui_font(13));
  layout->addWidget(answer_entry_);
  layout->addSpacing(8);
  auto* submit_row = new QHBoxLayout;
  submit_row->addStretch(1);
  PillButton* submit_pill = make_pill_button(
      box, "Submit",
      [this] {
        KeywordAnswer answer;
        if (const QString text = answer_entry_->text().trimmed(); !text.isEmpty()) answer.addition = text.toStdString();
        finish(answer);
      },
      true);
  submit_pill->setObjectName("submit");
  submit_row->addWidget(submit_pill);
  layout->addLayout(submit_row);
  body()->addWidget(box);
  answer_entry_->setFocus();
  // The box has made the dialog taller, so its lower end could otherwise lie past the screen's
  // edge.
  recentre();
}

// "No, let me revise": the keywords themselves, one per line, become the run's search terms.
void KeywordDialog::open_terms_editor() {
  for (PillButton* pill : pills_) pill->setEnabled(false);
  // The editor holds the same keywords: the list above it goes, so the dialog fits the screen.
  for (QLabel* line : findChildren<QLabel*>("keyword")) line->hide();
  if (auto* note_line = findChild<QLabel*>("note")) note_line->hide();
  // From here on terms_ is set, and on_return() sends Return to the editor's submit() instead of
  // answering "Yes".
  terms_ = new KeywordEditor(this, keywords_);
  // Only `search_terms` is filled; `addition` stays absent, as the edited list replaces the
  // keywords and leaves the context alone.
  connect(terms_, &KeywordEditor::submitted, this, [this](const std::vector<std::string>& terms) {
    KeywordAnswer answer;
    answer.search_terms = terms;
    finish(answer);
  });
  connect(terms_, &KeywordEditor::resized, this, &KeywordDialog::recentre);
  body()->addWidget(terms_);
  terms_->editor()->setFocus();
  recentre();
}

}  // namespace mirevo
