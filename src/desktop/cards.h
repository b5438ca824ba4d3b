#pragma once
// The window's cards, one class each: a card owns its widgets, shows what the window hands it and
// says (as a signal) what the user chose there; the window wires them. Tests find the widgets
// inside by their object names (intake_inner, no_ollama, report_pre_screen, news_inner,
// highlights_inner ...).
#include <QFrame>
#include <QString>
#include <QUrl>
#include <optional>
#include <utility>
#include <vector>

#include "desktop/intake_flow.h"
#include "desktop/step_tracker.h"
#include "platform/json.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace mirevo {

/// A titled, rounded frame.
class Card : public QFrame {
  Q_OBJECT
 public:
  Card(QWidget* parent, const QString& title, const QColor& background);

 protected:
  /// The card's content below its title; `scrolling` content scrolls inside the card when it
  /// outgrows it, so the page keeps its height.
  QWidget* add_content(const QString& name, int horizontal, int vertical, bool scrolling);
  /// Removes every widget of the content (hidden at once, deleted later: a button may clear the
  /// card it sits in).
  static void clear(QWidget* content);

  QColor background_;
};

/// What the intake questions resolved, or how to start.
class ResolvedIntakeCard : public Card {
  Q_OBJECT
 public:
  explicit ResolvedIntakeCard(QWidget* parent);
  void show_placeholder();
  void show_intake(const ResolvedIntake& intake);

 signals:
  /// "✕ Start over" was pressed.
  void start_over();

 private:
  QWidget* inner_ = nullptr;
};

/// What the run leaves out or searches again.
class OptionsCard : public Card {
  Q_OBJECT
 public:
  explicit OptionsCard(QWidget* parent);
  QCheckBox* skip_model() const { return skip_model_; }
  QCheckBox* skip_trials() const { return skip_trials_; }
  QCheckBox* full_search() const { return full_search_; }

 signals:
  /// One option was ticked or unticked (its object name).
  void option_changed(const QString& name, bool on);

 private:
  QCheckBox* skip_model_ = nullptr;
  QCheckBox* skip_trials_ = nullptr;
  QCheckBox* full_search_ = nullptr;
};

/// Which report the next run writes, and whether the plan and deck come with it.
class ReportHubCard : public Card {
  Q_OBJECT
 public:
  explicit ReportHubCard(QWidget* parent);
  /// The selected report type's key (`pre_screen` ...).
  QString report_type() const;
  /// Selects a report type; an unknown key changes nothing.
  void set_report_type(const QString& key);
  QCheckBox* generate_plan() const { return generate_plan_; }

 signals:
  void report_type_changed(const QString& key);

 private:
  QButtonGroup* group_ = nullptr;
  QCheckBox* generate_plan_ = nullptr;
};

/// The headlines of the last search.
class NewsCard : public Card {
  Q_OBJECT
 public:
  explicit NewsCard(QWidget* parent);
  /// Before any search.
  void show_start();
  void show_loading();
  /// An array of articles, or {"unreachable": why} when the feed did not answer.
  void show_articles(const torvane::Json& articles);

 signals:
  /// A headline with a web address was clicked.
  void headline_clicked(const QUrl& url);

 private:
  QWidget* inner_ = nullptr;
};

/// The run's checklist while it runs, then the synopsis of its summary.
class HighlightsCard : public Card {
  Q_OBJECT
 public:
  explicit HighlightsCard(QWidget* parent);
  void show_placeholder(const QString& text);
  /// The checklist: each step's label and record, as of `now`.
  void show_steps(const std::vector<std::pair<QString, StepRecord>>& steps, double now);
  /// The synopsis of a summary record; `model_unreachable` says why the local model was not used
  /// when the user did not choose so.
  void show_summary(const torvane::Json& summary, const std::optional<QString>& model_unreachable);

 private:
  QLabel* add_label(const QString& text, const QFont& font, const QColor& colour, int wrap, int above = 0,
                    int below = 0);
  QWidget* inner_ = nullptr;
};

}  // namespace mirevo
