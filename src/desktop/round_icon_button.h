#pragma once
#include <QColor>
#include <QString>
#include <QAbstractButton>
#include <functional>

namespace mirevo {

/// The round action button: a filled circle with one white glyph, drawn by mode
/// (`idle`, `busy`, `running`, `report_ready`; any other mode is kept but drawn as idle). A real
/// button: it takes focus with Tab, acts on Space and Return, and names its action to assistive
/// technology.
class RoundIconButton : public QAbstractButton {
  Q_OBJECT
 public:
  RoundIconButton(QWidget* parent, const QColor& background, int size, std::function<void(const QString&)> on_click);

  void set_mode(const QString& mode);
  const QString& mode() const { return mode_; }
  /// The fill and glyph drawn for `mode`.
  static QColor fill_for(const QString& mode);
  static QString glyph_for(const QString& mode);
  /// What the button does in `mode`, as assistive technology announces it.
  static QString action_name(const QString& mode);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QColor background_;
  int size_;
  std::function<void(const QString&)> on_click_;
  QString mode_ = "idle";
};

}  // namespace mirevo
