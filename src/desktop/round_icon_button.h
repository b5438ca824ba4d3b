#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <functional>

namespace mirevo {

/// The round action button: a filled circle with one white glyph, drawn by mode. A real button: it
/// takes focus with Tab, acts on Space and Return, and names its action to assistive technology.
class RoundIconButton : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Mode { idle, busy, running, report_ready };
  Q_ENUM(Mode)

  RoundIconButton(QWidget* parent, const QColor& background, int size, std::function<void(Mode)> on_click);

  void set_mode(Mode mode);
  Mode mode() const { return mode_; }
  /// The fill and glyph drawn for `mode`.
  static QColor fill_for(Mode mode);
  static QString glyph_for(Mode mode);
  /// What the button does in `mode`, as assistive technology announces it.
  static QString action_name(Mode mode);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QColor background_;
  int size_;
  std::function<void(Mode)> on_click_;
  Mode mode_ = Mode::idle;
};

}  // namespace mirevo
