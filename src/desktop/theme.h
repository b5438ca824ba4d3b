#pragma once
// Colours, fonts and the label factory every part of the window uses.
//
// Font sizes are pixel sizes (the wrap widths are pixels too); the nearest sans-serif and
// monospaced families stand in where Helvetica and Menlo are missing.
#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace mirevo {

inline const QColor WINDOW_BG{0xF4, 0xF6, 0xFA};
inline const QColor CARD_BG{0xFF, 0xFF, 0xFF};
inline const QColor CARD_BORDER{0xDD, 0xE2, 0xEA};
inline const QColor TEXT_MUTED{0x6B, 0x72, 0x80};
inline const QColor ACCENT{0x11, 0x55, 0xCC};
inline const QColor WARNING_BG{0xFD, 0xEE, 0xEE};
inline const QColor WARNING_FG{0xB0, 0x00, 0x20};
inline const QColor TINT_BG{0xEA, 0xF1, 0xFB};
inline const QColor COMPOSE_BORDER{0x3F, 0xA7, 0x6B};
inline const QColor PLACEHOLDER_COLOR{0x99, 0x99, 0x99};
inline const QColor NORMAL_TEXT_COLOR{0x00, 0x00, 0x00};

// Status line colours.
inline const QColor STATUS_BUSY{0x55, 0x55, 0x55};
inline const QColor STATUS_WARN{0xB0, 0x80, 0x00};
inline const QColor STATUS_FAIL{0xB0, 0x00, 0x20};
inline const QColor STATUS_DONE{0x0A, 0x7D, 0x28};

/// "#RRGGBB", for style sheets.
QString css(const QColor& colour);

/// No text of the window is smaller than this many points.
inline constexpr int MIN_POINTS = 9;

/// The sans-serif family at `points` (at least MIN_POINTS), so text follows the screen's resolution.
QFont ui_font(int points, bool bold = false, bool italic = false);
/// The monospaced family at `points` (at least MIN_POINTS).
QFont mono_font(int points);

/// A plain-text label (outside text is never read as markup). With wrap > 0 it wraps and is at
/// most that many pixels wide.
QLabel* make_label(QWidget* parent, const QString& text, const QFont& font, const QColor& colour, int wrap = 0);

}  // namespace mirevo
