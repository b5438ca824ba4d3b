#pragma once
#include <QColor>
#include <QPushButton>
#include <QString>
#include <functional>

#include "desktop/theme.h"

class QWidget;

namespace mirevo {

/// A flat, borderless text button for secondary actions (hand cursor; underlined while focused).
QPushButton* make_subtle_button(QWidget* parent, const QString& text, std::function<void()> command,
                                const QColor& background, const QColor& foreground = ACCENT);

/// A dialog button drawn as a pill, its colours its own on every platform. Hover changes its
/// colour; a click, Space or Return runs the command, except while it is disabled.
class PillButton : public QPushButton {
  Q_OBJECT
 public:
  PillButton(QWidget* parent, const QString& text, std::function<void()> command, bool primary);
  bool primary() const { return primary_; }
  bool hovered() const { return hovered_; }
  /// The background drawn now.
  QColor current_background() const;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void restyle();

  std::function<void()> command_;
  bool primary_;
  bool hovered_ = false;
};

PillButton* make_pill_button(QWidget* parent, const QString& text, std::function<void()> command, bool primary = false);

}  // namespace mirevo
