#pragma once
// Attachment ingestion: text of .txt, .docx and .pdf files folded into the context.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/vocab.h"

namespace torvane {

inline constexpr std::size_t MAX_ATTACHMENT_READ_CHARS = 40000;
inline constexpr std::size_t MIN_CHARS_TO_SUMMARIZE = 400;
inline constexpr std::size_t MAX_ATTACHMENT_CHARS = 3000;

struct ExtractionResult {
  std::string text;                  // trimmed, at most MAX_ATTACHMENT_READ_CHARS characters; "" on error
  std::optional<std::string> error;  // why no text could be used
};

struct SummaryResult {
  std::string summary;              // the text to merge
  bool was_summarized = false;      // the model's summary was used
  std::optional<std::string> note;  // why the text was truncated instead, when it was
};

struct MergeResult {
  std::string context;             // the merged context
  std::vector<std::string> notes;  // printed by the run flow as "[Attachment] " + note
};

/// Text of a .txt, .docx or .pdf file by its extension (case-blind). Never throws: every problem
/// (unsupported type, unreadable or damaged file, no text) comes back as `error`.
ExtractionResult extract_text_from_file(const std::string& path);

/// Up to 400 characters: the text itself. Longer: the model's one-paragraph summary, or the first
/// 3000 characters with a note when local AI is off or the request fails. Never throws.
SummaryResult summarize_attachment_for_context(Context& ctx, const std::string& text, const std::string& molecule,
                                               bool use_ollama);

/// Folds the first 3 non-empty paths into the context, one after another, each under a header
/// naming its file; one note per attachment used (after an over-limit note when more were given).
/// Prints the "  [Attachment] ..." detail lines; the notes themselves are left to the caller.
MergeResult merge_attachments_into_context(Context& ctx, const std::optional<std::string>& context,
                                           const std::vector<std::string>& attachment_paths,
                                           const std::string& molecule, bool use_ollama);

}  // namespace torvane
