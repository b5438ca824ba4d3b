#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/json.h"
#include "temp_folder.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;

TEST(ProtocolJson, SeparatorsAndEscapes) {
  struct Case {
    const char* name;
    Json value;
    std::string expected;
  } cases[] = {
      {"separators and key order", Json{{"b", 1}, {"a", Json::array({1, "x", nullptr, true})}},
       "{\"b\": 1, \"a\": [1, \"x\", null, true]}"},
      {"empty containers", Json{{"o", Json::object()}, {"l", Json::array()}}, "{\"o\": {}, \"l\": []}"},
      {"non-ASCII as lower-case escapes", "\u00e9\u2014\u03b1", "\"\\u00e9\\u2014\\u03b1\""},
      {"beyond U+FFFF as a surrogate pair", "\U0001F9EA", "\"\\ud83e\\uddea\""},
      {"short escapes", "q\"b\\n\nr\rt\tf\fb\b", "\"q\\\"b\\\\n\\nr\\rt\\tf\\fb\\b\""},
      {"other controls", std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
      {"slash kept", "a/b", "\"a/b\""},
      {"invalid UTF-8 replaced", std::string("a\xff", 2), "\"a\\ufffd\""},
      {"escaped keys", Json{{"\u00fc", "v"}}, "{\"\\u00fc\": \"v\"}"},
      {"numbers", Json::array({-3, 2.5, 0}), "[-3, 2.5, 0]"},
  };
  for (const auto& c : cases) EXPECT_EQ(dump_protocol_json(c.value), c.expected) << c.name;
}

TEST(ProtocolJson, RoundTripsThroughAParser) {
  Json value = {{"molecule", "\u03b1-synuclein \u2014 \U0001F9EA \"quoted\"\n"}, {"n", 3}};
  std::string line = dump_protocol_json(value);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  for (unsigned char c : line) EXPECT_LT(c, 0x80);
  EXPECT_EQ(parse_json(line), value);
}

TEST(JsonReaders, AMemberOfTheWrongKindReadsAsAbsent) {
  const Json answer = *parse_json(R"({"s": "text", "n": 42, "neg": -7, "f": 3.9, "big": 1e300, "small": -1e300,
    "u": 18446744073709551615, "ns": "12", "bad_ns": "12abc", "l": [1], "o": {"k": 1}, "null": null, "t": true})");
  EXPECT_EQ(string_member(answer, "s"), "text");
  for (const char* key : {"n", "l", "o", "null", "t", "missing"}) {
    EXPECT_EQ(string_member(answer, key, "N/A"), "N/A") << key;
  }
  EXPECT_EQ(list_member(answer, "l"), Json::array({1}));
  EXPECT_EQ(object_member(answer, "o"), Json({{"k", 1}}));
  for (const char* key : {"s", "o", "null", "missing"}) EXPECT_EQ(list_member(answer, key), Json::array()) << key;
  for (const char* key : {"s", "l", "null", "missing"}) EXPECT_EQ(object_member(answer, key), Json::object()) << key;

  struct Case {
    const char* key;
    long long expected;
  } integers[] = {
      {"n", 42},
      {"neg", -7},
      {"f", 3},
      {"big", std::numeric_limits<long long>::max()},
      {"small", std::numeric_limits<long long>::min()},
      {"u", std::numeric_limits<long long>::max()},
      {"ns", 12},
      {"bad_ns", -1},
      {"s", -1},
      {"l", -1},
      {"null", -1},
      {"t", -1},
      {"missing", -1},
  };
  for (const auto& c : integers) EXPECT_EQ(integer_member(answer, c.key, -1), c.expected) << c.key;

  // Readers over something that is not an object at all.
  for (const Json& odd : {Json(nullptr), Json::array({1}), Json("text"), Json(3)}) {
    EXPECT_EQ(member(odd, "s"), nullptr);
    EXPECT_EQ(string_member(odd, "s"), "");
    EXPECT_EQ(integer_member(odd, "n"), 0);
  }
}

TEST(JsonParse, BadTextIsAValueNotAnException) {
  for (const std::string& text : {std::string(""), std::string("{"), std::string("{} trailing"),
                                  std::string("{\"a\": \"\xff\"}"), std::string("NaN"), std::string(100000, '[')}) {
    std::string error;
    EXPECT_FALSE(parse_json(text, &error)) << text.substr(0, 20);
    EXPECT_NE(error, "");
  }
  EXPECT_EQ(parse_json(" [1, {\"b\": null}] "), Json::array({1, Json({{"b", nullptr}})}));
}

// The error reaches printed lines: our words, never the library's message with the bytes it read.
TEST(JsonParse, FailuresAreNamedInOurOwnWords) {
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  } cases[] = {
      {"empty", "", "empty text"},
      {"only white space", " \r\n\t", "empty text"},
      {"cut off", "{\"a\": [1, 2", "cut off after byte 11"},
      {"an HTML page", "<html>", "syntax error at byte 1"},
      {"a trailing comma", "{\"a\": 1,}", "syntax error at byte 9"},
      {"invalid UTF-8 in a string", "{\"a\": \"\xff\"}", "syntax error at byte 8"},
      {"a control character in a string", "\"\x01\"", "syntax error at byte 2"},
      {"a number too large", "[1e999]", "a number out of range"},
      {"too deep", std::string(300, '[') + std::string(300, ']'), "nested deeper than 256 levels"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_json(c.text, &error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

// A caught exception reaches printed lines too; the library's own carry its codes and quote what it read.
TEST(JsonParse, CaughtExceptionsAreNamedInOurOwnWords) {
  auto caught = [](const std::function<void()>& action) {
    try {
      action();
    } catch (const std::exception& error) {
      return exception_text(error);
    }
    return std::string("nothing thrown");
  };
  struct Case {
    const char* name;
    std::function<void()> action;
    const char* text;
  } cases[] = {
      {"parse", [] { Json value = Json::parse("<'\xff"); }, "not valid JSON"},
      {"wrong type", [] { (void)Json("text").get<int>(); }, "a JSON value of an unexpected type"},
      {"missing member", [] { (void)Json::object().at("a"); }, "a JSON value out of range"},
      {"ours", [] { throw std::runtime_error("the disk is full"); }, "the disk is full"},
  };
  for (const auto& c : cases) EXPECT_EQ(caught(c.action), c.text) << c.name;
}

std::string nested(const std::string& open, const std::string& inner, const std::string& close, size_t levels) {
  std::string text;
  for (size_t i = 0; i < levels; ++i) text += open;
  text += inner;
  for (size_t i = 0; i < levels; ++i) text += close;
  return text;
}

TEST(JsonParse, NestingPastTheLimitIsAFailedParseNotACrash) {
  struct Case {
    const char* name;
    std::string text;
    bool parses;
  } cases[] = {
      {"arrays at the limit", nested("[", "", "]", MAX_JSON_DEPTH), true},
      {"objects at the limit", nested("{\"a\": ", "1", "}", MAX_JSON_DEPTH), true},
      {"one array past the limit", nested("[", "", "]", MAX_JSON_DEPTH + 1), false},
      {"100,000 arrays", nested("[", "", "]", 100000), false},
      {"100,000 objects", nested("{\"a\": ", "1", "}", 100000), false},
      {"100,000 unclosed arrays", std::string(100000, '['), false},
      {"brackets inside a string do not nest", "[\"" + std::string(100000, '[') + "\\\"{\"]", true},
  };
  for (const auto& c : cases) {
    std::string error;
    auto parsed = parse_json(c.text, &error);
    EXPECT_EQ(parsed.has_value(), c.parses) << c.name << ": " << error;
    if (parsed) {
      EXPECT_FALSE(dump_protocol_json(*parsed).empty()) << c.name;
    } else {
      EXPECT_NE(error.find("nested deeper than 256 levels"), std::string::npos) << c.name << ": " << error;
    }
  }
}

TEST(Files, AtomicWriteReplacesAndReports) {
  const testing::TempFolder scratch;
  const std::string folder = scratch.path();
  const std::string path = folder + "/state.json";
  EXPECT_TRUE(write_file_atomically(path, "first").ok());
  EXPECT_TRUE(write_file_atomically(path, "second").ok());
  EXPECT_EQ(read_file(path), "second");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);  // no temporary left
  EXPECT_FALSE(write_file_atomically(folder + "/missing/x.json", "x").ok());
  EXPECT_FALSE(read_file(folder + "/missing/x.json"));
}

TEST(Files, FirstFreePathCountsUpBeforeTheExtension) {
  const testing::TempFolder scratch;
  const std::string folder = scratch.path();
  fs::create_directories(folder + "/dotted.dir");
  struct Case {
    std::vector<std::string> taken;
    std::string wanted, expected;
  } cases[] = {
      {{}, "Report.docx", "Report.docx"},
      {{"Report.docx"}, "Report.docx", "Report (2).docx"},
      {{"Report.docx", "Report (2).docx", "Report (3).docx"}, "Report.docx", "Report (4).docx"},
      {{"Report.docx", "Report (3).docx"}, "Report.docx", "Report (2).docx"},
      {{"Deck.pptx"}, "Deck.pptx", "Deck (2).pptx"},
      {{"plain"}, "plain", "plain (2)"},
      {{"dotted.dir/name"}, "dotted.dir/name", "dotted.dir/name (2)"},
  };
  for (const auto& c : cases) {
    for (const auto& name : c.taken) std::ofstream(folder + "/" + name) << "x";
    EXPECT_EQ(first_free_path(folder + "/" + c.wanted), folder + "/" + c.expected) << c.wanted;
    for (const auto& name : c.taken) fs::remove(folder + "/" + name);
  }
  // A folder or a dangling link in the place counts as taken too.
  fs::create_directory(folder + "/Plan.docx");
  fs::create_symlink(folder + "/nowhere", folder + "/Plan (2).docx");
  EXPECT_EQ(first_free_path(folder + "/Plan.docx"), folder + "/Plan (3).docx");
}

// A process id that no longer runs: a child that has exited and been reaped.
pid_t dead_pid() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST(Files, AnAtomicSaveRemovesTemporariesLeftByDeadSaves) {
  const testing::TempFolder scratch;
  const std::string folder = scratch.path();
  const std::string dead = std::to_string(dead_pid());
  const std::string alive = std::to_string(::getpid());
  struct Case {
    std::string name;
    bool removed;
  } cases[] = {
      {"state.json.tmp-" + dead, true},
      {"Report.docx.tmp-" + dead, true},
      {"other.json.tmp-" + alive, false},  // a save still running
      {"notes.tmp-abc", false},
      {"notes.tmp-", false},
      {".tmp-" + dead, false},
      {"notes.tmp-" + dead + ".bak", false},
  };
  for (const auto& c : cases) std::ofstream(folder + "/" + c.name) << "partial";
  fs::create_directories(folder + "/folder.tmp-" + dead);
  ASSERT_TRUE(write_file_atomically(folder + "/state.json", "saved").ok());
  for (const auto& c : cases) EXPECT_EQ(fs::exists(folder + "/" + c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(folder + "/folder.tmp-" + dead));
  EXPECT_EQ(read_file(folder + "/state.json"), "saved");
}

}  // namespace
}  // namespace torvane
