#include <gtest/gtest.h>

#include "platform/unicode.h"

namespace torvane {
namespace {

TEST(Unicode, InvalidBytesBecomeReplacementCharacters) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  } cases[] = {
      {"valid text kept", "a\u00e9\u2014\U0001F9EA", "a\u00e9\u2014\U0001F9EA"},
      {"stray byte",
       "a\xff"
       "b",
       "a\uFFFD"
       "b"},
      {"cut-off sequence at the end", "x\xe2\x80", "x\uFFFD\uFFFD"},
      {"overlong slash", "\xc0\xaf", "\uFFFD\uFFFD"},
      {"encoded surrogate", "\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sanitize_utf8(c.input), c.expected) << c.name;
    EXPECT_EQ(encode_utf8(decode_utf8(c.input)), c.expected) << c.name;
  }
}

TEST(Unicode, CaseTrimAndCodePoints) {
  EXPECT_EQ(to_lower("GLP-1 \u00c4\u00d6\u00dc \u03a3\u0399\u0393\u039c\u0391 \u0130"),
            "glp-1 \u00e4\u00f6\u00fc \u03c3\u03b9\u03b3\u03bc\u03b1 i");
  EXPECT_EQ(to_upper("semaglutide \u00e9"), "SEMAGLUTIDE \u00c9");
  EXPECT_TRUE(equals_ignore_case("\u00c9TUDE", "\u00e9tude"));
  EXPECT_TRUE(contains_ignore_case("Ozempic (SEMAGLUTIDE)", "Semaglutide"));
  EXPECT_FALSE(contains_ignore_case("insulin", "glargine"));
  EXPECT_EQ(to_lower("a\xff"), "a\uFFFD");

  EXPECT_EQ(trim("\u00a0\u3000 \t text with  inner space \u2028\n"), "text with  inner space");
  EXPECT_EQ(trim("\u200b x \u200b"), "\u200b x \u200b");  // zero-width space is not white space
  EXPECT_EQ(trim(" \t\n "), "");

  EXPECT_EQ(length_cp("\u03b1\u03b2\U0001F600"), 3u);
  EXPECT_EQ(take_cp("\u03b1\u03b2\U0001F600x", 3), "\u03b1\u03b2\U0001F600");
  EXPECT_EQ(take_cp("ab", 5), "ab");
}

TEST(Unicode, AsciiFold) {
  struct Case {
    const char* name;
    std::string input, expected;
  } cases[] = {
      {"plain ASCII kept", "GLP-1 receptor agonist", "GLP-1 receptor agonist"},
      {"Greek letters by name", "TNF-\u03b1 inhibitor", "TNF-alpha inhibitor"},
      {"Greek capitals capitalised", "\u0391\u03b2-42", "Alphabeta-42"},
      {"final sigma", "\u03c2", "sigma"},
      {"accented Greek loses its accent", "\u03ac", "alpha"},
      {"micro sign is mu", "\u00b5-opioid", "mu-opioid"},
      {"accents removed", "\u00e9tude na\u00efve \u00c5ngstr\u00f6m", "etude naive Angstrom"},
      {"ligature and compatibility forms", "\ufb01brin \uff21", "fibrin A"},
      {"letters spelt out", "Stra\u00dfe \u00e6 \u00f8 \u0142", "Strasse ae o l"},
      {"dashes and quotes", "anti\u2013PD\u20111 \u2019s", "anti-PD-1 's"},
      {"unknown characters become spaces", "\u6f22\u5b57 kinase \U0001F600 inhibitor", "kinase inhibitor"},
      {"controls and spacing folded", "\tA\x01\u00a0 B\n", "A B"},
      {"nothing left", "\u6f22\u5b57", ""},
      {"invalid bytes dropped",
       "a\xff"
       "b",
       "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(ascii_fold(c.input), c.expected) << c.name;
}

}  // namespace
}  // namespace torvane
