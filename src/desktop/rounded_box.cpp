/*
 * Paints a filled, smoothly outlined box behind a child widget that holds the content. The layout
 * has no margins, so the child covers the whole box; its background is left unfilled to let the
 * painted shape show through.
 */
#include "desktop/rounded_box.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "desktop/drawing_geometry.h"

namespace mirevo {

RoundedBox::RoundedBox(QWidget* parent, const QColor& background, const QColor& border_colour, int corner_radius)
    : QWidget(parent),
      background_(background),
      border_(border_colour),
      radius_(corner_radius),
      inner_(new QWidget(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(inner_);
  inner_->setAutoFillBackground(false);
  // A vertical Maximum policy stops the box from being stretched beyond the height its content
  // asks for.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void RoundedBox::paintEvent(QPaintEvent*) {
  const int w = width();
  const int h = height();
  if (w < 8 || h < 8) return;
  const auto points = _rounded_rect_points(1, 1, w - 1, h - 1, radius_);
  // A closed smoothed polygon: a quadratic arc through each point's neighbours' midpoints,
  // with the point as control point.
  auto mid = [&](size_t a, size_t b) {
    return QPointF((points[a].first + points[b].first) / 2, (points[a].second + points[b].second) / 2);
  };
  const size_t n = points.size();
  QPainterPath path;
  // Starts where the last arc ends. With four points the arcs end at the midpoints 0-1, 1-2, 2-3
  // and 3-0, the last being this start.
  path.moveTo(mid(n - 1, 0));
  for (size_t i = 0; i < n; ++i) path.quadTo(QPointF(points[i].first, points[i].second), mid(i, (i + 1) % n));
  path.closeSubpath();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Filled before the outline is drawn, or the fill would cover the inner half of the line.
  painter.fillPath(path, background_);
  painter.setPen(QPen(border_, 1.5));
  painter.drawPath(path);
}

}  // namespace mirevo
