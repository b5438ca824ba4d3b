#include "desktop/page_wheel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QWheelEvent>

namespace mirevo {

namespace {

QAbstractScrollArea* text_or_list_box(QWidget* widget, const QWidget* stop) {
  for (QWidget* w = widget; w && w != stop; w = w->parentWidget())
    if (qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QAbstractItemView*>(w) ||
        w->objectName() == QLatin1String("card_scroller") ||  // a card whose content scrolls inside it
        w->objectName() == QLatin1String("column_scroller"))
      return static_cast<QAbstractScrollArea*>(w);
  return nullptr;
}

int lines_per_unit() { return std::max(1, QApplication::wheelScrollLines()); }

}  // namespace

PageWheel::PageWheel(QScrollArea* page) : QObject(page), page_(page) { qApp->installEventFilter(this); }

PageWheel::~PageWheel() {
  if (qApp) qApp->removeEventFilter(this);
}

void PageWheel::scroll_page(int step, bool sideways) {
  if (!page_ || step == 0) return;
  QScrollBar* bar = sideways ? page_->horizontalScrollBar() : page_->verticalScrollBar();
  bar->setValue(bar->value() - step * lines_per_unit() * bar->singleStep());
}

void PageWheel::scroll_box(QAbstractScrollArea* box, int step) {
  if (step == 0) return;
  QScrollBar* bar = box->verticalScrollBar();
  const bool at_top = bar->value() <= bar->minimum();
  const bool at_bottom = bar->value() >= bar->maximum();
  if ((at_top && step > 0) || (at_bottom && step < 0)) {
    scroll_page(step, false);
    return;
  }
  bar->setValue(bar->value() - step * lines_per_unit() * bar->singleStep());
}

bool PageWheel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Wheel || !page_) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != page_->window() || !page_->isAncestorOf(widget)) return false;
  auto* wheel = static_cast<QWheelEvent*>(event);
  const QPoint angle = wheel->angleDelta();
  const int delta = angle.y() != 0 ? angle.y() : angle.x();
  const bool sideways = (wheel->modifiers() & Qt::ShiftModifier) || (angle.y() == 0 && angle.x() != 0);
  QAbstractScrollArea* box = text_or_list_box(widget, page_);
  // A card scrolls only up and down; sideways is always the page's.
  if (box && sideways && box->objectName() == QLatin1String("card_scroller")) box = nullptr;
  // Partial notches build up per target; moving to another target starts afresh.
  const QObject* target = box        ? static_cast<const QObject*>(box)
                          : sideways ? static_cast<const QObject*>(page_->horizontalScrollBar())
                                     : static_cast<const QObject*>(page_.data());
  if (target != last_target_) {
    accumulator_.reset();
    last_target_ = target;
  }
  const int step = accumulator_.add(delta);
  if (box)
    scroll_box(box, step);
  else
    scroll_page(step, sideways);
  return true;
}

}  // namespace mirevo
