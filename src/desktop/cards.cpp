#include "desktop/cards.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>

#include "core/protocol.h"
#include "core/vocab.h"
#include "desktop/bar_chart.h"
#include "desktop/buttons.h"
#include "desktop/panel_text.h"
#include "desktop/run_outcome.h"
#include "desktop/theme.h"
#include "desktop/tool_tip.h"

namespace mirevo {

namespace {

// Wrap widths: the left column's cards, the news in the centre, the Highlights on the right (its
// narrowest width less its margins, so nothing is clipped there).
const int INTAKE_WRAP = 230;
const int NEWS_WRAP = 380;
const int HIGHLIGHTS_WRAP = 260;
const QColor STEP_DONE{0x0A, 0x7D, 0x28};
const QColor SNIPPET_COLOUR{0x33, 0x33, 0x33};

QString qt(const std::string& text) { return QString::fromStdString(text); }

void set_background(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

QVBoxLayout* layout_of(QWidget* content) { return static_cast<QVBoxLayout*>(content->layout()); }

QLabel* add_to(QWidget* content, const QString& text, const QFont& font, const QColor& colour, int wrap, int above = 0,
               int below = 0) {
  QLabel* label = make_label(content, text, font, colour, wrap);
  label->setContentsMargins(0, above, 0, below);
  layout_of(content)->addWidget(label);
  return label;
}

template <typename Button>
Button* option_button(QWidget* parent, const QString& text, int pixels, const QColor& background) {
  auto* button = new Button(QString(text).replace('&', "&&"), parent);  // "&" is not a shortcut mark here
  button->setFont(ui_font(pixels));
  button->setCursor(Qt::PointingHandCursor);
  QPalette palette = button->palette();
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::WindowText, NORMAL_TEXT_COLOR);
  button->setPalette(palette);
  return button;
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
// The frame

Card::Card(QWidget* parent, const QString& title, const QColor& background) : QFrame(parent), background_(background) {
  setObjectName("card");
  setStyleSheet(QString("QFrame#card { background: %1; border: 1px solid %2; border-radius: 6px; }")
                    .arg(css(background), css(CARD_BORDER)));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  auto* heading = make_label(this, title, ui_font(14, true), ACCENT);
  heading->setContentsMargins(10, 8, 10, 0);
  layout->addWidget(heading);
}

QWidget* Card::add_content(const QString& name, int horizontal, int vertical, bool scrolling) {
  auto* content = new QWidget;
  content->setObjectName(name);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(horizontal, vertical, horizontal, vertical);
  layout->setSpacing(0);
  if (!scrolling) {
    content->setParent(this);
    static_cast<QVBoxLayout*>(this->layout())->addWidget(content);
    return content;
  }
  auto* scroller = new QScrollArea(this);
  scroller->setObjectName("card_scroller");
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setWidgetResizable(true);
  scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroller->setWidget(content);
  scroller->setMinimumHeight(90);  // a synopsis' first lines
  set_background(scroller->viewport(), background_);
  set_background(content, background_);
  layout->setAlignment(Qt::AlignTop);
  static_cast<QVBoxLayout*>(this->layout())->addWidget(scroller, 1);
  return content;
}

void Card::clear(QWidget* content) {
  QLayout* layout = content->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    if (QLayout* child = item->layout()) {
      // A nested layout's widgets belong to the content; deleting the layout leaves them.
      while (QLayoutItem* nested = child->takeAt(0)) {
        if (QWidget* widget = nested->widget()) {
          widget->hide();
          widget->deleteLater();
        }
        delete nested;
      }
    }
    delete item;
  }
  for (QWidget* child : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    child->hide();
    child->deleteLater();
  }
}

// ---------------------------------------------------------------------------------------------
// Resolved Intake

ResolvedIntakeCard::ResolvedIntakeCard(QWidget* parent) : Card(parent, "Resolved Intake", CARD_BG) {
  inner_ = add_content("intake_inner", 8, 6, false);
}

void ResolvedIntakeCard::show_placeholder() {
  clear(inner_);
  add_to(inner_,
         "Describe your asset in the box in the middle and press Enter -- you'll be asked a few quick questions, and "
         "what's resolved will show up here.",
         ui_font(11, false, true), TEXT_MUTED, INTAKE_WRAP);
}

void ResolvedIntakeCard::show_intake(const ResolvedIntake& intake) {
  clear(inner_);
  std::vector<std::pair<QString, QString>> rows = {
      {"Molecule", qt(intake.molecule)},
      {"Entity type", qt(torvane::label_of(torvane::ENTITY_TYPES(), intake.entity_type))},
      {"Stage", qt(torvane::label_of(torvane::STAGES(), intake.stage))},
      {"Species", qt(torvane::label_of(torvane::SPECIES(), intake.species.key()))},
      {"MOA", intake.moa.empty() ? QStringLiteral("Not specified") : qt(intake.moa)},
  };
  // Only a revised list is the user's own; otherwise the agent chooses the terms during the run.
  if (!intake.search_terms.empty()) {
    QStringList terms;
    for (const std::string& term : intake.search_terms) terms << qt(term);
    rows.emplace_back("Search terms", terms.join(", "));
  }
  // The run's context is the user's own text; the model's summary is only shown, and says whose it is.
  rows.emplace_back(
      "Context (your words, as sent)",
      qt(one_line_text(intake.context.value_or(""), 160)) +
          (intake.context_cut ? QString(" -- cut to its first %1 characters").arg(MAX_CONTEXT_LENGTH) : QString()));
  if (!intake.ai_summary.empty()) rows.emplace_back("AI summary (local AI's reading, not sent)", qt(intake.ai_summary));
  for (const auto& [label, value] : rows) {
    layout_of(inner_)->addSpacing(6);
    add_to(inner_, label, ui_font(10, true), TEXT_MUTED, INTAKE_WRAP);
    add_to(inner_, value.isEmpty() ? QStringLiteral("—") : value, ui_font(12), NORMAL_TEXT_COLOR, INTAKE_WRAP);
  }
  layout_of(inner_)->addSpacing(8);
  QPushButton* again = make_subtle_button(
      inner_, QStringLiteral("✕ Start over"), [this] { emit start_over(); }, CARD_BG, TEXT_MUTED);
  again->setObjectName("start_over");
  layout_of(inner_)->addWidget(again, 0, Qt::AlignLeft);
}

// ---------------------------------------------------------------------------------------------
// Options

OptionsCard::OptionsCard(QWidget* parent) : Card(parent, "Options", CARD_BG) {
  QWidget* options = add_content("options", 8, 6, false);
  skip_model_ = option_button<QCheckBox>(
      options, "Skip local AI (no reading of your\ndescription, term expansion\nor AI synthesis)", 12, CARD_BG);
  skip_model_->setObjectName("no_ollama");
  new ToolTip(skip_model_, QStringLiteral("Runs without the local model: your description is not read for its "
                                          "type and stage (you are asked instead), a drug class is searched only "
                                          "as typed, and the report has no AI synthesis."));
  skip_trials_ = option_button<QCheckBox>(options, "Skip related-trials\ncross-reference", 12, CARD_BG);
  skip_trials_->setObjectName("no_trials");
  full_search_ = option_button<QCheckBox>(options, "Full search\n(ignore the last run)", 12, CARD_BG);
  full_search_->setObjectName("full_search");
  new ToolTip(full_search_, QStringLiteral("Adverse events and recalls are normally reported only since your last "
                                           "run on the same asset. Tick this to report everything available."));
  QVBoxLayout* layout = layout_of(options);
  for (QCheckBox* box : {skip_model_, skip_trials_, full_search_}) {
    if (box != skip_model_) layout->addSpacing(6);
    layout->addWidget(box);
    connect(box, &QCheckBox::toggled, this, [this, box](bool on) { emit option_changed(box->objectName(), on); });
  }
}

// ---------------------------------------------------------------------------------------------
// Report Hub

ReportHubCard::ReportHubCard(QWidget* parent) : Card(parent, "Report Hub", TINT_BG) {
  QWidget* hub = add_content("report_hub_inner", 8, 6, false);
  QVBoxLayout* layout = layout_of(hub);
  layout->addWidget(make_label(hub, "(select report)", ui_font(11, false, true), TEXT_MUTED));
  layout->addSpacing(8);
  group_ = new QButtonGroup(this);
  group_->setObjectName("report_hub");
  auto add_radio = [&](std::string_view key, int above) {
    const std::string_view text = torvane::report_type_names(key)->hub_choice;
    auto* radio = option_button<QRadioButton>(hub, QString::fromUtf8(text.data(), qsizetype(text.size())), 12, TINT_BG);
    radio->setObjectName("report_" + qt(std::string(key)));
    radio->setProperty("key", qt(std::string(key)));
    group_->addButton(radio);
    layout->addSpacing(above);
    layout->addWidget(radio);
    return radio;
  };
  add_radio(torvane::PRE_SCREEN_REPORT, 0)->setChecked(true);
  generate_plan_ =
      option_button<QCheckBox>(hub, "   + Also generate Product Dev\n     Plan + Investor Deck (beta)", 11, TINT_BG);
  generate_plan_->setObjectName("generate_plan");
  new ToolTip(generate_plan_, QStringLiteral("Adds two extra files alongside the main report:\n"
                                             "a Product Development Plan (.docx) and a\n"
                                             "draft Investor Deck (.pptx), built from this run's\n"
                                             "findings plus the mechanism of action you're\n"
                                             "asked about below. Both are drafts meant to be\n"
                                             "edited, not used as-is."));
  layout->addSpacing(2);
  layout->addWidget(generate_plan_);
  layout->addSpacing(10);
  // The plan's check box sits under the pre-screen; the other report types follow it in order.
  for (const auto& names : torvane::REPORT_TYPE_NAMES)
    if (names.key != torvane::PRE_SCREEN_REPORT) add_radio(names.key, 4);
  connect(group_, &QButtonGroup::buttonToggled, this, [this](QAbstractButton* radio, bool on) {
    if (on) emit report_type_changed(radio->property("key").toString());
  });
}

QString ReportHubCard::report_type() const {
  QAbstractButton* checked = group_->checkedButton();
  return checked ? checked->property("key").toString() : qt(std::string(torvane::PRE_SCREEN_REPORT));
}

void ReportHubCard::set_report_type(const QString& key) {
  for (QAbstractButton* radio : group_->buttons())
    if (radio->property("key").toString() == key) radio->setChecked(true);
}

// ---------------------------------------------------------------------------------------------
// News

NewsCard::NewsCard(QWidget* parent) : Card(parent, "Recent News", CARD_BG) {
  inner_ = add_content("news_inner", 10, 8, true);
}

void NewsCard::show_start() {
  clear(inner_);
  add_to(inner_, "News for your target/molecule will appear here once you start a search.", ui_font(12, false, true),
         TEXT_MUTED, NEWS_WRAP);
}

void NewsCard::show_loading() {
  clear(inner_);
  add_to(inner_, "Loading recent news…", ui_font(12, false, true), TEXT_MUTED, NEWS_WRAP);
}

void NewsCard::show_articles(const torvane::Json& articles) {
  clear(inner_);
  if (const std::string why = torvane::string_member(articles, "unreachable"); !why.empty()) {
    add_to(inner_,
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
    if (is_web_link(link)) on_click = [this, url = QUrl(qt(link))] { emit headline_clicked(url); };
    auto* title = new HeadlineLabel(inner_, on_click);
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
    layout_of(inner_)->addWidget(title);
    const std::string source_line = news_source_line(article);
    if (!source_line.empty())
      add_to(inner_, qt(source_line), ui_font(10), TEXT_MUTED, NEWS_WRAP, 0, 4)->setObjectName("news_source");
    ++shown;
  }
  if (shown == 0)
    add_to(inner_, "No recent news found for this search.", ui_font(12, false, true), TEXT_MUTED, NEWS_WRAP);
}

// ---------------------------------------------------------------------------------------------
// Highlights

HighlightsCard::HighlightsCard(QWidget* parent) : Card(parent, "Highlights", CARD_BG) {
  inner_ = add_content("highlights_inner", 8, 6, true);
}

QLabel* HighlightsCard::add_label(const QString& text, const QFont& font, const QColor& colour, int wrap, int above,
                                  int below) {
  return add_to(inner_, text, font, colour, wrap, above, below);
}

void HighlightsCard::show_placeholder(const QString& text) {
  clear(inner_);
  add_label(text, ui_font(13, false, true), PLACEHOLDER_COLOR, HIGHLIGHTS_WRAP);
}

void HighlightsCard::show_steps(const std::vector<std::pair<QString, StepRecord>>& steps, double now) {
  clear(inner_);
  add_label("What's happening:", ui_font(13, true), NORMAL_TEXT_COLOR, 0, 0, 4);
  for (const auto& [label, record] : steps) {
    const QString text = qt(step_row_text(label.toStdString(), record, now));
    switch (record.status) {
      case StepStatus::done: add_label(text, ui_font(11), STEP_DONE, HIGHLIGHTS_WRAP, 1, 1); break;
      case StepStatus::in_progress: add_label(text, ui_font(11, true), ACCENT, HIGHLIGHTS_WRAP, 1, 1); break;
      case StepStatus::waiting: add_label(text, ui_font(11), TEXT_MUTED, HIGHLIGHTS_WRAP, 1, 1); break;
      case StepStatus::stopped: add_label(text, ui_font(11, true), WARNING_FG, HIGHLIGHTS_WRAP, 1, 1); break;
    }
  }
}

void HighlightsCard::show_summary(const torvane::Json& summary, const std::optional<QString>& model_unreachable) {
  clear(inner_);
  const Synopsis synopsis = build_synopsis(summary);
  QVBoxLayout* layout = layout_of(inner_);
  // Headings wrap like the lines under them: the column is narrower than a long bold heading.
  auto heading = [this](const QString& text, int above = 0) {
    return add_label(text, ui_font(13, true), NORMAL_TEXT_COLOR, HIGHLIGHTS_WRAP, above, 2);
  };

  add_label(qt(synopsis.molecule), ui_font(15, true), NORMAL_TEXT_COLOR, HIGHLIGHTS_WRAP)->setObjectName("molecule");
  add_label(qt(synopsis.identity_line), ui_font(12), TEXT_MUTED, HIGHLIGHTS_WRAP, 0, 8);

  if (synopsis.has_warning()) {
    auto* box = new QFrame(inner_);
    box->setObjectName("warning_box");
    box->setStyleSheet(
        QString("QFrame#warning_box { background: %1; border: 1px solid %2; }").arg(css(WARNING_BG), css(WARNING_FG)));
    auto* box_layout = new QVBoxLayout(box);
    box_layout->setContentsMargins(8, 6, 8, 0);
    box_layout->setSpacing(0);
    const int wrap = HIGHLIGHTS_WRAP - 18;
    QLabel* title = make_label(box, "⚠ Check before relying on this", ui_font(13, true), WARNING_FG, wrap);
    title->setContentsMargins(0, 0, 0, 2);
    box_layout->addWidget(title);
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
    heading("At a glance");
    BarChart::Rows rows;
    for (const auto& [label, value] : synopsis.chart_rows) rows.emplace_back(qt(label), value);
    auto* chart = new BarChart(inner_, CARD_BG, ACCENT, HIGHLIGHTS_WRAP);
    chart->setObjectName("chart");
    chart->set_data(rows);
    layout->addWidget(chart);
    layout->addSpacing(8);
  }

  if (!synopsis.verdict_lines.empty()) {
    heading("Verdicts (computed, orientation only)")->setObjectName("verdicts_heading");
    for (const std::string& line : synopsis.verdict_lines)
      add_label(qt(line), ui_font(12), TEXT_MUTED, HIGHLIGHTS_WRAP)->setObjectName("verdict_line");
    layout->addSpacing(6);
  }

  if (const auto failed = failed_sources_of(summary); !failed.empty()) {
    QString names;
    for (std::size_t i = 0; i < failed.size(); ++i)
      names += (i == 0 ? "" : i + 1 == failed.size() ? " and " : ", ") + qt(failed[i].source);
    add_label("⚠ " + names + " did not answer in this run: counts shown as \"not known\" were not looked up.",
              ui_font(12, true), WARNING_FG, HIGHLIGHTS_WRAP, 0, 6)
        ->setObjectName("failed_sources_note");
  }

  if (!synopsis.oversight_lines.empty()) {
    heading("Oversight status");
    for (const std::string& line : synopsis.oversight_lines)
      add_label(qt(line), ui_font(12), TEXT_MUTED, HIGHLIGHTS_WRAP)->setObjectName("oversight_line");
    layout->addSpacing(6);
  }

  if (synopsis.synthesis_snippet) {
    heading("AI synthesis (snippet)", 4);
    add_label(qt(*synopsis.synthesis_snippet), ui_font(12, false, true), SNIPPET_COLOUR, HIGHLIGHTS_WRAP)
        ->setObjectName("snippet");
  }

  if (model_unreachable) {
    add_label("⚠ Local AI was unreachable (" + *model_unreachable +
                  "). No search terms were expanded and no AI synthesis was written, so a drug class was searched "
                  "only as typed and its counts may be 0.",
              ui_font(12, true), WARNING_FG, HIGHLIGHTS_WRAP, 4, 4)
        ->setObjectName("model_warning");
  }

  add_label("Full detail is in the saved report -- use Open report under the status line.", ui_font(12), TEXT_MUTED,
            HIGHLIGHTS_WRAP, 10);
}

}  // namespace mirevo
