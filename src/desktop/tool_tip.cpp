#include "desktop/tool_tip.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

#include "desktop/theme.h"

namespace mirevo {

ToolTip::ToolTip(QWidget* widget, QString text, int delay_ms)
    : ToolTip(widget, std::function<QString()>([text] { return text; }), delay_ms) {}

ToolTip::ToolTip(QWidget* widget, std::function<QString()> text, int delay_ms)
    : QObject(widget), widget_(widget), text_(std::move(text)) {
  timer_.setSingleShot(true);
  timer_.setInterval(delay_ms);
  connect(&timer_, &QTimer::timeout, this, &ToolTip::show_now);
  widget_->installEventFilter(this);
}

ToolTip::~ToolTip() { hide(); }

bool ToolTip::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget_) {
    switch (event->type()) {
      case QEvent::Enter: timer_.start(); break;
      case QEvent::Leave: hide(); break;
      case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) hide();
        break;
      case QEvent::Hide: hide(); break;
      default: break;
    }
  }
  return false;  // the widget's own handling goes on
}

void ToolTip::show_now() {
  timer_.stop();
  const QString text = text_ ? text_() : QString();
  if (text.isEmpty() || popup_) return;
  auto* label = make_label(nullptr, text, ui_font(13), NORMAL_TEXT_COLOR, 240);
  label->setMaximumWidth(QWIDGETSIZE_MAX);  // the wrap applies to the text, the padding comes on top
  label->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  label->setAttribute(Qt::WA_DeleteOnClose);
  label->setAttribute(Qt::WA_ShowWithoutActivating);
  label->setStyleSheet(
      QString("QLabel { background: #FFFDE7; color: black; border: 1px solid black; padding: 5px 8px; }"));
  label->setWordWrap(false);
  // Wrap at 240 pixels of text by hand: the label keeps its own lines, none longer than that.
  QFontMetrics metrics(label->font());
  if (metrics.horizontalAdvance(text) > 240 || text.contains('\n')) {
    label->setWordWrap(true);
    int widest = 0;
    for (const QString& line : text.split('\n')) widest = std::max(widest, metrics.horizontalAdvance(line));
    label->setFixedWidth(std::min(widest, 240) + 2 * 8 + 2 + 2);
  }
  label->adjustSize();
  QPoint at = widget_->mapToGlobal(QPoint(0, widget_->height() + 6));
  // Kept on the screen: a button at the window's right or bottom edge has its tip moved inwards
  // (above the button when there is no room below) rather than cut.
  if (const QScreen* screen = widget_->screen()) {
    const QRect room = screen->availableGeometry();
    if (at.x() + label->width() > room.right()) at.setX(std::max(room.left(), room.right() - label->width()));
    if (at.y() + label->height() > room.bottom())
      at.setY(std::max(room.top(), widget_->mapToGlobal(QPoint(0, 0)).y() - 6 - label->height()));
  }
  label->move(at);
  label->show();
  popup_ = label;
}

void ToolTip::hide() {
  timer_.stop();
  if (popup_) popup_->close();
  popup_ = nullptr;
}

}  // namespace mirevo
