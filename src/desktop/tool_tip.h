#pragma once
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class QWidget;

namespace mirevo {

/// A delayed tooltip on a widget: pointer rest shows it below the widget, pointer leave or a
/// left click closes it. The text is fixed or asked for at the moment of showing; empty text
/// shows nothing. Lives as long as its widget.
class ToolTip : public QObject {
  Q_OBJECT
 public:
  ToolTip(QWidget* widget, QString text, int delay_ms = 450);
  ToolTip(QWidget* widget, std::function<QString()> text, int delay_ms = 450);
  ~ToolTip() override;

  /// The open tooltip window, or null.
  QLabel* popup() const { return popup_; }
  /// Opens it now (as when the delay has passed).
  void show_now();
  void hide();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* widget_;
  std::function<QString()> text_;
  QTimer timer_;
  QPointer<QLabel> popup_;
};

}  // namespace mirevo
