/*
 * Decides which intake question comes next and gathers the answers into the run's intake.
 * IntakeQuestions is a state machine: the pending request says what is awaited, a fitting answer
 * is stored, and the next request is returned until the kind is `finished`. The first preview's
 * parse supplies guesses that either preselect a question or, when confident, replace it. The
 * second preview needs the entity type, mechanism and molecule and so comes after those are
 * settled. run_intake_questions drives the same machine in a blocking loop, and the free functions
 * around it clean up text and keep the attachment list.
 */
#include "desktop/intake_flow.h"

#include <algorithm>
#include <filesystem>

#include "core/text.h"
#include "desktop/panel_text.h"
#include "platform/unicode.h"

namespace mirevo {

using namespace torvane;

namespace {

// Blankness is judged on the trimmed text, but a value that passes is returned with its
// surrounding spaces intact.
std::string nonblank_member(const Json& record, std::string_view key) {
  std::string value = string_member(record, key);
  return trim(value).empty() ? std::string() : value;
}

// The guess to preselect: a key of the vocabulary, else the fallback.
std::string preselection(const Json& parsed, const std::string& field, const Vocabulary& vocabulary,
                         const std::string& fallback) {
  std::string guess = string_member(parsed, field + "_guess");
  return has_key(vocabulary, guess) ? guess : fallback;
}

}  // namespace

std::optional<std::string> confident_guess(const Json& parsed, const std::string& field, const Vocabulary* vocabulary) {
  std::string guess = nonblank_member(parsed, field + "_guess");
  // A confidence that is missing or has any other value, such as "medium", leads to the question
  // being asked.
  if (guess.empty() || string_member(parsed, field + "_confidence") != "high") return std::nullopt;
  if (vocabulary && !has_key(*vocabulary, guess)) return std::nullopt;
  return guess;
}

std::string resolve_molecule(const Json& parsed, const std::string& description) {
  std::string molecule = nonblank_member(parsed, "molecule");
  return molecule.empty() ? take_cp(description, MOLECULE_FROM_DESCRIPTION_LENGTH) : molecule;
}

std::string resolve_context(const std::string& description, bool* cut) {
  // Trimming before the cut keeps outer blanks from using up the limit: 10,000 characters with
  // three spaces in front are kept whole.
  const std::string context = trim(description);
  const std::string kept = take_cp(context, MAX_CONTEXT_LENGTH);
  // `kept` is a beginning of `context`, so a smaller byte size means that something was dropped.
  if (cut) *cut = kept.size() < context.size();
  return kept;
}

std::string resolve_ai_summary(const Json& parsed, const std::string& description) {
  std::string summary = one_line_text(nonblank_member(parsed, "context_summary"), 1000);
  return summary == clean_text(description) ? std::string() : summary;
}

std::vector<std::string> preview_keywords(const Json& preview, const std::string& molecule) {
  std::vector<std::string> keywords;
  for (const std::string& keyword : string_items(preview, "keywords_preview")) {
    // Blank keywords are not pushed and so do not count towards the limit.
    if (keywords.size() == MAX_PREVIEW_KEYWORDS) break;
    std::string shown = one_line_text(keyword);
    if (!shown.empty()) keywords.push_back(shown);
  }
  // The result is never empty, which gives the dialog something to confirm even after a failed
  // second preview.
  if (keywords.empty()) keywords.push_back(molecule);
  return keywords;
}

std::vector<std::string> search_terms_from_lines(const std::string& text) {
  std::vector<std::string> terms;
  std::size_t start = 0;
  // For "a\n\nb" (size 4) the pieces are 0-1 "a", 2-2 empty and dropped, 3-4 "b"; start then
  // becomes 5 and the loop ends. With <= a text ending in a line break gets one more, empty piece,
  // which is dropped too.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    // Replacing npos matters for the step below: npos + 1 would wrap to 0 and the loop would start
    // over.
    if (end == std::string::npos) end = text.size();
    // A pasted tab or carriage return must not reach the agent's argument inside a term.
    std::string term = trim(one_line_text(text.substr(start, end - start), text.size()));
    if (!term.empty()) terms.push_back(term);
    start = end + 1;
  }
  return terms;
}

std::string context_with_addition(const std::string& context, const std::optional<std::string>& addition) {
  if (!addition || trim(*addition).empty()) return context;
  // The outer trim removes the empty line when the context itself is empty: "" with "oral only"
  // gives "oral only".
  return trim(context + "\n\n" + *addition);
}

IntakeQuestions::IntakeQuestions(std::string description) : description_(std::move(description)) {}

IntakeRequest IntakeQuestions::start() {
  outcome_ = IntakeOutcome{};
  return ask(IntakeRequest::Kind::first_preview);
}

// Keeps the request in pending_ as well as returning it, since later answers are checked against
// pending_.kind.
IntakeRequest IntakeQuestions::ask(IntakeRequest::Kind kind) {
  using Kind = IntakeRequest::Kind;
  IntakeRequest request;
  request.kind = kind;
  switch (kind) {
    case Kind::entity_type:
      // Unlike stage and species there is no fallback: an unknown guess leaves the preset absent.
      if (std::string guess = string_member(parsed_, "entity_type_guess"); has_key(ENTITY_TYPES(), guess))
        request.preset = guess;
      break;
    case Kind::stage: request.preset = preselection(parsed_, "stage", STAGES(), "preclinical"); break;
    case Kind::species: request.preset = preselection(parsed_, "species", SPECIES(), "human"); break;
    // May be an empty text but is always set; run_intake_questions dereferences the preset of
    // stage, species and mechanism without a check.
    case Kind::mechanism: request.preset = string_member(parsed_, "moa_guess"); break;
    case Kind::second_preview:
      request.entity_type = intake_.entity_type;
      request.molecule = intake_.molecule;
      request.moa = intake_.moa;
      break;
    default: break;
  }
  pending_ = request;
  return request;
}

IntakeRequest IntakeQuestions::finish(IntakeOutcome::Kind kind) {
  outcome_.kind = kind;
  // A default request has the kind `finished`, so answers arriving later match no awaited kind and
  // change nothing.
  pending_ = IntakeRequest{};
  return pending_;
}

// The next open question after `answered_kind`: a confident guess is taken without asking.
IntakeRequest IntakeQuestions::after(IntakeRequest::Kind answered_kind) {
  using Kind = IntakeRequest::Kind;
  // A confident guess is stored and the function calls itself as if the question had been
  // answered. With stage and species confident but not the mechanism, entity_type leads through
  // stage and species straight to asking for the mechanism. The entity type has no such shortcut.
  switch (answered_kind) {
    case Kind::first_preview: return ask(Kind::entity_type);
    case Kind::entity_type:
      if (auto stage = confident_guess(parsed_, "stage", &STAGES())) {
        intake_.stage = *stage;
        return after(Kind::stage);
      }
      return ask(Kind::stage);
    case Kind::stage:
      if (auto species = confident_guess(parsed_, "species", &SPECIES())) {
        intake_.species = torvane::Species::from_key(*species);
        return after(Kind::species);
      }
      return ask(Kind::species);
    case Kind::species:
      if (auto moa = confident_guess(parsed_, "moa", nullptr)) {
        intake_.moa = *moa;
        return after(Kind::mechanism);
      }
      return ask(Kind::mechanism);
    // The molecule is settled here because the second preview is made for it and
    // preview_keywords() falls back on it.
    case Kind::mechanism: intake_.molecule = resolve_molecule(parsed_, description_); return ask(Kind::second_preview);
    default: return pending_;
  }
}

IntakeRequest IntakeQuestions::preview_done(const PreviewOutcome& preview) {
  using Kind = IntakeRequest::Kind;
  if (pending_.kind != Kind::first_preview && pending_.kind != Kind::second_preview) return pending_;
  // Checked before the record, so a cancelled preview ends the intake in either round and is not
  // reported as a failure.
  if (preview.cancelled) return finish(IntakeOutcome::Kind::cancelled);
  if (pending_.kind == Kind::first_preview) {
    if (!preview.record) {
      outcome_.error = preview.error;
      return finish(IntakeOutcome::Kind::preview_failed);
    }
    // Must be set before after(), since the questions that follow read their guesses from it.
    parsed_ = object_member(*preview.record, "parsed");
    return after(Kind::first_preview);
  }
  // A failed second preview only costs the keyword list: the molecule stands in for it.
  const Json keywords_record = preview.record ? *preview.record : Json::object();
  IntakeRequest request;
  request.kind = Kind::keywords;
  request.keywords = preview_keywords(keywords_record, intake_.molecule);
  if (const Json* value = member(keywords_record, "keywords_note"); value && value->is_string())
    request.note = one_line_text(value->get<std::string>(), MAX_NOTE_LENGTH);
  // This request is built by hand and not by ask(), so it has to be made pending here; otherwise
  // keywords_answered() would turn the answer away.
  pending_ = request;
  return request;
}

IntakeRequest IntakeQuestions::answered(const std::optional<std::string>& answer) {
  using Kind = IntakeRequest::Kind;
  const Kind kind = pending_.kind;
  if (kind != Kind::entity_type && kind != Kind::stage && kind != Kind::species && kind != Kind::mechanism)
    return pending_;
  // Only an absent answer cancels. An empty string is a valid one: it is how a skipped mechanism
  // arrives.
  if (!answer) return finish(IntakeOutcome::Kind::cancelled);
  switch (kind) {
    case Kind::entity_type: intake_.entity_type = *answer; break;
    case Kind::stage: intake_.stage = *answer; break;
    case Kind::species: intake_.species = torvane::Species::from_key(*answer); break;
    // The check above lets four kinds through, so the default can only be the mechanism.
    default: intake_.moa = *answer; break;
  }
  return after(kind);
}

IntakeRequest IntakeQuestions::keywords_answered(const std::optional<KeywordAnswer>& answer) {
  if (pending_.kind != IntakeRequest::Kind::keywords) return pending_;
  if (!answer) return finish(IntakeOutcome::Kind::cancelled);
  bool context_cut = false;
  const std::string context = resolve_context(description_, &context_cut);
  // The copy comes first because it replaces the whole intake and would wipe the fields set below.
  outcome_.intake = intake_;
  // The description was cut before this, so the addition is kept in full and the context may
  // exceed MAX_CONTEXT_LENGTH.
  outcome_.intake.context = context_with_addition(context, answer->addition);
  outcome_.intake.context_cut = context_cut;
  outcome_.intake.ai_summary = resolve_ai_summary(parsed_, description_);
  outcome_.intake.search_terms = answer->search_terms.value_or(std::vector<std::string>{});
  return finish(IntakeOutcome::Kind::completed);
}

IntakeOutcome run_intake_questions(const std::string& description, IntakeSteps& steps) {
  using Kind = IntakeRequest::Kind;
  IntakeQuestions questions(description);
  IntakeRequest request = questions.start();
  // Each pass answers the pending request with one call into `steps`, which has to wait for its
  // result; cancelled and failed steps also end in `finished`.
  while (request.kind != Kind::finished) {
    switch (request.kind) {
      case Kind::first_preview: request = questions.preview_done(steps.first_preview(description)); break;
      case Kind::entity_type: request = questions.answered(steps.ask_entity_type(request.preset)); break;
      case Kind::stage:
        request = questions.answered(steps.ask_single_choice(STAGE_TITLE, STAGE_PROMPT, STAGES(), *request.preset));
        break;
      case Kind::species:
        request =
            questions.answered(steps.ask_single_choice(SPECIES_TITLE, SPECIES_PROMPT, SPECIES(), *request.preset));
        break;
      case Kind::mechanism:
        request = questions.answered(steps.ask_text(MECHANISM_TITLE, MECHANISM_PROMPT, *request.preset));
        break;
      case Kind::second_preview:
        steps.checking_keywords();
        request = questions.preview_done(
            steps.second_preview(description, request.entity_type, request.molecule, request.moa));
        break;
      case Kind::keywords:
        request = questions.keywords_answered(steps.ask_keyword_confirmation(request.keywords, request.note));
        break;
      case Kind::finished: break;
    }
  }
  return questions.outcome();
}

AttachResult add_attachment(std::vector<std::string>& paths, const std::string& path) {
  // Tested before the search, so a full list reports limit_reached even for a path it already
  // holds.
  if (paths.size() >= MAX_ATTACHMENTS) return AttachResult::limit_reached;
  // Paths are compared as plain text: "a.txt" and "./a.txt" count as two.
  if (std::find(paths.begin(), paths.end(), path) != paths.end()) return AttachResult::duplicate;
  paths.push_back(path);
  return AttachResult::added;
}

void remove_attachment(std::vector<std::string>& paths, const std::string& path) {
  paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
}

std::string attachment_chip_name(const std::string& path) {
  // "/data/report.pdf" gives "report.pdf". A path ending in a separator, such as "/data/", has an
  // empty last component, so the whole path is shown instead.
  std::string name = std::filesystem::path(path).filename().string();
  return name.empty() ? path : name;
}

}  // namespace mirevo
