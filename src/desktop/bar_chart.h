#pragma once
#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

#include "desktop/theme.h"

namespace mirevo {

/// Horizontal bars with a label column, square-root scaled so that one large count does not
/// flatten the others. A row without a value (its lookup did not answer) has no bar and reads
/// "not known".
class BarChart : public QWidget {
  Q_OBJECT
 public:
  using Rows = std::vector<std::pair<QString, std::optional<long long>>>;

  BarChart(QWidget* parent, const QColor& background, const QColor& bar_colour = ACCENT, int width = 220,
           int row_height = 22);

  void set_data(const Rows& rows);
  const Rows& rows() const { return rows_; }
  /// Width kept right of the longest bar: the widest number, its gap and a margin.
  int value_room() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor background_;
  QColor bar_colour_;
  int width_;
  int row_height_;
  Rows rows_;
};

}  // namespace mirevo
