/*
 * Draws a horizontal bar chart with one row per label and optional count. set_data stores the
 * rows, fits the widget's height and least width to them, and asks for a repaint; paintEvent then
 * works out the bars afresh from the current width. Both take the space for numbers from
 * value_room, so the least width and the drawing agree.
 */
#include "desktop/bar_chart.h"

#include <QPainter>
#include <algorithm>

#include "desktop/drawing_geometry.h"

namespace mirevo {

namespace {

// A negative count is shown as 0; only a missing one reads "not known".
QString value_text(const std::optional<long long>& value) {
  return value ? QString::number(std::max(0LL, *value)) : QStringLiteral("not known");
}

}  // namespace

BarChart::BarChart(QWidget* parent, const QColor& background, const QColor& bar_colour, int width, int row_height)
    : QWidget(parent), background_(background), bar_colour_(bar_colour), width_(width), row_height_(row_height) {
  setMinimumWidth(std::min(width, BAR_CHART_MIN_WIDTH));
  setFixedHeight(row_height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize BarChart::sizeHint() const { return {width_, height()}; }

// Only the numbers sit right of a bar: "not known" has no bar and starts where the bars do.
int BarChart::value_room() const {
  const QFontMetrics metrics(ui_font(12, true));
  int widest = 0;
  for (const auto& row : rows_)
    if (row.second) widest = std::max(widest, metrics.horizontalAdvance(value_text(row.second)));
  return widest + 2 + 6 + 4;  // the 2-pixel least bar, the gap before the number, a margin after it
}

// Replaces all rows; an empty set still keeps the height of one row.
void BarChart::set_data(const Rows& rows) {
  rows_ = rows;
  setFixedHeight(row_height_ * std::max<int>(1, static_cast<int>(rows_.size())));
  // Never so narrow that a number would be cut.
  int unknown_room = 0;
  // Overwriting is enough, as every unknown row shows the same text.
  for (const auto& row : rows_)
    if (!row.second) unknown_room = QFontMetrics(ui_font(12, true)).horizontalAdvance(value_text(row.second)) + 4;
  // The largest of three floors wins: the general minimum, room for bars with numbers, and room
  // for the unknown text beside the labels.
  setMinimumWidth(std::max(
      {std::min(width_, BAR_CHART_MIN_WIDTH), bar_chart_min_width(value_room()), BAR_LABEL_WIDTH + unknown_room}));
  updateGeometry();
  update();
}

void BarChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), background_);
  if (rows_.empty()) return;
  std::vector<long long> values;
  // A missing count goes in as 0 so that bars[i] still belongs to rows_[i]; the test on the
  // optional below keeps it from getting a bar.
  for (const auto& row : rows_) values.push_back(row.second.value_or(0));
  const auto bars = bar_chart_geometry(values, width(), row_height_, value_room());
  const QFont label_font = ui_font(12);
  const QFont value_font = ui_font(12, true);
  for (size_t i = 0; i < rows_.size(); ++i) {
    const BarGeometry& bar = bars[i];
    const QRect band(0, bar.y0, width(), bar.y1 - bar.y0);
    painter.setFont(label_font);
    painter.setPen(TEXT_MUTED);
    const QRect label_box(4, band.top(), BAR_LABEL_WIDTH - 8, band.height());
    // A label too long for its column is cut with an ellipsis instead of running into the bar.
    painter.drawText(label_box, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(rows_[i].first, Qt::ElideRight, label_box.width()));
    if (rows_[i].second && bar.bar_end > BAR_LABEL_WIDTH)
      painter.fillRect(QRect(BAR_LABEL_WIDTH, bar.y0, bar.bar_end - BAR_LABEL_WIDTH, bar.y1 - bar.y0), bar_colour_);
    painter.setFont(value_font);
    painter.setPen(rows_[i].second ? NORMAL_TEXT_COLOR : WARNING_FG);
    const int value_x = rows_[i].second ? bar.value_x : BAR_LABEL_WIDTH;
    painter.drawText(QRect(value_x, band.top(), std::max(0, width() - value_x), band.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, value_text(rows_[i].second));
  }
}

}  // namespace mirevo
