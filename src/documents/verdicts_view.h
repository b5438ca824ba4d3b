#pragma once
// How the documents show the scorecard (core/verdicts.h): the "Verdict at a glance" table, and
// the note under an AI passage that contradicts it. Computed from the profile as the document is
// rendered, so a document from a saved run shows the same verdicts as the run's own.
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "core/verdicts.h"
#include "documents/toolkit.h"

namespace torvane {

inline constexpr const char* VERDICTS_TITLE = "Verdict at a glance";

/// The heading (at `level`), the orientation line and a table of the rows (dimension, verdict,
/// figures, rule); `only` keeps the rows of those dimensions, in the scorecard's order (empty: all).
void render_verdicts_table(Document& doc, const Scorecard& scorecard, int level,
                           const std::vector<Dimension>& only = {});

/// Under an AI passage just written: the note naming each verdict it contradicts, in the warning
/// colour; nothing when it contradicts none. The passage itself is never changed.
void render_conflict_note(Document& doc, const std::string& passage, const Scorecard& scorecard);

/// The verdicts as one line each ("Competition: Watch -- 2 comparable approval records, ..."), for
/// a slide.
std::vector<std::string> verdict_lines(const Scorecard& scorecard);

/// The mechanism the plan and deck name: `moa` when given, else the one the run read from the
/// context (marked so), else "".
std::string plan_mechanism(const Profile& profile, const std::optional<std::string>& moa);

/// The plan's opening line: AI-drafted from this run, with the run's date, the asset and the report
/// the run wrote (`source_report`, a file name; "" when not known).
std::string plan_provenance(const std::tm& run_date, const std::string& molecule, const std::string& source_report);

/// The comparable products as one line each with their figures, for a slide (at most `limit`).
std::vector<std::string> comparables_lines(const Profile& profile, size_t limit = 6);

}  // namespace torvane
