#pragma once
#include <QColor>
#include <QWidget>

namespace mirevo {

/// A container with a smoothed rounded outline. Content goes into `inner`, which spans the
/// box's width; the box is as tall as `inner` needs.
class RoundedBox : public QWidget {
  Q_OBJECT
 public:
  RoundedBox(QWidget* parent, const QColor& background, const QColor& border_colour, int corner_radius = 14);

  QWidget* inner() const { return inner_; }
  int corner_radius() const { return radius_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor background_;
  QColor border_;
  int radius_;
  QWidget* inner_;
};

}  // namespace mirevo
