#include "desktop/buttons.h"

#include <QEnterEvent>
#include <QKeyEvent>

namespace mirevo {

QPushButton* make_subtle_button(QWidget* parent, const QString& text, std::function<void()> command,
                                const QColor& background, const QColor& foreground) {
  auto* button = new QPushButton(text, parent);
  button->setFlat(true);
  button->setFont(ui_font(13));
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QString("QPushButton { border: none; background: %1; color: %2; padding: 2px 4px; }"
                                "QPushButton:focus { text-decoration: underline; }"
                                "QPushButton:pressed { background: %1; color: #0A2E70; }")
                            .arg(css(background), css(foreground)));
  if (command) QObject::connect(button, &QPushButton::clicked, button, [command] { command(); });
  return button;
}

PillButton::PillButton(QWidget* parent, const QString& text, std::function<void()> command, bool primary)
    : QPushButton(parent), command_(std::move(command)), primary_(primary) {
  setText(QString(text).replace('&', "&&"));
  setFont(ui_font(13, primary));
  setCursor(Qt::PointingHandCursor);
  setAutoDefault(false);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QPushButton::clicked, this, [this] {
    if (command_) command_();
  });
  restyle();
}

QColor PillButton::current_background() const {
  // A disabled pill is grey whatever its kind: a blue one would look as if it still answered.
  if (!isEnabled()) return QColor(0xEE, 0xF0, 0xF3);
  if (primary_) return hovered_ ? QColor(0x0D, 0x3E, 0x99) : ACCENT;
  return hovered_ ? QColor(0xD3, 0xD7, 0xDF) : QColor(0xE4, 0xE7, 0xEC);
}

void PillButton::restyle() {
  const QString text_colour = !isEnabled() ? QStringLiteral("#A0A4AB")
                              : primary_   ? QStringLiteral("white")
                                           : QStringLiteral("#333333");
  setStyleSheet(QString("QPushButton { background: %1; color: %2; padding: 6px 16px; border-radius: 4px; border: 2px "
                        "solid %1; }"
                        "QPushButton:focus { border: 2px solid #0A2E70; }")
                    .arg(css(current_background()), text_colour));
}

void PillButton::enterEvent(QEnterEvent* event) {
  if (isEnabled()) {
    hovered_ = true;
    restyle();
  }
  QPushButton::enterEvent(event);
}

void PillButton::leaveEvent(QEvent* event) {
  if (isEnabled()) {
    hovered_ = false;
    restyle();
  }
  QPushButton::leaveEvent(event);
}

void PillButton::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEnabled()) {
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

void PillButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    if (!isEnabled()) hovered_ = false;
    restyle();
  }
  QPushButton::changeEvent(event);
}

PillButton* make_pill_button(QWidget* parent, const QString& text, std::function<void()> command, bool primary) {
  return new PillButton(parent, text, std::move(command), primary);
}

}  // namespace mirevo
