#include "ai/search_terms.h"

#include "core/settings.h"
#include "core/text.h"
#include "platform/unicode.h"

namespace torvane {

namespace {

constexpr std::string_view CONTEXT_EXPANSION_PROMPT =
    R"PROMPT(You help turn a research request into precise search phrases for a
scientific database. The user's short topic is "«topic»". They've also
given this extra context about what they're actually looking for:

"""«context»"""

Based on BOTH the topic and the context, return «max_terms» short, specific
search phrases (2-5 words each) that capture what they want -- not generic
restatements of the topic, but phrases reflecting the specific angle in
the context (e.g. a mechanism, a population, a technology, a drug class).

Output ONLY the phrases, one per line. Do not include any introduction,
explanation, numbering, or closing remarks -- your entire response must be
just the phrases themselves, nothing else.

Example of the exact output format expected (for an unrelated topic):
CAR-T cell therapy
solid tumor targeting
pediatric dosing)PROMPT";

bool is_line_break(char32_t cp) {
  return cp == U'\n' || cp == U'\r' || cp == U'\v' || cp == U'\f' || cp == U'\x1c' || cp == U'\x1d' || cp == U'\x1e' ||
         cp == U'\x85' || cp == U'\u2028' || cp == U'\u2029';
}

std::vector<std::u32string> split_lines(const std::string& text) {
  std::vector<std::u32string> lines(1);
  for (char32_t cp : decode_utf8(text)) {
    if (is_line_break(cp))
      lines.emplace_back();
    else
      lines.back() += cp;
  }
  return lines;
}

bool is_bullet_or_space(char32_t cp) { return cp == U'-' || cp == U'*' || cp == U'\u2022' || is_unicode_space(cp); }

// Bullets, list numbers ("1." or "2)") and markdown emphasis around a phrase; the phrase's own
// digits and hyphens stay ("anti-PD-1", "IL-6", "LY3298176").
std::string clean_phrase_line(std::u32string line) {
  size_t start = 0;
  for (;;) {
    size_t before = start;
    while (start < line.size() && is_bullet_or_space(line[start])) ++start;
    size_t digits = start;
    while (digits < line.size() && line[digits] >= U'0' && line[digits] <= U'9') ++digits;
    if (digits > start && digits < line.size() && (line[digits] == U'.' || line[digits] == U')')) start = digits + 1;
    if (start == before) break;
  }
  size_t end = line.size();
  while (end > start && (line[end - 1] == U'.' || line[end - 1] == U'*' || is_unicode_space(line[end - 1]))) --end;
  return clean_text(encode_utf8(line.substr(start, end - start)));
}

std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  std::u32string word;
  for (char32_t cp : decode_utf8(text)) {
    if (is_unicode_space(cp)) {
      if (!word.empty()) words.push_back(encode_utf8(word));
      word.clear();
    } else {
      word += cp;
    }
  }
  if (!word.empty()) words.push_back(encode_utf8(word));
  return words;
}

std::string strip_quotes(const std::string& text) {
  size_t start = text.find_first_not_of("\"'");
  if (start == std::string::npos) return "";
  size_t end = text.find_last_not_of("\"'");
  return text.substr(start, end - start + 1);
}

}  // namespace

const std::vector<std::string>& _PREAMBLE_STARTERS() {
  static const std::vector<std::string> starters = {
      "here", "sure",  "certainly",     "these", "based", "note", "i ",     "i'll",
      "i've", "below", "the following", "this",  "okay",  "ok,",  "let me", "search phrase"};
  return starters;
}

bool _looks_like_a_real_phrase(const std::string& line, int max_words) {
  if (line.empty()) return false;
  std::string text = strip_quotes(trim(line));
  // A quoted blank ("' '") leaves nothing usable either.
  if (trim(text).empty()) return false;
  if (text.back() == ':') return false;
  // Markup such as a thinking tag is never a search phrase.
  if (text.front() == '<' && text.back() == '>') return false;
  std::string lowered = to_lower(text);
  for (const auto& starter : _PREAMBLE_STARTERS())
    if (lowered.rfind(starter, 0) == 0) return false;
  return static_cast<int>(split_words(text).size()) <= max_words;
}

std::vector<std::string> expand_with_context(Context& ctx, const OllamaSettings& settings, const std::string& topic,
                                             const std::string& context, int max_terms) {
  if (trim(context).empty()) return {};
  std::string prompt = fill_prompt(CONTEXT_EXPANSION_PROMPT,
                                   {{"topic", topic}, {"context", context}, {"max_terms", std::to_string(max_terms)}});
  Generation generation = ollama_generate(ctx, settings, prompt, false, {"Context search phrases"});
  if (!generation) {
    ctx.out.line(printable("  [Context-based expansion skipped: " + generation.failure().text + "]"));
    return {};
  }
  std::vector<std::string> phrases;
  std::vector<std::string> ignored;
  for (const auto& raw : split_lines(*generation)) {
    if (trim(encode_utf8(raw)).empty()) continue;
    std::string line = clean_phrase_line(raw);
    if (_looks_like_a_real_phrase(line))
      phrases.push_back(line);
    else if (!line.empty())
      ignored.push_back(line);
  }
  if (!ignored.empty())
    ctx.out.line(printable("  [Ignored non-phrase text from Ollama's response: " + list_form(ignored) + "]"));
  if (max_terms < 0) max_terms = 0;
  if (phrases.size() > static_cast<size_t>(max_terms)) phrases.resize(static_cast<size_t>(max_terms));
  return phrases;
}

std::vector<std::string> build_search_terms(Context& ctx, const std::string& molecule, const std::string& context,
                                            bool use_ollama) {
  ctx.out.line(printable("Expanding molecule/target: '" + molecule + "'"));
  bool has_context = !trim(context).empty();
  if (has_context && use_ollama) {
    auto phrases = expand_with_context(ctx, run_ollama_settings(ctx), molecule, context, MAX_SEARCH_TERMS);
    if (!phrases.empty()) {
      ctx.out.line(printable("  Context-derived name/keyword variants: " + join(phrases)));
      std::vector<std::string> terms = {molecule};
      const std::string lowered_molecule = to_lower(molecule);
      for (const auto& phrase : phrases)
        if (to_lower(phrase) != lowered_molecule) terms.push_back(phrase);
      if (terms.size() > static_cast<size_t>(MAX_SEARCH_TERMS)) terms.resize(MAX_SEARCH_TERMS);
      ctx.out.line(printable("  Using: " + list_form(terms)));
      return terms;
    }
    ctx.out.line("  [Context didn't yield usable variants -- falling back to molecule name only.]");
  } else if (has_context) {
    ctx.out.line("  [Context provided but Ollama isn't available -- ignoring it, using molecule name only.]");
  }
  ctx.out.line(printable("  Using as typed: '" + molecule + "'"));
  return {molecule};
}

}  // namespace torvane
