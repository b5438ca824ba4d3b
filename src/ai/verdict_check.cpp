/*
 * Puts the scorecard into a step's prompt, then collects the answer's conflicts, which
 * ask_consistent uses to choose a re-ask and word its printed line.
 */
#include "ai/verdict_check.h"

#include <set>

#include "core/text.h"

namespace torvane {

std::string findings_with_verdicts(const std::string& findings, const Scorecard& scorecard) {
  return findings + "\n\n" + scorecard_prompt_block(scorecard);
}

std::vector<Conflict> conflicts_in(const std::vector<std::string>& passages, const Scorecard& scorecard) {
  std::vector<Conflict> all;
  std::set<Dimension> seen;
  // The first conflict found for a dimension wins, so passage order decides which one is kept.
  for (const std::string& passage : passages)
    for (Conflict& conflict : find_conflicts(passage, scorecard))
      if (seen.insert(conflict.dimension).second) all.push_back(std::move(conflict));
  return all;
}

std::string printable_conflict_line(const std::string& step, const std::vector<Conflict>& conflicts) {
  // The step name and summary go through printable() too.
  return printable("  [" + step + ": the AI reading differs from the computed verdicts after one re-ask (" +
                   conflict_summary(conflicts) + "); kept under a note in the document]");
}

}  // namespace torvane
