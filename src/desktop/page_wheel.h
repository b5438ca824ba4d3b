#pragma once
#include <QObject>
#include <QPointer>

#include "desktop/run_text.h"

class QAbstractScrollArea;
class QScrollArea;

namespace mirevo {

/// The window's wheel rule. Over a text or list box, or a card whose content scrolls inside it
/// ("card_scroller"), the wheel scrolls that box until it is at
/// its end in the wheel's direction, then the page; everywhere else it scrolls the page, Shift
/// turning it sideways. Installed application-wide, so widgets created later are covered too;
/// every wheel event inside the page is consumed, so the page and a box never move together.
class PageWheel : public QObject {
  Q_OBJECT
 public:
  explicit PageWheel(QScrollArea* page);
  ~PageWheel() override;

  /// Moves the page by minus `step` units (one unit is the platform's lines per wheel notch).
  void scroll_page(int step, bool sideways);
  /// Scrolls `box` by minus `step` units, or the page when the box is already at that end.
  void scroll_box(QAbstractScrollArea* box, int step);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QScrollArea> page_;
  WheelAccumulator accumulator_;
  const QObject* last_target_ = nullptr;
};

}  // namespace mirevo
