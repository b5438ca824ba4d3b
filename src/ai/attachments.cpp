#include "ai/attachments.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "ai/ollama.h"
#include "core/text.h"
#include "platform/extract/docx_text.h"
#include "platform/extract/pdf_text.h"
#include "platform/unicode.h"

namespace torvane {

namespace {

namespace fs = std::filesystem;

// Only the first 40000 characters are ever used, so a huge text file is not read whole; a
// character takes at most four bytes, which leaves ample room for leading blank space.
constexpr std::size_t MAX_TEXT_FILE_BYTES = 8u * 1024u * 1024u;

constexpr const char* NO_TEXT_ERROR = "No extractable text found in this file (it may be an image-only/scanned PDF).";

constexpr const char* AI_OFF_NOTE =
    "Local AI wasn't available, so the attached document was truncated to the first 3000 characters rather "
    "than summarized -- it may cut off before the most relevant part. Re-run with local AI available for a "
    "fuller read of longer documents.";

// «molecule» and «document text» are filled in by summary_prompt.
constexpr const char* SUMMARY_PROMPT =
    R"(You are helping prepare research context for a pharmaceutical regulatory report about
"«molecule»". The following is text extracted from a document the user attached to provide
more detail than they typed in a short context box. Extract and summarize, in 150-300
words, ONLY the parts relevant to: the specific disease/condition/indication involved,
the specific mechanism of action or physiological purpose described, and any repurposing
intent (e.g. approved for X, being explored for Y). Preserve exact disease names,
mechanism terminology, and target names verbatim where possible -- do not paraphrase
technical terms into vaguer language. Ignore unrelated boilerplate (funding statements,
author affiliations, references, etc).

DOCUMENT TEXT:
«document text»)";

std::string summary_prompt(const std::string& molecule, const std::string& document_text) {
  return fill_prompt(SUMMARY_PROMPT, {{"molecule", molecule}, {"document text", document_text}});
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

/// The file's first `limit` bytes, or the system's reason why it cannot be read.
bool read_bytes(const std::string& path, std::size_t limit, std::string& out, std::string& error) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  out.clear();
  char buffer[64 * 1024];
  while (out.size() < limit) {
    std::size_t want = std::min(sizeof buffer, limit - out.size());
    std::size_t got = std::fread(buffer, 1, want, file.get());
    out.append(buffer, got);
    if (got < want) {
      if (std::ferror(file.get())) {
        error = std::strerror(errno);
        return false;
      }
      break;
    }
  }
  return true;
}

ExtractionResult read_error(const std::string& why) { return {"", "Couldn't read this file (" + why + ")."}; }

std::string file_name_of(const std::string& path) { return fs::path(path).filename().string(); }

std::string handling_label(const SummaryResult& summary, std::size_t extracted_length) {
  if (summary.was_summarized) return "summarized";
  return extracted_length <= MIN_CHARS_TO_SUMMARIZE ? "used as-is" : "truncated";
}

}  // namespace

ExtractionResult extract_text_from_file(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return read_error("it is a folder, not a file");
  // A pipe or a device could block the run forever or never end.
  if (fs::exists(path, ec) && !fs::is_regular_file(path, ec)) return read_error("it is not a regular file");
  const std::string extension = to_lower(fs::path(path).extension().string());

  std::string text;
  if (extension == ".txt") {
    std::string bytes;
    std::string error;
    if (!read_bytes(path, MAX_TEXT_FILE_BYTES, bytes, error)) return read_error(error);
    // A byte-order mark says how the file is encoded; it is not part of the text.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    text = sanitize_utf8(bytes);
  } else if (extension == ".docx") {
    DocxParagraphs docx = read_docx_body_paragraphs(path);
    if (!docx.error.empty()) return read_error(docx.error);
    std::vector<std::string> kept;
    for (const auto& paragraph : docx.paragraphs) {
      if (!trim(paragraph).empty()) kept.push_back(paragraph);
    }
    text = sanitize_utf8(join(kept, "\n"));
  } else if (extension == ".pdf") {
    PdfPages pdf = read_pdf_page_texts(path);
    if (!pdf.error.empty()) return read_error(pdf.error);
    text = sanitize_utf8(join(pdf.pages, "\n"));
  } else {
    return {"", "Unsupported attachment type '" + extension + "' -- use .txt, .docx, or .pdf."};
  }

  text = trim(text);
  if (text.empty()) return {"", NO_TEXT_ERROR};
  if (length_cp(text) > MAX_ATTACHMENT_READ_CHARS) text = take_cp(text, MAX_ATTACHMENT_READ_CHARS);
  return {text, std::nullopt};
}

SummaryResult summarize_attachment_for_context(Context& ctx, const std::string& text, const std::string& molecule,
                                               bool use_ollama) {
  if (length_cp(text) <= MIN_CHARS_TO_SUMMARIZE) return {text, false, std::nullopt};
  const std::string truncated = take_cp(text, MAX_ATTACHMENT_CHARS);
  if (!use_ollama) return {truncated, false, model_off_note(ctx, AI_OFF_NOTE)};

  const OllamaSettings settings = run_ollama_settings(ctx);
  std::string document = take_cp(text, MAX_ATTACHMENT_READ_CHARS);
  // A document longer than the model's context loses its end, never the instructions around it.
  const size_t room = prompt_room_bytes(ctx, settings, summary_prompt(molecule, "").size());
  if (document.size() > room) {
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(document[cut]) & 0xC0) == 0x80) --cut;
    const std::size_t whole = length_cp(document);
    document.resize(cut);
    ctx.out.line(printable("  [AI] Attachment summary: the model is sent the first " +
                           std::to_string(length_cp(document)) + " of the document's " + std::to_string(whole) +
                           " characters, as much as its context holds beside the instructions."));
  }
  Generation generation =
      ollama_generate(ctx, settings, summary_prompt(molecule, document), false, {"Attachment summary"});
  std::string error = generation ? "" : generation.failure().text;
  if (generation) {
    std::string summary = clean_text(*generation);
    if (!summary.empty()) return {summary, true, std::nullopt};
    error = "empty response";
  }
  return {truncated, false,
          "Local AI's attachment-summarization step didn't complete (" + error +
              ") -- the attached document was truncated instead, which may cut off before the most relevant part."};
}

MergeResult merge_attachments_into_context(Context& ctx, const std::optional<std::string>& context,
                                           const std::vector<std::string>& attachment_paths,
                                           const std::string& molecule, bool use_ollama) {
  MergeResult result{context.value_or(""), {}};
  if (attachment_paths.size() > MAX_ATTACHMENTS) {
    result.notes.push_back("Only the first 3 attached files were used (up to 3 supported per run).");
  }
  std::vector<std::string> used;
  for (const auto& path : attachment_paths) {
    if (!path.empty() && used.size() < MAX_ATTACHMENTS) used.push_back(path);
  }

  for (const auto& path : used) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
      result.notes.push_back("Attached file not found at '" + path + "' -- ignored; proceeding without it.");
      continue;
    }
    const std::string name = file_name_of(path);
    ExtractionResult extraction = extract_text_from_file(path);
    if (extraction.error) {
      std::string note = "Couldn't use attached file '" + name + "': " + *extraction.error;
      ctx.out.line(printable("  [Attachment] " + note));
      result.notes.push_back(note);
      continue;
    }
    SummaryResult summary = summarize_attachment_for_context(ctx, extraction.text, molecule, use_ollama);
    const std::size_t extracted_length = length_cp(extraction.text);
    const std::string label = handling_label(summary, extracted_length);
    const std::string note_suffix = summary.note ? " -- " + *summary.note : "";
    ctx.out.line(printable("  [Attachment] Read '" + name + "' (" + std::to_string(extracted_length) +
                           " chars extracted, " + label + ")" + note_suffix));

    const std::string header =
        "[From attached document \"" + name + "\"" + (summary.was_summarized ? " (summarized)" : "") + "]:";
    result.context = trim(trim(result.context) + "\n\n" + header + "\n" + summary.summary);
    result.notes.push_back("Additional context was supplemented from attached file '" + name + "' (" + label + ")." +
                           (summary.note ? " " + *summary.note : ""));
  }
  return result;
}

}  // namespace torvane
