#include "ai/narrative_summary.h"

#include <exception>
#include <string_view>

#include "core/text.h"

namespace torvane {

namespace {

constexpr std::string_view OVERVIEW_PROMPT =
    R"PROMPT(You are a research analyst. Below is a list of «item label» related to
"«topic»", each with an AI-inferred asset and stage of development. Write a
concise 3-5 sentence executive-summary paragraph describing the overall
landscape: what kinds of approaches/assets are being pursued, roughly what
stages they're at, and any notable patterns. Do not list items one by one
-- synthesize. Plain prose, no headers or bullet points.

«item lines»)PROMPT";

std::string item_line(const Json& item) {
  std::string title = member_text(item, "title", false);
  if (title.empty()) title = "(untitled)";
  const Json snapshot = object_member(item, "profile");
  return "- " + title + " | asset: " + member_text(snapshot, "asset", false) +
         " | stage: " + member_text(snapshot, "stage", false);
}

}  // namespace

std::optional<std::string> generate_narrative_summary(Context& ctx, const OllamaSettings& settings,
                                                      const std::string& topic, const Json& items, bool use_ollama,
                                                      const std::string& item_label, const std::string& fields_line) {
  if (!use_ollama || !items.is_array() || items.empty()) return std::nullopt;
  std::string lines;
  size_t described = 0;
  for (const auto& item : items) {
    if (described++ == OVERVIEW_ITEMS) break;
    if (!lines.empty()) lines += "\n";
    lines += item_line(item);
  }
  std::string error;
  try {
    std::string prompt =
        fill_prompt(OVERVIEW_PROMPT, {{"item label", item_label}, {"topic", topic}, {"item lines", lines}});
    if (!fields_line.empty()) {
      const std::string instructions_end = "bullet points.\n";
      const size_t at = prompt.find(instructions_end);
      if (at != std::string::npos) prompt.insert(at + instructions_end.size(), fields_line + "\n");
    }
    Generation answer = ollama_generate(ctx, settings, prompt, false, {"Overview of the " + item_label});
    if (answer) {
      std::string overview = clean_text(*answer);
      if (overview.empty()) return std::nullopt;
      return overview;
    }
    error = answer.failure().text;
  } catch (const std::exception& e) {
    error = exception_text(e);
  }
  ctx.out.line(printable("  [Executive summary overview skipped: " + clean_text(error) + "]"));
  return std::nullopt;
}

}  // namespace torvane
