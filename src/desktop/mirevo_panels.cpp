// The Highlights card (run checklist, then the synopsis), the Recent News card, opening the
// saved report and the header logo.
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QUrl>
#include <QVBoxLayout>
#include <iostream>

#include "core/context.h"
#include "core/runtime_paths.h"
#include "desktop/bar_chart.h"
#include "desktop/message_box.h"
#include "desktop/mirevo_app.h"
#include "desktop/panel_text.h"
#include "desktop/run_outcome.h"
#include "desktop/theme.h"
#include "documents/toolkit.h"

namespace mirevo {

namespace {

const int HIGHLIGHTS_WRAP = 260;
const int NEWS_WRAP = 380;
const QColor STEP_DONE{0x0A, 0x7D, 0x28};
const QColor SNIPPET_COLOUR{0x33, 0x33, 0x33};

QString qt(const std::string& text) { return QString::fromStdString(text); }

QVBoxLayout* panel_layout(QWidget* inner) { return static_cast<QVBoxLayout*>(inner->layout()); }

QLabel* add_label(QWidget* inner, const QString& text, const QFont& font, const QColor& colour, int wrap, int above = 0,
                  int below = 0) {
  QLabel* label = make_label(inner, text, font, colour, wrap);
  label->setContentsMargins(0, above, 0, below);
  panel_layout(inner)->addWidget(label);
  return label;
}

/// A headline: link-styled text that opens its address on a left click, when it has one.
class HeadlineLabel : public QLabel {
 public:
  HeadlineLabel(QWidget* parent, std::function<void()> on_click) : QLabel(parent), on_click_(std::move(on_click)) {}

 protected:
  // Wrapped at its maximum width whatever width its layout offers, so as tall as that needs.
  int heightForWidth(int width) const override { return QLabel::heightForWidth(std::min(width, maximumWidth())); }
  QSize sizeHint() const override {
    const int width = std::min(maximumWidth(), QLabel::sizeHint().width());
    return {width, heightForWidth(width)};
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && on_click_) on_click_();
    QLabel::mouseReleaseEvent(event);
  }

 private:
  std::function<void()> on_click_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Step tracker

void MirevoApp::_start_step_tracking(const QString& species) {
  _steps = start_step_tracking(species.toStdString(), _now());
  _step_ptr = 0;
}

void MirevoApp::_update_steps_for_line(const QString& line) {
  if (update_steps_for_line(_steps, _step_ptr, line.toStdString(), _now())) _render_step_tracker();
}

void MirevoApp::_start_news_step() {
  _news_step = StepRecord{};
  _news_step.status = StepStatus::in_progress;
  _news_step.started = _now();
}

void MirevoApp::_finish_news_step() {
  finish_news_step(_news_step, _now());
  // A late result must not paint a finished run's checklist over what the card shows since.
  if (_running) _render_step_tracker();
}

void MirevoApp::_render_step_tracker() {
  if (_steps.empty() || _report_summary) return;
  _clear_highlights();
  const double now = _now();
  add_label(highlights_inner, "What's happening:", ui_font(13, true), NORMAL_TEXT_COLOR, 0, 0, 4);
  _render_one_step_row(highlights_inner, "Checking recent news", _news_step, now);
  for (const StepRecord& step : _steps) _render_one_step_row(highlights_inner, qt(step.label), step, now);
}

void MirevoApp::_render_one_step_row(QWidget* parent, const QString& label, const StepRecord& record, double now) {
  const QString text = qt(step_row_text(label.toStdString(), record, now));
  switch (record.status) {
    case StepStatus::done: add_label(parent, text, ui_font(11), STEP_DONE, HIGHLIGHTS_WRAP, 1, 1); break;
    case StepStatus::in_progress: add_label(parent, text, ui_font(11, true), ACCENT, HIGHLIGHTS_WRAP, 1, 1); break;
    case StepStatus::waiting: add_label(parent, text, ui_font(11), TEXT_MUTED, HIGHLIGHTS_WRAP, 1, 1); break;
    case StepStatus::stopped: add_label(parent, text, ui_font(11, true), WARNING_FG, HIGHLIGHTS_WRAP, 1, 1); break;
  }
}

void MirevoApp::_mark_steps_failed() {
  if (_steps.empty() || _report_summary) return;
  stop_steps(_steps);
  _render_step_tracker();
}

// ---------------------------------------------------------------------------------------------
// Highlights

void MirevoApp::_clear_highlights() { clear_panel(highlights_inner); }

void MirevoApp::_show_highlights_placeholder(const QString& text) {
  _clear_highlights();
  add_label(highlights_inner, text, ui_font(13, false, true), PLACEHOLDER_COLOR, HIGHLIGHTS_WRAP);
}

void MirevoApp::_populate_highlights(const torvane::Json& summary) {
  _clear_highlights();
  const Synopsis synopsis = build_synopsis(summary);
  QWidget* inner = highlights_inner;
  QVBoxLayout* layout = panel_layout(inner);

  add_label(inner, qt(synopsis.molecule), ui_font(15, true), NORMAL_TEXT_COLOR, HIGHLIGHTS_WRAP)
      ->setObjectName("molecule");
  add_label(inner, qt(synopsis.identity_line), ui_font(12), TEXT_MUTED, HIGHLIGHTS_WRAP, 0, 8);

  if (synopsis.has_warning()) {
    auto* box = new QFrame(inner);
    box->setObjectName("warning_box");
    box->setStyleSheet(
        QString("QFrame#warning_box { background: %1; border: 1px solid %2; }").arg(css(WARNING_BG), css(WARNING_FG)));
    auto* box_layout = new QVBoxLayout(box);
    box_layout->setContentsMargins(8, 6, 8, 0);
    box_layout->setSpacing(0);
    const int wrap = HIGHLIGHTS_WRAP - 18;
    QLabel* heading = make_label(box, "⚠ Check before relying on this", ui_font(13, true), WARNING_FG, wrap);
    heading->setContentsMargins(0, 0, 0, 2);
    box_layout->addWidget(heading);
    for (const auto& line : {synopsis.entity_type_warning, synopsis.indication_warning}) {
      if (!line) continue;
      QLabel* label = make_label(box, qt(*line), ui_font(12), WARNING_FG, wrap);
      label->setObjectName("warning_line");
      label->setContentsMargins(0, 0, 0, 6);
      box_layout->addWidget(label);
    }
    layout->addWidget(box);
    layout->addSpacing(8);
  }

  if (!synopsis.chart_rows.empty()) {
    add_label(inner, "At a glance", ui_font(13, true), NORMAL_TEXT_COLOR, 0, 0, 2);
    BarChart::Rows rows;
    for (const auto& [label, value] : synopsis.chart_rows) rows.emplace_back(qt(label), value);
    auto* chart = new BarChart(inner, CARD_BG, ACCENT, HIGHLIGHTS_WRAP);
    chart->setObjectName("chart");
    chart->set_data(rows);
    layout->addWidget(chart);
    layout->addSpacing(8);
  }

  if (!synopsis.verdict_lines.empty()) {
    add_label(inner, "Verdicts (computed, orientation only)", ui_font(13, true), NORMAL_TEXT_COLOR, 0, 0, 2);
    for (const std::string& line : synopsis.verdict_lines)
      add_label(inner, qt(line), ui_font(12), TEXT_MUTED, HIGHLIGHTS_WRAP)->setObjectName("verdict_line");
    layout->addSpacing(6);
  }

  if (const auto failed = failed_sources_of(summary); !failed.empty()) {
    QString names;
    for (std::size_t i = 0; i < failed.size(); ++i)
      names += (i == 0 ? "" : i + 1 == failed.size() ? " and " : ", ") + qt(failed[i].source);
    add_label(inner, "⚠ " + names + " did not answer in this run: counts shown as \"not known\" were not looked up.",
              ui_font(12, true), WARNING_FG, HIGHLIGHTS_WRAP, 0, 6)
        ->setObjectName("failed_sources_note");
  }

  if (!synopsis.oversight_lines.empty()) {
    add_label(inner, "Oversight status", ui_font(13, true), NORMAL_TEXT_COLOR, 0, 0, 2);
    for (const std::string& line : synopsis.oversight_lines)
      add_label(inner, qt(line), ui_font(12), TEXT_MUTED, HIGHLIGHTS_WRAP)->setObjectName("oversight_line");
    layout->addSpacing(6);
  }

  if (synopsis.synthesis_snippet) {
    add_label(inner, "AI synthesis (snippet)", ui_font(13, true), NORMAL_TEXT_COLOR, 0, 4, 2);
    add_label(inner, qt(*synopsis.synthesis_snippet), ui_font(12, false, true), SNIPPET_COLOUR, HIGHLIGHTS_WRAP)
        ->setObjectName("snippet");
  }

  if (_model_unavailable && !run_skips_model_) {
    QLabel* skipped = add_label(inner,
                                "⚠ Local AI was unreachable (" + *_model_unavailable +
                                    "). No search terms were expanded and no AI synthesis was written, so a drug "
                                    "class was searched only as typed and its counts may be 0.",
                                ui_font(12, true), WARNING_FG, HIGHLIGHTS_WRAP, 4, 4);
    skipped->setObjectName("model_warning");
  }

  add_label(inner, "Full detail is in the saved report -- use Open report under the status line.", ui_font(12),
            TEXT_MUTED, HIGHLIGHTS_WRAP, 10);
}

// ---------------------------------------------------------------------------------------------
// News

void MirevoApp::_clear_news_panel() { clear_panel(news_inner); }

void MirevoApp::_show_news_loading() {
  _clear_news_panel();
  add_label(news_inner, "Loading recent news…", ui_font(12, false, true), TEXT_MUTED, NEWS_WRAP);
}

void MirevoApp::_populate_news(const torvane::Json& articles) {
  _clear_news_panel();
  if (const std::string why = torvane::string_member(articles, "unreachable"); !why.empty()) {
    add_label(news_inner,
              "The news feed (Google News) could not be reached, so no headlines are shown: " +
                  qt(one_line_text(why, 200)) + ".",
              ui_font(12, false, true), WARNING_FG, NEWS_WRAP)
        ->setObjectName("news_unreachable");
    return;
  }
  int shown = 0;
  for (const torvane::Json& article : articles.is_array() ? articles : torvane::Json::array()) {
    if (!article.is_object()) continue;
    const std::string link = torvane::string_member(article, "link");
    std::function<void()> on_click;
    if (is_web_link(link)) {
      const QUrl url(qt(link));
      on_click = [this, url] {
        if (!open_url(url))
          show_error(
              this, "Couldn't open the headline",
              "No web browser could be started on this machine. The headline's address, to copy:\n" + url.toString());
      };
    }
    auto* title = new HeadlineLabel(news_inner, on_click);
    title->setObjectName("headline");
    title->setProperty("link", is_web_link(link) ? qt(link) : QString());
    title->setTextFormat(Qt::PlainText);
    title->setText(qt(one_line_text(torvane::string_member(article, "title"))));
    QFont font = ui_font(12);
    font.setUnderline(true);
    title->setFont(font);
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, ACCENT);
    title->setPalette(palette);
    title->setWordWrap(true);
    title->setMaximumWidth(NEWS_WRAP);
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    title->setCursor(Qt::PointingHandCursor);
    title->setContentsMargins(0, 4, 0, 0);
    panel_layout(news_inner)->addWidget(title);
    const std::string source_line = news_source_line(article);
    if (!source_line.empty())
      add_label(news_inner, qt(source_line), ui_font(10), TEXT_MUTED, NEWS_WRAP, 0, 4)->setObjectName("news_source");
    ++shown;
  }
  if (shown == 0)
    add_label(news_inner, "No recent news found for this search.", ui_font(12, false, true), TEXT_MUTED, NEWS_WRAP);
}

// ---------------------------------------------------------------------------------------------
// The report and the logo

void MirevoApp::on_open_report() {
  if (_report_path) _open_file(*_report_path, "report");
}

void MirevoApp::_open_file(const QString& relative, const QString& what) {
  const QString path = QDir(output_dir()).absoluteFilePath(relative);
  if (!QFileInfo(path).isFile()) {
    show_error(this, what == "report" ? QStringLiteral("Report not found") : "The " + what + " was not found",
               "Expected to find the " + what + " at:\n" + path);
    return;
  }
  if (!open_url(QUrl::fromLocalFile(path))) {
    show_error(this, "Couldn't open the " + what,
               "No application on this machine could open it.\n\nYou can find it in your file manager at:\n" + path);
  }
}

void MirevoApp::on_show_in_folder() {
  if (!_report_path) return;
  const QFileInfo file(QDir(output_dir()).absoluteFilePath(*_report_path));
  const QString folder = file.absolutePath();
  if (!QFileInfo(folder).isDir()) {
    show_error(this, "Folder not found", "Expected to find the report's folder at:\n" + folder);
    return;
  }
  if (!open_url(QUrl::fromLocalFile(folder)))
    show_error(this, "Couldn't open the folder",
               "No file manager could be started on this machine. The report is at:\n" + file.absoluteFilePath());
}

QImage load_logo_image(const QString& folder, const QSize& maximum) {
  const std::string program_folder = folder.toStdString();
  const auto found = torvane::find_logo_path(
      program_folder, torvane::packaged_logo_folder(torvane::detect_program_layout(program_folder)));
  if (!found) return {};
  QImageReader reader(qt(*found));
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) {
    std::cout << "[Logo] Found " << QFileInfo(qt(*found)).fileName().toStdString()
              << " but couldn't display it in the window (" << reader.errorString().toStdString() << ")." << std::endl;
    return {};
  }
  if (image.width() > maximum.width() || image.height() > maximum.height())
    image = image.scaled(maximum, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image;
}

void MirevoApp::_load_header_logo() {
  const QImage logo = load_logo_image(output_dir());
  if (logo.isNull()) return;
  logo_label->setPixmap(QPixmap::fromImage(logo));
  logo_label->show();
}

}  // namespace mirevo
