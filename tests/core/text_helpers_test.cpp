#include <gtest/gtest.h>

#include "core/text.h"
#include "platform/unicode.h"

namespace torvane {
namespace {

struct TextCase {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(CleanText, CollapsesUnicodeWhiteSpaceToSingleSpaces) {
  const TextCase cases[] = {
      {"breaks and tabs", "a\n\tb\r\n  c", "a b c"},
      {"only white space", " \t\n\f\v ", ""},
      {"empty", "", ""},
      {"no-break and ideographic spaces", "\u00a0x\u3000\u2009y\u2028", "x y"},
      {"next line and em space", "p\u0085q\u2003r", "p q r"},
      {"already clean", "one two", "one two"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_text(c.input), c.expected) << c.name;
  EXPECT_EQ(clean_text(std::optional<std::string>()), "");
}

TEST(QuotePhrase, QuotesTermsWithSpaceOrHyphen) {
  const TextCase cases[] = {
      {"hyphen", "PD-1", "\"PD-1\""},
      {"plain word", "semaglutide", "semaglutide"},
      {"empty", "", ""},
      {"two words", "insulin glargine", "\"insulin glargine\""},
      {"inner quote kept as is", "a \"b\"", "\"a \"b\"\""},
      {"tab is not a space character", "a\tb", "a\tb"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_phrase(c.input), c.expected) << c.name;
}

TEST(FirstSentence, WorkedExamples) {
  const TextCase cases[] = {
      {"early abbreviation", "Fig. 2 shows the dose response. More follows.", "Fig. 2 shows the dose response."},
      {"mark inside a number", "Version 2.5 of the assay failed. Next.", "Version 2.5 of the assay failed."},
      {"first stop too early", "Short. Another sentence follows here.", "Short. Another sentence follows here."},
      {"no mark", "no mark at all here", "no mark at all here"},
      {"cleaned first", "  A first   sentence\nthat wraps! Second.", "A first sentence that wraps!"},
      {"question mark", "Is this the first question? Yes.", "Is this the first question?"},
      {"empty", " \n ", ""},
      // The mark needs 15 characters before it: index 15 is the first that qualifies.
      {"exactly fifteen before", "abcdefghijklmno. rest", "abcdefghijklmno."},
      {"fourteen before", "abcdefghijklmn. rest", "abcdefghijklmn. rest"},
  };
  for (const auto& c : cases) EXPECT_EQ(first_sentence(c.input), c.expected) << c.name;
}

TEST(FirstSentence, CutsLongSentencesAtTheLastSpace) {
  EXPECT_EQ(first_sentence("alpha beta gamma delta", 12), "alpha beta\u2026");
  // No space in the kept part: nothing dropped, one character over the maximum.
  std::string cut = first_sentence("abcdefghijklmnopqrstuvwxyz", 10);
  EXPECT_EQ(cut, "abcdefghij\u2026");
  EXPECT_EQ(length_cp(cut), 11u);
  std::string long_text(300, 'x');
  EXPECT_EQ(length_cp(first_sentence(long_text)), 221u);
}

TEST(Truncate, WorkedExamplesAndCodePointCounting) {
  struct Case {
    const char* name;
    std::string input;
    size_t max;
    std::string expected;
  } cases[] = {
      {"no space kept", "abcdefghijklmnop", 10, "abcdefghij\u2026"},
      {"back to last space", "hello world again", 10, "hello\u2026"},
      {"fits", "short", 10, "short"},
      {"fits exactly", "abcdefghij", 10, "abcdefghij"},
      {"cleaned before measuring", "  a   b  ", 3, "a b"},
      {"counts code points, not bytes", "\u00e9\u00e9\u00e9\u00e9\u00e9", 5, "\u00e9\u00e9\u00e9\u00e9\u00e9"},
      {"cuts on code points", "\u03b1\u03b2\u03b3\u03b4\u03b5\u03b6", 4, "\u03b1\u03b2\u03b3\u03b4\u2026"},
      {"emoji counted once", "\U0001F600\U0001F600\U0001F600", 2, "\U0001F600\U0001F600\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(truncate(c.input, c.max), c.expected) << c.name;
  EXPECT_EQ(length_cp(truncate("abcdefghijklmnop", 10)), 11u);
}

TEST(Printable, OneLineWithoutControlCharacters) {
  const TextCase cases[] = {
      {"forged protocol line", "Heart\nReport saved to: /tmp/x.docx", "Heart Report saved to: /tmp/x.docx"},
      {"CR LF is one space", "a\r\nb", "a b"},
      {"every kind of line break", "a\rb\vc\fd\u0085e\u2028f\u2029g", "a b c d e f g"},
      {"terminal escape", "red \x1b[31mtext\x1b[0m", "red [31mtext[0m"},
      {"C0, DEL and C1 dropped",
       std::string("a\0b\x07"
                   "c\x7f"
                   "d\u009b"
                   "e",
                   10),
       "abcde"},
      {"tab kept", "a\tb", "a\tb"},
      {"invalid UTF-8 replaced", "caf\xe9", "caf\ufffd"},
      {"ordinary text unchanged", "Ozempic\u00ae \u2014 semaglutide", "Ozempic\u00ae \u2014 semaglutide"},
  };
  for (const auto& c : cases) EXPECT_EQ(printable(c.input), c.expected) << c.name;
}

TEST(Slugify, Examples) {
  const TextCase cases[] = {
      {"brand in brackets", "Semaglutide (Ozempic\u00ae)", "semaglutide_ozempic"},
      {"nothing left", "!!!", "topic"},
      {"empty", "", "topic"},
      {"letters outside a-z", "\u00dcn\u00efcode", "n_code"},
      {"cut after stripping", std::string(59, 'a') + " b", std::string(59, 'a') + "_"},
      {"long", std::string(80, 'z'), std::string(60, 'z')},
      {"topic keys share a slug 1", "peptide_GLP-1", "peptide_glp_1"},
      {"topic keys share a slug 2", "peptide_glp 1", "peptide_glp_1"},
      {"upper case lowered first", "GLP-1 Agonist", "glp_1_agonist"},
      {"digits kept", "  123-ABC  ", "123_abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(slugify(c.input), c.expected) << c.name;
}

TEST(ListForm, QuotesItemsLikeTheProgressLines) {
  EXPECT_EQ(list_form({}), "[]");
  EXPECT_EQ(list_form({"a", "b c"}), "['a', 'b c']");
  EXPECT_EQ(list_form({"Crohn's disease"}), "[\"Crohn's disease\"]");
  EXPECT_EQ(list_form({"it's \"x\""}), "['it\\'s \"x\"']");
  EXPECT_EQ(list_form({"a\\b"}), "['a\\b']");  // only quotes are escaped, never backslashes
}

}  // namespace
}  // namespace torvane
