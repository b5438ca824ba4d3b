#include "desktop/theme.h"

#include <QLabel>
#include <QPalette>

namespace mirevo {

namespace {

/// A wrapping label that asks for its text's natural width up to the wrap width, where a plain
/// word-wrapped QLabel guesses a narrow one.
class WrappedLabel : public QLabel {
 public:
  WrappedLabel(QWidget* parent, int wrap) : QLabel(parent), wrap_(wrap) {
    setWordWrap(true);
    setMaximumWidth(wrap);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  }
  QSize sizeHint() const override {
    int widest = 0;
    for (const QString& line : text().split('\n')) widest = std::max(widest, fontMetrics().horizontalAdvance(line));
    const QMargins m = contentsMargins();
    const int w = std::min(wrap_, widest + m.left() + m.right() + 2 * margin() + 1);
    return {w, heightForWidth(w)};
  }
  // Layouts ask for the height at the width they offer, which can be wider than the label will
  // ever be; the text wraps at the narrower width, so that is the height it needs.
  int heightForWidth(int width) const override { return QLabel::heightForWidth(std::min(width, maximumWidth())); }
  // Narrow enough to give way, but claiming only its natural height: the page's layouts ask
  // heightForWidth for the real width, while a minimum height taken at the narrowest width
  // would make the scrolled page far taller than its content.
  QSize minimumSizeHint() const override {
    const QSize natural = sizeHint();
    return {std::min(natural.width(), 120), natural.height()};
  }

 private:
  int wrap_;
};

}  // namespace

QString css(const QColor& colour) { return colour.name(QColor::HexRgb); }

QFont ui_font(int points, bool bold, bool italic) {
  QFont font;
  font.setFamilies({"Helvetica", "Liberation Sans", "Arimo", "DejaVu Sans"});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(std::max(MIN_POINTS, points));
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

QFont mono_font(int points) {
  QFont font;
  font.setFamilies({"Menlo", "DejaVu Sans Mono", "Liberation Mono"});
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPointSize(std::max(MIN_POINTS, points));
  return font;
}

QLabel* make_label(QWidget* parent, const QString& text, const QFont& font, const QColor& colour, int wrap) {
  QLabel* label = wrap > 0 ? new WrappedLabel(parent, wrap) : new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

}  // namespace mirevo
