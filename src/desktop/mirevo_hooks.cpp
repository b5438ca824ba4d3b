// The intake flow, the step tracker and the highlights, news and report panels, reached from the
// window and the runner through these members. Until they are built, each shows at most its
// start-up text and otherwise does nothing; the runner works without them.
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "desktop/mirevo_app.h"
#include "desktop/theme.h"

namespace mirevo {

namespace {

void show_text(QWidget* inner, const QString& text, const QFont& font, const QColor& colour, int wrap) {
  MirevoApp::clear_panel(inner);
  inner->layout()->addWidget(make_label(inner, text, font, colour, wrap));
}

}  // namespace

void MirevoApp::_init_panels() {
  show_text(intake_inner,
            "Describe your asset in the box in the middle and press Enter -- you'll be asked a few quick questions, "
            "and what's resolved will show up here.",
            ui_font(11, false, true), TEXT_MUTED, 230);
  show_text(news_inner, "News for your target/molecule will appear here once you start a search.",
            ui_font(12, false, true), TEXT_MUTED, 380);
  _show_highlights_placeholder();
}

void MirevoApp::_load_header_logo() {}

void MirevoApp::on_submit_intake() {}

void MirevoApp::_on_action_button_click(const QString& mode) {
  if (mode == "running")
    on_stop();
  else if (mode == "report_ready")
    on_open_report();
  else
    on_submit_intake();
}

QString MirevoApp::_action_button_tooltip_text() const { return {}; }

void MirevoApp::on_attach_file() {}

void MirevoApp::on_clear_context() {}

void MirevoApp::on_open_report() {}

void MirevoApp::_start_step_tracking(const QString&) {}

void MirevoApp::_update_steps_for_line(const QString&) {}

void MirevoApp::_render_step_tracker() {}

void MirevoApp::_start_news_step() {}

void MirevoApp::_finish_news_step() {}

void MirevoApp::_show_highlights_placeholder(const QString& text) {
  show_text(highlights_inner, text, ui_font(13, false, true), PLACEHOLDER_COLOR, 260);
}

void MirevoApp::_populate_highlights(const torvane::Json&) {}

void MirevoApp::_show_news_loading() {}

void MirevoApp::_start_news_fetch(const QString&, long long) {}

void MirevoApp::_populate_news(const torvane::Json&) {}

}  // namespace mirevo
