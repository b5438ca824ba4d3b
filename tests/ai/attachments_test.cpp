#include "ai/attachments.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fake_ollama.h"
#include "fakes.h"
#include "loopback_server.h"
#include "platform/json.h"
#include "platform/unicode.h"
#include "temp_folder.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::CannedResponse;
using testing::LoopbackServer;
using testing::TempFolder;
using testing::TestContext;

std::string attachment(const std::string& name) { return std::string(TORVANE_FIXTURES_DIR) + "/attachments/" + name; }

std::string repeat(const std::string& piece, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

/// A local model that answers every generation with a fixed response (or status) and keeps the
/// request bodies it was sent.
struct FakeModel {
  FakeModel() : tc(server.base()) {
    server.on("/api/version", CannedResponse{200, R"({"version":"0.12.6"})"});
    server.on("/api/show", CannedResponse{200, testing::FakeOllama::show_body(131072)});
  }
  void answers(const std::string& response) {
    server.on("/api/generate", CannedResponse{200, Json{{"response", response}}.dump()});
  }
  void fails(int status) { server.on("/api/generate", CannedResponse{status, "{\"error\":\"model crashed\"}"}); }
  std::vector<Json> requests() const {
    std::vector<Json> bodies;
    for (const auto& request : server.requests_to("/api/generate")) bodies.push_back(Json::parse(request.body));
    return bodies;
  }

  LoopbackServer server;
  TestContext tc;
};

/// A scratch folder for files that cannot be committed (an unreadable file, a folder as a path).
class ScratchFolder {
 public:
  std::string copy_of(const std::string& fixture_name, const std::string& as) const {
    fs::copy_file(attachment(fixture_name), path_ / as, fs::copy_options::overwrite_existing);
    return (path_ / as).string();
  }
  std::string folder(const std::string& name) const {
    fs::create_directories(path_ / name);
    return (path_ / name).string();
  }
  std::string pipe(const std::string& name) const {
    fs::path file = path_ / name;
    ::mkfifo(file.c_str(), 0600);
    return file.string();
  }
  /// A file whose reading fails. File modes do not stop root, so then a link to /proc/self/mem,
  /// whose first page is never mapped, stands in.
  std::string unreadable(const std::string& name) const {
    fs::path file = path_ / name;
    if (::geteuid() == 0) {
      fs::create_symlink("/proc/self/mem", file);
    } else {
      std::ofstream(file) << "secret";
      fs::permissions(file, fs::perms::none);
    }
    return file.string();
  }

 private:
  TempFolder folder_{"torvane-attachments"};
  fs::path path_ = folder_.path();
};

// ---------------------------------------------------------------------------------------------
// Extraction

TEST(ExtractTextFromFile, ReadsEachSupportedTypeTrimmed) {
  ScratchFolder scratch;
  std::string small = trim(testing::fixture("attachments/small.txt"));
  struct Case {
    std::string path;
    std::string text;
  } cases[] = {
      {attachment("small.txt"), small},
      // The extension is compared without regard to case.
      {scratch.copy_of("small.txt", "SHOUTED.TXT"), small},
      {attachment("paragraphs_table_header.docx"),
       "Zenorafib program summary\nIndication: NF1 plexiform neurofibromas\tR&D stage\n"
       "Mechanism: MEK1/2 inhibition\ndownstream of RAS\nDosing weekly\nCaf\u00e9-scale formulation notes."},
      {attachment("libreoffice_briefing.docx"),
       "Page one: Zenorafib is a MEK1/2 inhibitor.\nIndication: NF1 plexiform neurofibromas.\n"
       "Page two: weekly dosing in juvenile minipigs.\nPage four: repurposing from ovarian cancer."},
  };
  for (const auto& c : cases) {
    ExtractionResult result = extract_text_from_file(c.path);
    EXPECT_EQ(result.error, std::nullopt) << c.path;
    EXPECT_EQ(result.text, c.text) << c.path;
  }
}

TEST(ExtractTextFromFile, PdfPagesInOrder) {
  ExtractionResult result = extract_text_from_file(attachment("four_pages.pdf"));
  ASSERT_EQ(result.error, std::nullopt);
  EXPECT_EQ(result.text.rfind("Page one: Zenorafib is a MEK1/2 inhibitor.", 0), 0u) << result.text;
  auto two = result.text.find("Page two: weekly dosing in juvenile minipigs.");
  auto four = result.text.find("Page four: repurposing from ovarian cancer.");
  ASSERT_NE(two, std::string::npos);
  ASSERT_NE(four, std::string::npos);
  EXPECT_LT(two, four);
  EXPECT_EQ(result.text.substr(four), "Page four: repurposing from ovarian cancer.");  // trimmed at the end
}

TEST(ExtractTextFromFile, LongTextHasInvalidBytesReplacedAndIsCutTo40000Characters) {
  ExtractionResult result = extract_text_from_file(attachment("long.txt"));
  ASSERT_EQ(result.error, std::nullopt);
  EXPECT_GT(testing::fixture("attachments/long.txt").size(), 40000u * 1.1);
  EXPECT_EQ(length_cp(result.text), 40000u);
  EXPECT_EQ(result.text.rfind(
                "Zenorafib briefing \u2013 caf\u00e9 notes bad\uFFFDbyte, cut \uFFFD here, surrogate \uFFFD", 0),
            0u)
      << result.text.substr(0, 120);
  EXPECT_EQ(sanitize_utf8(result.text), result.text);
}

TEST(ExtractTextFromFile, EveryProblemIsAnErrorWithNoText) {
  ScratchFolder scratch;
  const std::string not_read = "Couldn't read this file (";
  struct Case {
    std::string path;
    std::string error;  // the whole error, or its beginning when it ends in "("
  } cases[] = {
      {attachment("notes.rtf"), "Unsupported attachment type '.rtf' -- use .txt, .docx, or .pdf."},
      {scratch.copy_of("small.txt", "notes"), "Unsupported attachment type '' -- use .txt, .docx, or .pdf."},
      {attachment("image_only.pdf"), "No extractable text found in this file (it may be an image-only/scanned PDF)."},
      {attachment("blank.txt"), "No extractable text found in this file (it may be an image-only/scanned PDF)."},
      {attachment("corrupt_truncated.docx"), "Couldn't read this file (not a valid .docx package: Not a zip archive)."},
      {attachment("corrupt_truncated.pdf"), "Couldn't read this file (not a readable PDF document)."},
      {attachment("zip_bomb.docx"),
       "Couldn't read this file (the part 'word/document.xml' expands to more than 50 MB -- refused as a possible "
       "zip bomb)."},
      {scratch.folder("minutes.docx"), "Couldn't read this file (it is a folder, not a file)."},
      {scratch.folder("plainfolder"), "Couldn't read this file (it is a folder, not a file)."},
      // Opening a pipe would wait for a writer that never comes.
      {scratch.pipe("stream.txt"), "Couldn't read this file (it is not a regular file)."},
      {scratch.unreadable("locked.txt"), not_read},
  };
  for (const auto& c : cases) {
    ExtractionResult result = extract_text_from_file(c.path);
    ASSERT_TRUE(result.error.has_value()) << c.path;
    if (c.error.back() == '(') {
      EXPECT_EQ(result.error->substr(0, c.error.size()), c.error) << c.path << ": " << *result.error;
    } else {
      EXPECT_EQ(*result.error, c.error) << c.path;
    }
    EXPECT_EQ(result.text, "") << c.path;
  }
}

// ---------------------------------------------------------------------------------------------
// Summarising

const char* const AI_OFF_NOTE =
    "Local AI wasn't available, so the attached document was truncated to the first 3000 characters rather than "
    "summarized -- it may cut off before the most relevant part. Re-run with local AI available for a fuller read "
    "of longer documents.";

std::string failed_note(const std::string& error) {
  return "Local AI's attachment-summarization step didn't complete (" + error +
         ") -- the attached document was truncated instead, which may cut off before the most relevant part.";
}

TEST(SummarizeAttachment, ShortTextsAreUsedAsTheyAreAndLongOnesTruncatedWithoutTheModel) {
  FakeModel model;
  model.answers("should not be asked");
  const std::string four_hundred = repeat("\u00e9", 400);  // characters, not bytes, count
  const std::string four_hundred_one = repeat("a", 401);
  const std::string five_thousand = repeat("\u00b5", 5000);
  struct Case {
    const char* name;
    std::string text;
    bool use_ollama;
    std::string summary;
    std::optional<std::string> note;
  } cases[] = {
      {"400 characters, AI on", four_hundred, true, four_hundred, std::nullopt},
      {"400 characters, AI off", four_hundred, false, four_hundred, std::nullopt},
      {"401 characters, AI off", four_hundred_one, false, four_hundred_one, AI_OFF_NOTE},
      {"5000 characters, AI off", five_thousand, false, repeat("\u00b5", 3000), AI_OFF_NOTE},
  };
  for (const auto& c : cases) {
    SummaryResult result = summarize_attachment_for_context(*model.tc.ctx, c.text, "Zenorafib", c.use_ollama);
    EXPECT_EQ(result.summary, c.summary) << c.name;
    EXPECT_FALSE(result.was_summarized) << c.name;
    EXPECT_EQ(result.note, c.note) << c.name;
  }
  EXPECT_TRUE(model.requests().empty());
  EXPECT_TRUE(model.tc.lines().empty());
}

TEST(SummarizeAttachment, SendsTheFixedPromptAndCollapsesTheAnswer) {
  FakeModel model;
  model.answers("\n  Indication: NF1 plexiform\n\n neurofibromas;   mechanism: MEK1/2 inhibition.  \n");
  model.tc.ctx->ollama_model = "llama3.1:8b";
  const std::string text = "Zenorafib inhibits MEK1/2. " + repeat("x", 400);

  SummaryResult result = summarize_attachment_for_context(*model.tc.ctx, text, "Zenorafib \"ZR-114\"", true);
  EXPECT_EQ(result.summary, "Indication: NF1 plexiform neurofibromas; mechanism: MEK1/2 inhibition.");
  EXPECT_TRUE(result.was_summarized);
  EXPECT_EQ(result.note, std::nullopt);

  auto requests = model.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string expected_prompt =
      R"(You are helping prepare research context for a pharmaceutical regulatory report about
"Zenorafib "ZR-114"". The following is text extracted from a document the user attached to provide
more detail than they typed in a short context box. Extract and summarize, in 150-300
words, ONLY the parts relevant to: the specific disease/condition/indication involved,
the specific mechanism of action or physiological purpose described, and any repurposing
intent (e.g. approved for X, being explored for Y). Preserve exact disease names,
mechanism terminology, and target names verbatim where possible -- do not paraphrase
technical terms into vaguer language. Ignore unrelated boilerplate (funding statements,
author affiliations, references, etc).

DOCUMENT TEXT:
)" + text;
  Json expected_body = {{"model", "llama3.1:8b"},
                        {"prompt", expected_prompt},
                        {"stream", true},
                        {"options", {{"num_ctx", 8192}}},
                        {"keep_alive", "10m"}};
  EXPECT_EQ(requests[0].dump(), expected_body.dump());
  EXPECT_TRUE(model.tc.lines().empty());  // the caller prints the outcome
}

TEST(SummarizeAttachment, NeverSendsMoreThan40000CharactersAndLeavesMarkersInTheTextAlone) {
  FakeModel model;
  model.answers("A summary.");
  const std::string text = "\u00abmolecule\u00bb " + repeat("\u00e9", 50000);
  summarize_attachment_for_context(*model.tc.ctx, text, "\u00abdocument text\u00bb", true);
  auto requests = model.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string prompt = requests[0]["prompt"].get<std::string>();
  EXPECT_NE(prompt.find("report about\n\"\u00abdocument text\u00bb\". The following"), std::string::npos);
  const std::string tail = "DOCUMENT TEXT:\n";
  EXPECT_EQ(prompt.substr(prompt.find(tail) + tail.size()), take_cp(text, 40000));
}

TEST(SummarizeAttachment, AFailedRequestTruncatesWithANoteGivingTheReason) {
  const std::string text = repeat("0123456789", 500);
  struct Case {
    const char* name;
    std::function<void(FakeModel&)> arrange;
    std::string error_start;  // start of the reason in the note
  } cases[] = {
      {"empty answer", [](FakeModel& m) { m.answers(" \n\t "); }, "empty response)"},
      {"server error", [](FakeModel& m) { m.fails(500); }, "HTTP 500 Internal Server Error for url: http://127.0.0.1:"},
      {"not JSON",
       [](FakeModel& m) {
         m.server.on("/api/generate", CannedResponse{200, "<html>"});
       },
       ""},
  };
  for (const auto& c : cases) {
    FakeModel model;
    c.arrange(model);
    SummaryResult result = summarize_attachment_for_context(*model.tc.ctx, text, "Zenorafib", true);
    EXPECT_EQ(result.summary, text.substr(0, 3000)) << c.name;
    EXPECT_FALSE(result.was_summarized) << c.name;
    ASSERT_TRUE(result.note.has_value()) << c.name;
    const std::string start = failed_note("").substr(0, failed_note("").find('(') + 1) + c.error_start;
    EXPECT_EQ(result.note->substr(0, start.size()), start) << c.name << ": " << *result.note;
    EXPECT_TRUE(
        result.note->ends_with(") -- the attached document was truncated instead, which may cut off before "
                               "the most relevant part."))
        << c.name;
    EXPECT_EQ(model.requests().size(), 1u) << c.name;  // no retry
    EXPECT_TRUE(model.tc.lines().empty()) << c.name;
  }
}

TEST(SummarizeAttachment, AnAbsentModelServerTruncatesWithANote) {
  TestContext tc("http://127.0.0.1:" + std::to_string(testing::closed_port()));
  const std::string text = repeat("z", 3500);
  SummaryResult result = summarize_attachment_for_context(*tc.ctx, text, "Zenorafib", true);
  EXPECT_EQ(result.summary, repeat("z", 3000));
  EXPECT_FALSE(result.was_summarized);
  ASSERT_TRUE(result.note.has_value());
  EXPECT_TRUE(result.note->starts_with("Local AI's attachment-summarization step didn't complete (")) << *result.note;
  EXPECT_EQ(result.note->find("didn't complete ()"), std::string::npos) << "the reason is missing";
}

// ---------------------------------------------------------------------------------------------
// Merging

TEST(MergeAttachments, TypedContextThenASummarisedAttachmentUnderItsHeader) {
  FakeModel model;
  model.answers("NF1 plexiform neurofibromas;\nMEK1/2 inhibition.");
  MergeResult merged = merge_attachments_into_context(*model.tc.ctx, std::string("  weekly dosing \n"),
                                                      {attachment("long.txt")}, "Zenorafib", true);
  EXPECT_EQ(merged.context,
            "weekly dosing\n\n[From attached document \"long.txt\" (summarized)]:\nNF1 plexiform neurofibromas; MEK1/2 "
            "inhibition.");
  EXPECT_EQ(merged.notes, std::vector<std::string>{
                              "Additional context was supplemented from attached file 'long.txt' (summarized)."});
  EXPECT_EQ(model.tc.lines(),
            std::vector<std::string>{"  [Attachment] Read 'long.txt' (40000 chars extracted, summarized)"});
  ASSERT_EQ(model.requests().size(), 1u);
}

TEST(MergeAttachments, FourPathsUseTheFirstThreeEachAppendedInOrder) {
  FakeModel model;
  model.answers("should not be asked");
  const std::vector<std::string> paths = {attachment("small.txt"), attachment("paragraphs_table_header.docx"),
                                          attachment("four_pages.pdf"), attachment("long.txt")};
  MergeResult merged = merge_attachments_into_context(*model.tc.ctx, std::nullopt, paths, "Zenorafib", true);

  const std::string small = extract_text_from_file(paths[0]).text;
  const std::string docx = extract_text_from_file(paths[1]).text;
  const std::string pdf = extract_text_from_file(paths[2]).text;
  EXPECT_EQ(merged.context, "[From attached document \"small.txt\"]:\n" + small +
                                "\n\n[From attached document \"paragraphs_table_header.docx\"]:\n" + docx +
                                "\n\n[From attached document \"four_pages.pdf\"]:\n" + pdf);
  EXPECT_EQ(merged.notes,
            (std::vector<std::string>{
                "Only the first 3 attached files were used (up to 3 supported per run).",
                "Additional context was supplemented from attached file 'small.txt' (used as-is).",
                "Additional context was supplemented from attached file 'paragraphs_table_header.docx' (used as-is).",
                "Additional context was supplemented from attached file 'four_pages.pdf' (used as-is).",
            }));
  EXPECT_EQ(
      model.tc.lines(),
      (std::vector<std::string>{
          "  [Attachment] Read 'small.txt' (" + std::to_string(length_cp(small)) + " chars extracted, used as-is)",
          "  [Attachment] Read 'paragraphs_table_header.docx' (" + std::to_string(length_cp(docx)) +
              " chars extracted, used as-is)",
          "  [Attachment] Read 'four_pages.pdf' (" + std::to_string(length_cp(pdf)) + " chars extracted, used as-is)",
      }));
  EXPECT_TRUE(model.requests().empty());  // all three are short enough to use whole
}

TEST(MergeAttachments, EmptyPathsCountTowardTheLimitButAreSkipped) {
  TestContext tc;
  const std::string small = attachment("small.txt");
  struct Case {
    std::vector<std::string> paths;
    bool over_limit_note;
    size_t used;
  } cases[] = {
      {{"", small}, false, 1},
      {{"", small, "", small}, true, 2},
      {{"", "", "", ""}, true, 0},
      {{small, small, small}, false, 3},
  };
  for (const auto& c : cases) {
    MergeResult merged = merge_attachments_into_context(*tc.ctx, std::string("typed"), c.paths, "Zenorafib", false);
    ASSERT_EQ(merged.notes.size(), c.used + (c.over_limit_note ? 1 : 0)) << c.paths.size();
    EXPECT_EQ(!merged.notes.empty() && merged.notes[0].starts_with("Only the first 3"), c.over_limit_note);
  }
}

TEST(MergeAttachments, WithoutTheModelALongTextIsTruncatedAndSaysSo) {
  TestContext tc;
  MergeResult merged =
      merge_attachments_into_context(*tc.ctx, std::string(""), {attachment("long.txt")}, "Zenorafib", false);
  const std::string text = extract_text_from_file(attachment("long.txt")).text;
  EXPECT_EQ(merged.context, "[From attached document \"long.txt\"]:\n" + trim(take_cp(text, 3000)));
  EXPECT_EQ(merged.notes, std::vector<std::string>{"Additional context was supplemented from attached file 'long.txt' "
                                                   "(truncated). " +
                                                   std::string(AI_OFF_NOTE)});
  EXPECT_EQ(tc.lines(),
            std::vector<std::string>{"  [Attachment] Read 'long.txt' (40000 chars extracted, truncated) -- " +
                                     std::string(AI_OFF_NOTE)});
}

TEST(MergeAttachments, AFailingModelTruncatesAndTheReasonReachesTheLineAndTheNote) {
  FakeModel model;
  model.fails(500);
  MergeResult merged =
      merge_attachments_into_context(*model.tc.ctx, std::string("typed"), {attachment("long.txt")}, "Zenorafib", true);
  EXPECT_TRUE(merged.context.starts_with("typed\n\n[From attached document \"long.txt\"]:\n")) << merged.context;
  ASSERT_EQ(merged.notes.size(), 1u);
  EXPECT_TRUE(
      merged.notes[0].starts_with("Additional context was supplemented from attached file 'long.txt' "
                                  "(truncated). Local AI's attachment-summarization step didn't complete "
                                  "(HTTP 500"))
      << merged.notes[0];
  ASSERT_EQ(model.tc.lines().size(), 1u);
  EXPECT_TRUE(
      model.tc.lines()[0].starts_with("  [Attachment] Read 'long.txt' (40000 chars extracted, truncated) -- "
                                      "Local AI's attachment-summarization step didn't complete (HTTP 500"))
      << model.tc.lines()[0];
}

TEST(MergeAttachments, UnusableFilesLeaveTheContextUnchangedWithTheirNotes) {
  ScratchFolder scratch;
  TestContext tc;
  const std::string missing = attachment("no_such_file.pdf");
  struct Case {
    std::string path;
    std::string note;  // "" when the note is only checked by its beginning
    bool printed;      // a missing file is only noted, not printed at once
  } cases[] = {
      {missing, "Attached file not found at '" + missing + "' -- ignored; proceeding without it.", false},
      {"relative/missing.docx", "Attached file not found at 'relative/missing.docx' -- ignored; proceeding without it.",
       false},
      {attachment("image_only.pdf"),
       "Couldn't use attached file 'image_only.pdf': No extractable text found in this file (it may be an "
       "image-only/scanned PDF).",
       true},
      {attachment("notes.rtf"),
       "Couldn't use attached file 'notes.rtf': Unsupported attachment type '.rtf' -- use .txt, .docx, or .pdf.", true},
      {attachment("corrupt_truncated.docx"),
       "Couldn't use attached file 'corrupt_truncated.docx': Couldn't read this file (not a valid .docx package: Not "
       "a zip archive).",
       true},
      {attachment("corrupt_truncated.pdf"),
       "Couldn't use attached file 'corrupt_truncated.pdf': Couldn't read this file (not a readable PDF document).",
       true},
      {attachment("zip_bomb_understated.docx"),
       "Couldn't use attached file 'zip_bomb_understated.docx': Couldn't read this file (the part "
       "'word/document.xml' expands to more than 50 MB -- refused as a possible zip bomb).",
       true},
      {scratch.folder("minutes.pdf"),
       "Couldn't use attached file 'minutes.pdf': Couldn't read this file (it is a folder, not a file).", true},
      {scratch.unreadable("locked.txt"), "", true},
  };
  for (const auto& c : cases) {
    tc.stream.str("");
    MergeResult merged =
        merge_attachments_into_context(*tc.ctx, std::string("  typed context "), {c.path}, "Zenorafib", true);
    EXPECT_EQ(merged.context, "  typed context ") << c.path;
    ASSERT_EQ(merged.notes.size(), 1u) << c.path;
    if (c.note.empty()) {
      EXPECT_TRUE(merged.notes[0].starts_with("Couldn't use attached file 'locked.txt': Couldn't read this file ("))
          << merged.notes[0];
    } else {
      EXPECT_EQ(merged.notes[0], c.note);
    }
    EXPECT_EQ(tc.lines(),
              c.printed ? std::vector<std::string>{"  [Attachment] " + merged.notes[0]} : std::vector<std::string>{})
        << c.path;
  }
}

TEST(MergeAttachments, AnUnusableFileDoesNotStopTheOnesAfterIt) {
  TestContext tc;
  MergeResult merged = merge_attachments_into_context(
      *tc.ctx, std::nullopt, {attachment("corrupt_truncated.pdf"), attachment("small.txt")}, "Zenorafib", true);
  EXPECT_EQ(merged.context,
            "[From attached document \"small.txt\"]:\n" + trim(testing::fixture("attachments/small.txt")));
  ASSERT_EQ(merged.notes.size(), 2u);
  EXPECT_EQ(merged.notes[1], "Additional context was supplemented from attached file 'small.txt' (used as-is).");
}

}  // namespace
}  // namespace torvane
