#pragma once
// The AI steps' side of the scorecard (core/verdicts.h): the block of verdicts their prompts carry
// as facts, and the one re-ask of an answer that contradicts a verdict. An answer that still
// contradicts one is kept as the model wrote it; the documents print it under a note.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/verdicts.h"

namespace torvane {

/// The findings a prompt lists, with the scorecard block after them.
std::string findings_with_verdicts(const std::string& findings, const Scorecard& scorecard);

/// The conflicts of every passage, each dimension once.
std::vector<Conflict> conflicts_in(const std::vector<std::string>& passages, const Scorecard& scorecard);

/// "  [«step»: the AI reading differs from the computed verdicts after one re-ask (…); kept under a
/// note]" as one printable line.
std::string printable_conflict_line(const std::string& step, const std::vector<Conflict>& conflicts);

/// An answer's passages, or nothing when the answer is unusable.
template <typename Answer>
struct CheckedStep {
  /// Asks the model with the prompt given; nullopt when it gave no usable answer.
  std::function<std::optional<Answer>(const std::string& prompt)> ask;
  /// The passages of an answer that reach a document.
  std::function<std::vector<std::string>(const Answer&)> passages;
};

/// Asks once; when the answer contradicts a verdict, asks once more with the conflict named and
/// keeps that answer if it is usable. When the kept answer still contradicts a verdict, prints one
/// line naming the step and the conflict. Nullopt when the first answer is unusable.
template <typename Answer>
std::optional<Answer> ask_consistent(Context& ctx, const std::string& step, const std::string& prompt,
                                     const Scorecard& scorecard, const CheckedStep<Answer>& checked) {
  std::optional<Answer> answer = checked.ask(prompt);
  if (!answer) return answer;
  std::vector<Conflict> conflicts = conflicts_in(checked.passages(*answer), scorecard);
  if (conflicts.empty()) return answer;
  if (std::optional<Answer> again = checked.ask(prompt + conflict_request(conflicts))) {
    answer = std::move(again);
    conflicts = conflicts_in(checked.passages(*answer), scorecard);
    if (conflicts.empty()) return answer;
  }
  ctx.out.line(printable_conflict_line(step, conflicts));
  return answer;
}

}  // namespace torvane
