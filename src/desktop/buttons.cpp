#include "desktop/buttons.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPushButton>

namespace mirevo {

QPushButton* make_subtle_button(QWidget* parent, const QString& text, std::function<void()> command,
                                const QColor& background, const QColor& foreground) {
  auto* button = new QPushButton(text, parent);
  button->setFlat(true);
  button->setFont(ui_font(13));
  button->setCursor(Qt::PointingHandCursor);
  button->setFocusPolicy(Qt::NoFocus);
  button->setStyleSheet(QString("QPushButton { border: none; background: %1; color: %2; padding: 2px 4px; }"
                                "QPushButton:pressed { background: %1; color: #0A2E70; }")
                            .arg(css(background), css(foreground)));
  if (command) QObject::connect(button, &QPushButton::clicked, button, [command] { command(); });
  return button;
}

PillButton::PillButton(QWidget* parent, const QString& text, std::function<void()> command, bool primary)
    : QLabel(parent), command_(std::move(command)), primary_(primary) {
  setTextFormat(Qt::PlainText);
  setText(text);
  setFont(ui_font(13, primary));
  setCursor(Qt::PointingHandCursor);
  setAlignment(Qt::AlignCenter);
  restyle();
}

QColor PillButton::current_background() const {
  if (primary_) return hovered_ ? QColor(0x0D, 0x3E, 0x99) : ACCENT;
  return hovered_ ? QColor(0xD3, 0xD7, 0xDF) : QColor(0xE4, 0xE7, 0xEC);
}

void PillButton::restyle() {
  const QString text_colour = !isEnabled() ? QStringLiteral("#A0A4AB") : primary_ ? QStringLiteral("white")
                                                                                  : QStringLiteral("#333333");
  setStyleSheet(QString("QLabel { background: %1; color: %2; padding: 6px 16px; border-radius: 4px; }")
                    .arg(css(current_background()), text_colour));
}

void PillButton::enterEvent(QEnterEvent* event) {
  if (isEnabled()) {
    hovered_ = true;
    restyle();
  }
  QLabel::enterEvent(event);
}

void PillButton::leaveEvent(QEvent* event) {
  if (isEnabled()) {
    hovered_ = false;
    restyle();
  }
  QLabel::leaveEvent(event);
}

void PillButton::mousePressEvent(QMouseEvent* event) {
  if (isEnabled() && event->button() == Qt::LeftButton && command_) {
    event->accept();
    command_();
    return;
  }
  QLabel::mousePressEvent(event);
}

void PillButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    if (!isEnabled()) hovered_ = false;
    restyle();
  }
  QLabel::changeEvent(event);
}

PillButton* make_pill_button(QWidget* parent, const QString& text, std::function<void()> command, bool primary) {
  return new PillButton(parent, text, std::move(command), primary);
}

}  // namespace mirevo
