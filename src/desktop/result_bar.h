#pragma once
// The bar under the status line after a finished run: the documents it wrote and the other
// documents the same run can give without searching again. It owns its buttons and says what the
// user pressed; the window decides what that does.
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace mirevo {

/// A document the bar offers to write from a finished run: a report type, or the plan and the deck
/// (empty key).
struct AlsoWrite {
  QString key;
  /// The button's text.
  QString label;
  /// What the status line and "Open report" call the document.
  QString document;
};
/// Every report type, then the plan and the deck, then the evidence workbook.
const std::vector<AlsoWrite>& also_write_choices();
/// The choice of a key, or null.
const AlsoWrite* also_write_choice(const QString& key);

/// What the bar shows.
struct ResultView {
  /// A report is there to open.
  bool report = false;
  /// What "Open report" names ("Pre-Screen report"); empty says only "report".
  QString report_document;
  /// The report type just written: not offered again.
  QString report_key;
  bool plan = false;
  bool deck = false;
  bool workbook = false;
  std::optional<QString> reporting_window;
  /// A finished report run's saved run is there to write from.
  bool can_write_more = false;
  /// A run or an intake is going on: the "Also write" buttons do nothing, and look it.
  bool busy = false;
};

class ResultBar : public QWidget {
  Q_OBJECT
 public:
  explicit ResultBar(QWidget* parent);

  void show_view(const ResultView& view);
  /// The buttons in reading order, for the window's tab chain.
  std::vector<QWidget*> tab_chain() const;
  /// The "Also write" button pressed last, while its run goes on (it keeps the focus).
  QPushButton* pressed() const { return pressed_; }
  /// After the run it started: the focus stays on the pressed button, or on "Open report" when the
  /// pressed button's report is the one now open.
  void release_pressed();

 signals:
  void open_report();
  void show_in_folder();
  void open_plan();
  void open_deck();
  void open_workbook();
  void also_write(const QString& key);

 private:
  QPushButton* add_button(QWidget* row_owner, const QString& name, const QString& text);

  QPushButton* open_report_ = nullptr;
  QPushButton* show_folder_ = nullptr;
  QPushButton* open_plan_ = nullptr;
  QPushButton* open_deck_ = nullptr;
  QPushButton* open_workbook_ = nullptr;
  QLabel* window_label_ = nullptr;
  QWidget* also_row_ = nullptr;
  std::vector<QPushButton*> also_buttons_;
  QPushButton* pressed_ = nullptr;
};

}  // namespace mirevo
