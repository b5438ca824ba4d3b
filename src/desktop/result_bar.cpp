/*
 * Builds the bar shown after a finished run and keeps it in step with the window's state. One
 * static table of choices supplies the keys, labels and tooltips of the "Also write" buttons, and
 * each button carries its key as a property. Presses leave as signals; the window answers by
 * passing a ResultView to show_view, which sets visibility, texts and enabled states. The pressed
 * button is remembered from its click until release_pressed, so that it can hold the focus while
 * the bar is busy.
 */
#include "desktop/result_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/protocol.h"
#include "desktop/regulatory_command.h"
#include "desktop/theme.h"

namespace mirevo {

namespace {

// The length is passed on because a string_view need not end in a null character.
QString key_text(std::string_view key) { return QString::fromUtf8(key.data(), qsizetype(key.size())); }

// "Plan & deck" becomes "Plan && deck", which Qt draws with a single ampersand.
QString shown(const QString& text) { return QString(text).replace('&', "&&"); }  // "&" is no shortcut mark

}  // namespace

const std::vector<AlsoWrite>& also_write_choices() {
  // Built on the first call and unchanged afterwards, so the pointers that also_write_choice
  // returns stay valid.
  static const std::vector<AlsoWrite> choices = [] {
    std::vector<AlsoWrite> all;
    for (const auto& names : torvane::REPORT_TYPE_NAMES)
      all.push_back({key_text(names.key), key_text(names.button), key_text(names.document)});
    all.push_back({"", "Plan & deck", "Plan & deck"});
    all.push_back({WORKBOOK_CHOICE, "Evidence workbook (.xlsx)", "Evidence workbook"});
    return all;
  }();
  return choices;
}

const AlsoWrite* also_write_choice(const QString& key) {
  const auto& choices = also_write_choices();
  // The empty key is a real one and finds "Plan & deck"; null comes back only for a key that is
  // not in the table.
  const auto found = std::find_if(choices.begin(), choices.end(), [&](const AlsoWrite& c) { return c.key == key; });
  return found == choices.end() ? nullptr : &*found;
}

ResultBar::ResultBar(QWidget* parent) : QWidget(parent) {
  setObjectName("result_bar");
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(4);
  auto* open_row = new QHBoxLayout;
  open_row->setSpacing(6);
  open_report_ = add_button(this, "open_report", "Open report");
  show_folder_ = add_button(this, "show_in_folder", "Show in folder");
  open_plan_ = add_button(this, "open_plan", "Open plan");
  open_deck_ = add_button(this, "open_deck", "Open deck");
  open_workbook_ = add_button(this, "open_workbook", "Open workbook");
  connect(open_report_, &QPushButton::clicked, this, &ResultBar::open_report);
  connect(show_folder_, &QPushButton::clicked, this, &ResultBar::show_in_folder);
  connect(open_plan_, &QPushButton::clicked, this, &ResultBar::open_plan);
  connect(open_deck_, &QPushButton::clicked, this, &ResultBar::open_deck);
  connect(open_workbook_, &QPushButton::clicked, this, &ResultBar::open_workbook);
  for (QPushButton* button : {open_report_, show_folder_, open_plan_, open_deck_, open_workbook_})
    open_row->addWidget(button);
  window_label_ = make_label(this, QString(), ui_font(12), TEXT_MUTED, 600);
  window_label_->setObjectName("reporting_window");
  open_row->addSpacing(8);
  open_row->addWidget(window_label_, 1);
  // The label stops growing at its wrap width; the stretch takes the rest, or the buttons drift apart.
  open_row->addStretch(1);
  rows->addLayout(open_row);

  also_row_ = new QWidget(this);
  also_row_->setObjectName("also_write_row");
  auto* also_row = new QHBoxLayout(also_row_);
  also_row->setContentsMargins(0, 0, 0, 0);
  also_row->setSpacing(6);
  QLabel* also = make_label(also_row_, "Also write:", ui_font(12, true), NORMAL_TEXT_COLOR);
  also->setObjectName("also_write_label");
  also_row->addWidget(also);
  for (const AlsoWrite& choice : also_write_choices()) {
    const QString key = choice.key;
    // The plan and deck have an empty key, so their button gets the object name "also_plan_deck";
    // the others use their key, as in "also_workbook".
    QPushButton* button =
        add_button(also_row_, "also_" + (key.isEmpty() ? QStringLiteral("plan_deck") : key), choice.label);
    // show_view reads this property to tell which document the button stands for.
    button->setProperty("key", key);
    if (key.isEmpty())
      button->setToolTip(
          "Write the Product Development Plan and the Investor Deck draft from this run's findings, without searching "
          "again.");
    else if (key == WORKBOOK_CHOICE)
      button->setToolTip(
          "Write every table of this run into a spreadsheet to sort and filter, without searching again.");
    else
      button->setToolTip("Write the " + choice.document + " from this run's findings, without searching again.");
    connect(button, &QPushButton::clicked, this, [this, button, key] {
      // Set before the signal goes out: a slot called directly from it may ask for pressed() or
      // call show_view with busy set, and must already find this button there to keep it enabled.
      pressed_ = button;
      emit also_write(key);
    });
    also_row->addWidget(button);
    also_buttons_.push_back(button);
  }
  also_row->addStretch(1);
  rows->addWidget(also_row_);
  // The bar stays hidden until show_view is given a view with a report.
  hide();
}

QPushButton* ResultBar::add_button(QWidget* row_owner, const QString& name, const QString& text) {
  auto* button = new QPushButton(shown(text), row_owner);
  button->setObjectName(name);
  button->setFont(ui_font(12));
  button->setCursor(Qt::PointingHandCursor);
  button->setAutoDefault(false);
  // Maximum keeps a button from growing past its size hint, so spare width goes to the label and
  // the stretch.
  button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  return button;
}

void ResultBar::show_view(const ResultView& view) {
  also_row_->setVisible(view.can_write_more);
  setVisible(view.report);
  // Without a report the whole bar is hidden, so its buttons keep their old state until a view
  // with a report sets them again.
  if (!view.report) return;
  open_plan_->setVisible(view.plan);
  open_deck_->setVisible(view.deck);
  open_workbook_->setVisible(view.workbook);
  window_label_->setText(view.reporting_window ? "Adverse events and recalls: " + *view.reporting_window : QString());
  open_report_->setText(view.report_document.isEmpty() ? QStringLiteral("Open report")
                                                       : shown("Open " + view.report_document));
  for (QPushButton* button : also_buttons_) {
    const QString key = button->property("key").toString();
    // The report just written is not offered again; the plan and deck always are.
    button->setVisible(key.isEmpty() || key != view.report_key);
    // The pressed button keeps the focus (a second press says a run is going on), so the focus
    // does not fall to the next control, where a key press would change an option.
    button->setEnabled(!view.busy || (button == pressed_ && view.busy));
  }
}

// Call this after show_view has shown the finished run's view: the choice of focus depends on the
// visibility and enabled state that show_view left. If the pressed button was hidden because its
// report is now the open one, "Open report" takes the focus. In a hidden bar isVisible is false
// for both buttons, and the focus is not moved.
void ResultBar::release_pressed() {
  QPushButton* button = pressed_;
  pressed_ = nullptr;
  if (!button) return;
  if (button->isVisible() && button->isEnabled())
    button->setFocus();
  else if (open_report_->isVisible())
    open_report_->setFocus();
}

// Hidden and disabled buttons are included, so the chain is the same for every view; Qt passes
// over them when Tab is pressed.
std::vector<QWidget*> ResultBar::tab_chain() const {
  std::vector<QWidget*> chain = {open_report_, show_folder_, open_plan_, open_deck_, open_workbook_};
  for (QPushButton* button : also_buttons_) chain.push_back(button);
  return chain;
}

}  // namespace mirevo
