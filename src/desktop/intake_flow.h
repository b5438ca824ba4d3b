#pragma once
// The decisions of the chat-style intake: which questions a parse leaves open, what the run gets
// as molecule, context and keywords, and the attachment list. The window supplies the previews
// and the dialogs through IntakeSteps; the order of the flow lives here.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/profile.h"
#include "core/vocab.h"
#include "platform/json.h"

namespace mirevo {

using torvane::MAX_ATTACHMENTS;
/// Characters of the description used as the molecule when the parse names none.
inline constexpr std::size_t MOLECULE_FROM_DESCRIPTION_LENGTH = 200;
using torvane::MAX_PREVIEW_KEYWORDS;
/// The class-expansion note explains what was searched; a longer one is cut.
inline constexpr std::size_t MAX_NOTE_LENGTH = 2000;

/// A finished preview's record, or the reason it failed.
struct PreviewOutcome {
  std::optional<torvane::Json> record;
  std::string error;
  /// The user (or the window closing) ended it: the flow stops without a word.
  bool cancelled = false;
};

/// Answer of the keyword dialog; `addition` is absent for a plain "Yes". `search_terms` holds the
/// list the user edited after "No, let me revise" (never empty then); absent, the agent builds its own.
struct KeywordAnswer {
  std::optional<std::string> addition;
  std::optional<std::vector<std::string>> search_terms = std::nullopt;
};

/// Everything the flow asks of the window. A null answer is a cancelled dialog.
class IntakeSteps {
 public:
  virtual ~IntakeSteps() = default;
  virtual PreviewOutcome first_preview(const std::string& description) = 0;
  /// The mechanism is empty when none was given (then not passed on).
  virtual PreviewOutcome second_preview(const std::string& description, const std::string& entity_type,
                                        const std::string& molecule, const std::string& moa) = 0;
  virtual std::optional<std::string> ask_entity_type(const std::optional<std::string>& guess) = 0;
  virtual std::optional<std::string> ask_single_choice(const std::string& title, const std::string& prompt,
                                                       const torvane::Vocabulary& choices,
                                                       const std::string& default_key) = 0;
  virtual std::optional<std::string> ask_text(const std::string& title, const std::string& prompt,
                                              const std::string& default_text) = 0;
  virtual std::optional<KeywordAnswer> ask_keyword_confirmation(const std::vector<std::string>& keywords,
                                                                const std::optional<std::string>& note) = 0;
  /// Called before the second preview starts.
  virtual void checking_keywords() = 0;
};

/// The run's intake as the questions resolved it. Its context is the user's own description (cut to
/// MAX_CONTEXT_LENGTH characters) with what the keyword dialog added, as entered; its search terms
/// are the user's own, empty to let the agent choose them. Beside it, what only the window keeps.
struct ResolvedIntake : torvane::Intake {
  std::string moa;
  /// The description was longer than MAX_CONTEXT_LENGTH characters and was cut.
  bool context_cut = false;
  /// Local AI's summary of the description, shown beside it as AI text; never the run's context.
  std::string ai_summary;
};

struct IntakeOutcome {
  enum class Kind { completed, preview_failed, cancelled };
  Kind kind = Kind::cancelled;
  /// The first preview's failure text (preview_failed).
  std::string error;
  ResolvedIntake intake;
};

/// A guess taken without asking: a vocabulary key (or, for the mechanism, any text) whose
/// confidence is exactly "high". nullopt means the question is asked.
std::optional<std::string> confident_guess(const torvane::Json& parsed, const std::string& field,
                                           const torvane::Vocabulary* vocabulary);

/// The parse's molecule, else the description's first 200 characters.
std::string resolve_molecule(const torvane::Json& parsed, const std::string& description);
inline constexpr std::size_t MAX_CONTEXT_LENGTH = 10000;

/// The description as the run's context: trimmed and cut to MAX_CONTEXT_LENGTH characters (*cut
/// says whether it was).
std::string resolve_context(const std::string& description, bool* cut = nullptr);
/// The parse's context summary, one line; empty when there is none or it only repeats the
/// description.
std::string resolve_ai_summary(const torvane::Json& parsed, const std::string& description);
/// The second preview's keywords, else the molecule alone.
std::vector<std::string> preview_keywords(const torvane::Json& preview, const std::string& molecule);
/// The search terms of the keyword editor's text: one per line, trimmed, blank lines dropped.
std::vector<std::string> search_terms_from_lines(const std::string& text);
/// The context with the keyword dialog's addition after an empty line.
std::string context_with_addition(const std::string& context, const std::optional<std::string>& addition);

/// The questions' titles and prompts, the same in every front end.
inline constexpr const char* STAGE_TITLE = "Development stage";
inline constexpr const char* STAGE_PROMPT = "What stage of development is this asset at?";
inline constexpr const char* SPECIES_TITLE = "Species";
inline constexpr const char* SPECIES_PROMPT = "Is this for human or animal/veterinary use?";
inline constexpr const char* MECHANISM_TITLE = "Mechanism of action";
inline constexpr const char* MECHANISM_PROMPT =
    "What's the mechanism of action, if known?\n(You can leave this blank.)";

/// What the flow waits for next.
struct IntakeRequest {
  enum class Kind { first_preview, entity_type, stage, species, mechanism, second_preview, keywords, finished };
  Kind kind = Kind::finished;
  /// entity_type: the parse's guess, if it is a vocabulary key. stage, species: the key to
  /// preselect. mechanism: the text to start from.
  std::optional<std::string> preset;
  /// second_preview: what it is made for (the mechanism empty when none was given).
  std::string entity_type;
  std::string molecule;
  std::string moa;
  /// keywords: the list to confirm and the class-expansion note.
  std::vector<std::string> keywords;
  std::optional<std::string> note;
};

/// The intake questions as a sequence of requests and answers, so that a front end can wait for
/// each (a preview's process, a dialog) without blocking. Every answer returns the next request;
/// `finished` leaves the result in outcome(). An answer that does not fit the pending request
/// (late, or after the end) changes nothing and repeats the pending request.
class IntakeQuestions {
 public:
  explicit IntakeQuestions(std::string description);
  /// The first request: the first preview.
  IntakeRequest start();
  /// The answer to a first_preview or second_preview request.
  IntakeRequest preview_done(const PreviewOutcome& preview);
  /// The answer to entity_type, stage, species or mechanism; nullopt cancels the intake.
  IntakeRequest answered(const std::optional<std::string>& answer);
  /// The answer to keywords; nullopt cancels the intake.
  IntakeRequest keywords_answered(const std::optional<KeywordAnswer>& answer);
  const IntakeRequest& pending() const { return pending_; }
  const IntakeOutcome& outcome() const { return outcome_; }
  const std::string& description() const { return description_; }

 private:
  IntakeRequest ask(IntakeRequest::Kind kind);
  IntakeRequest after(IntakeRequest::Kind answered_kind);
  IntakeRequest finish(IntakeOutcome::Kind kind);

  std::string description_;
  torvane::Json parsed_ = torvane::Json::object();
  /// What the questions have resolved so far.
  ResolvedIntake intake_;
  IntakeRequest pending_;
  IntakeOutcome outcome_;
};

/// Runs the questions from the first preview to the keyword confirmation, in the flow's order,
/// each step answered by `steps` as it is asked.
IntakeOutcome run_intake_questions(const std::string& description, IntakeSteps& steps);

enum class AttachResult { added, duplicate, limit_reached };

/// Appends a path not yet in the list, while fewer than MAX_ATTACHMENTS are attached.
AttachResult add_attachment(std::vector<std::string>& paths, const std::string& path);
/// Drops every equal path.
void remove_attachment(std::vector<std::string>& paths, const std::string& path);
/// The chip's text: the path's last component.
std::string attachment_chip_name(const std::string& path);

}  // namespace mirevo
