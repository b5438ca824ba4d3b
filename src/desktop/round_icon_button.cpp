/*
 * Draws the round button and maps its mode to a colour, a glyph and an accessible name. The mode
 * is the only state that changes: set_mode stores it, renames the button and asks for a repaint,
 * and a click hands the current mode to the callback. The three mapping functions treat idle as
 * the case left over, so a new mode would look and read as idle until it is added to each.
 */
#include "desktop/round_icon_button.h"

#include <QKeyEvent>
#include <QPainter>

#include "desktop/theme.h"

namespace mirevo {

RoundIconButton::RoundIconButton(QWidget* parent, const QColor& background, int size,
                                 std::function<void(Mode)> on_click)
    : QAbstractButton(parent), background_(background), size_(size), on_click_(std::move(on_click)) {
  setFixedSize(size, size);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // The starting mode does not pass through set_mode, so its name is set here.
  setAccessibleName(action_name(mode_));
  connect(this, &QAbstractButton::clicked, this, [this] {
    // The mode is read at the click, not when the button is built; an empty callback makes the
    // click do nothing.
    if (on_click_) on_click_(mode_);
  });
}

QString RoundIconButton::action_name(Mode mode) {
  if (mode == Mode::busy) return QStringLiteral("Cancel the analysis");
  if (mode == Mode::running) return QStringLiteral("Stop the run");
  if (mode == Mode::report_ready) return QStringLiteral("Open the report");
  return QStringLiteral("Submit your description");
}

QColor RoundIconButton::fill_for(Mode mode) {
  if (mode == Mode::busy) return QColor(0xB8, 0x86, 0x0B);
  if (mode == Mode::running) return QColor(0xB0, 0x00, 0x20);
  if (mode == Mode::report_ready) return QColor(0x0A, 0x7D, 0x28);
  return ACCENT;
}

QString RoundIconButton::glyph_for(Mode mode) {
  if (mode == Mode::busy) return QStringLiteral("…");
  if (mode == Mode::running) return QStringLiteral("■");
  if (mode == Mode::report_ready) return QStringLiteral("●");
  return QStringLiteral("↑");
}

void RoundIconButton::set_mode(Mode mode) {
  mode_ = mode;
  setAccessibleName(action_name(mode_));
  update();
}

void RoundIconButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Paints the square's corners outside the circle in the colour given as background.
  painter.fillRect(rect(), background_);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill_for(mode_));
  painter.drawEllipse(QRectF(2, 2, size_ - 4, size_ - 4));
  painter.setPen(Qt::white);
  painter.setFont(ui_font(17, true));
  painter.drawText(QRectF(0, 0, size_, size_), Qt::AlignCenter, glyph_for(mode_));
  if (hasFocus()) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0x0A, 0x2E, 0x70), 2));
    // The ring fits around the disc: at size 40 the disc has radius 18, and a 2-pixel pen on
    // radius 19 covers 18 to 20, up to the widget's edge.
    painter.drawEllipse(QRectF(1, 1, size_ - 2, size_ - 2));
  }
}

void RoundIconButton::keyPressEvent(QKeyEvent* event) {
  // Space is the button's own; Return acts too, as on the other buttons of the window.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
    // Shows the button pressed and then emits clicked, so Return reaches the callback the same way
    // as a mouse click.
    animateClick();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

}  // namespace mirevo
