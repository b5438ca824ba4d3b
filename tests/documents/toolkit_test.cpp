/*
 * Tests the functions that build the Word report, from choosing a logo file to a whole sample
 * document. A typical test builds a Document in memory, reads a part back with part_xml, parses it
 * with pugixml and compares child names, attributes and text. An external link's address is not
 * stored beside its text: its r:id has to be looked up in the relationships part that belongs to
 * the same part. Messages for the user go to a TestContext's out and are read back with lines().
 * Two tests also save a .docx and run EXPECT_OOXML_VALID on it.
 */
#include "documents/toolkit.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <regex>

#include "core/text.h"
#include "fakes.h"
#include "loopback_server.h"
#include "ooxml_check.h"
#include "temp_folder.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using testing::TempFolder;

// Creates the parent folders first, because ofstream does not make them. The stream is a
// temporary, so the file is flushed and closed at the end of that statement, before the caller
// gets the path.
std::string touch(const TempFolder& folder, const std::string& name, const std::string& content = "x") {
  fs::create_directories(fs::path(folder / name).parent_path());
  std::ofstream(folder / name, std::ios::binary) << content;
  return folder / name;
}

// Builds the path without looking at the disk, which lets a test ask for a file that is not there,
// such as gone.png.
std::string logo_fixture(const std::string& name) { return std::string(TORVANE_FIXTURES_DIR) + "/documents/" + name; }

// Uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value; after bad
// XML the test goes on with whatever was parsed. Nodes are handles into the returned document, so
// a caller has to keep it in a variable for as long as it uses them.
pugi::xml_document parse(const std::string& xml) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(xml.c_str())) << xml.substr(0, 300);
  return doc;
}

// Keeps document order, and tests rely on that: WordprocessingML prescribes the order of elements
// such as run and paragraph properties, so the right names in the wrong order must fail.
Names child_names(pugi::xml_node node) {
  Names names;
  for (pugi::xml_node c : node.children()) names.push_back(c.name());
  return names;
}

// Body paragraphs of a document as saved.
std::vector<pugi::xml_node> body_paragraphs(const pugi::xml_document& xml) {
  // Takes direct children of the body, so a paragraph inside a table would not be counted. pugixml
  // knows nothing of namespaces and matches the w: prefix as plain text. The nodes stay valid only
  // while xml lives.
  std::vector<pugi::xml_node> result;
  for (pugi::xml_node p : xml.select_node("//w:body").node().children("w:p")) result.push_back(p);
  return result;
}

// Searches at any depth, so text inside a hyperlink is included. Tabs and line breaks are elements
// of their own in a run and add nothing here.
std::string text_of(pugi::xml_node node) {
  std::string out;
  for (pugi::xpath_node t : node.select_nodes(".//w:t")) out += t.node().text().get();
  return out;
}

// ---------------------------------------------------------------- logo search

TEST(FindLogoPath, PicksByExactNameThenLogoInNameThenSingleImageThenPackagedLogo) {
  // The cases follow the order of the rules. An exact name wins whatever its case, so LOGO.PNG
  // beats logo-alt.jpg; then comes an image with logo somewhere in its name; then a lone image.
  // With two unnamed images, a.png and b.jpg, the folder decides nothing, and the packaged folder
  // is asked if there is one.
  struct Case {
    const char* name;
    Names files;
    Names packaged;        // files of the packaged logo folder (installed layout); empty: development layout
    const char* expected;  // file name, or "" for no logo
  } cases[] = {
      {"exact name beats logo in the name", {"logo-alt.jpg", "LOGO.PNG", "notes.txt"}, {}, "LOGO.PNG"},
      {"company_logo.png is an exact name", {"brand-logo.png", "company_logo.png"}, {}, "company_logo.png"},
      {"logo in the name", {"brand.png", "my_Logo_v2.JPEG", "team.jpg"}, {}, "my_Logo_v2.JPEG"},
      {"a non-image named logo is skipped", {"logo.txt", "logo.svg", "brand.jpeg"}, {}, "brand.jpeg"},
      {"single image", {"brand.jpeg", "readme.md"}, {}, "brand.jpeg"},
      {"two unnamed images, development layout", {"a.png", "b.jpg"}, {}, ""},
      {"two unnamed images, installed layout", {"a.png", "b.jpg"}, {"readme.txt", "mirevo.png"}, "mirevo.png"},
      {"packaged folder not consulted when the folder decides", {"brand.png"}, {"mirevo.png"}, "brand.png"},
      {"no images anywhere", {"notes.txt"}, {"readme.txt"}, ""},
      {"empty folder", {}, {}, ""},
  };
  for (const auto& c : cases) {
    TempFolder dir;
    // Made even when the case lists no files, so that "empty folder" tests a folder that exists.
    // The folder that does not exist has a test of its own below.
    fs::create_directory(dir / "program");
    for (const auto& f : c.files) touch(dir, "program/" + f);
    // Left empty for the development layout, which tells find_logo_path that there is no second
    // folder to try.
    std::string packaged;
    if (!c.packaged.empty()) {
      packaged = dir / "Resources/logo";
      for (const auto& f : c.packaged) touch(dir, "Resources/logo/" + f);
    }
    std::optional<std::string> found = find_logo_path(dir / "program", packaged);
    // Turned into a string first, because expected is a const char* and comparing it directly with
    // "" would compare pointers.
    if (std::string(c.expected).empty()) {
      EXPECT_FALSE(found) << c.name << ": " << found.value_or("");
    } else {
      ASSERT_TRUE(found) << c.name;
      EXPECT_EQ(fs::path(*found).filename().string(), c.expected) << c.name;
    }
  }
}

TEST(FindLogoPath, UnlistableFoldersCountAsEmptyAndFoldersAreNotFiles) {
  TempFolder dir;
  // A folder that cannot be listed gives no logo instead of an exception, whether it is the first
  // folder or the packaged one.
  EXPECT_FALSE(find_logo_path(dir / "missing"));
  EXPECT_FALSE(find_logo_path(dir / "missing", dir / "also_missing"));
  // By name alone this entry would win as an exact match. It has to be passed over as a folder,
  // which leaves brand.png as the single image.
  fs::create_directories(dir / "program/logo.png");  // a folder with a logo's name
  touch(dir, "program/brand.png");
  EXPECT_EQ(find_logo_path(dir / "program"), dir / "program/brand.png");
}

TEST(ProgramLayout, InstalledProgramsFindTheirResourceFolder) {
  TempFolder dir;
  // The shape of a macOS application bundle: the program sits in Contents/MacOS and its resources
  // in Contents/Resources beside it. Detection starts from the program's folder.
  fs::create_directories(dir / "Mirevo.app/Contents/MacOS");
  fs::create_directories(dir / "Mirevo.app/Contents/Resources");
  fs::create_directories(dir / "dev");
  touch(dir, "dev/CMakeCache.txt");  // a build tree
  ProgramLayout installed = detect_program_layout(dir / "Mirevo.app/Contents/MacOS");
  EXPECT_TRUE(installed.installed);
  // The expected path is made canonical as well, because a temporary folder can be reached through
  // a symbolic link, and the two spellings would then differ as strings.
  EXPECT_EQ(installed.resource_folder, fs::weakly_canonical(dir / "Mirevo.app/Contents/Resources").string());
  EXPECT_EQ(packaged_logo_folder(installed), installed.resource_folder + "/logo");
  ProgramLayout dev = detect_program_layout(dir / "dev");
  EXPECT_FALSE(dev.installed);
  // An empty name fits what find_logo_path takes as having no packaged folder, so the two results
  // can be chained.
  EXPECT_EQ(packaged_logo_folder(dev), "");

  testing::TestContext tc;
  report_template_check(tc.out, dev);
  report_template_check(tc.out, installed);
  Names lines = tc.lines();
  // The development layout reports one line and stops there. The installed layout reports three:
  // the layout, the docx templates and the pptx template. For the last two just the prefix is
  // pinned, not the outcome.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "[docx templates fix] checking -- installed layout: no; resource folder: none found");
  EXPECT_EQ(lines[1],
            "[docx templates fix] checking -- installed layout: yes; resource folder: " + installed.resource_folder);
  EXPECT_TRUE(lines[2].starts_with("[docx templates fix] ")) << lines[2];
  EXPECT_TRUE(lines[3].starts_with("[pptx template fix] ")) << lines[3];
}

// ---------------------------------------------------------------- header logo and footer

TEST(AddLogoHeader, LinkedLogoInARightAlignedHeader) {
  testing::TestContext tc;
  Document doc;
  add_logo_header(doc, tc.out, logo_fixture("logo.png"), "https://example.org/home");
  EXPECT_EQ(tc.lines(), (Names{"[Logo] Using logo.png", "[Logo] Linked to https://example.org/home"}));
  pugi::xml_document header = parse(doc.part_xml("word/header1.xml"));
  pugi::xml_node p = header.select_node("/w:hdr/w:p").node();
  // The hyperlink takes the place of a bare run: the picture's run sits inside it, so the picture
  // itself can be clicked.
  EXPECT_EQ(child_names(p), (Names{"w:pPr", "w:hyperlink"}));
  EXPECT_STREQ(p.select_node("w:pPr/w:jc").node().attribute("w:val").value(), "right");
  pugi::xml_node link = p.child("w:hyperlink");
  EXPECT_EQ(child_names(link), (Names{"w:r"}));
  EXPECT_TRUE(link.select_node("w:r/w:drawing/wp:inline").node());
  // Drawing sizes are in EMU, 914400 to the inch, so 1188720 is a width of 1.3 inches.
  EXPECT_STREQ(link.select_node("w:r/w:drawing/wp:inline/wp:extent").node().attribute("cx").value(), "1188720");
  // A header has its own relationships part. An id is unique only within one such part, so looking
  // it up in the main document's relationships could find nothing or the wrong target.
  pugi::xml_document rels = parse(doc.part_xml("word/_rels/header1.xml.rels"));
  std::string rid = link.attribute("r:id").value();
  pugi::xml_node rel = rels.select_node(("//Relationship[@Id='" + rid + "']").c_str()).node();
  EXPECT_STREQ(rel.attribute("Target").value(), "https://example.org/home");
  // Without this mode a reader would take the target for a part inside the package.
  EXPECT_STREQ(rel.attribute("TargetMode").value(), "External");
  EXPECT_STREQ(rel.attribute("Type").value(), ooxml::REL_HYPERLINK);
}

TEST(AddLogoHeader, MissingUnlinkedOrBrokenLogos) {
  // header and picture are separate because a logo that cannot be loaded still leaves a header
  // behind, while having no logo at all leaves none. lines holds the complete output, so an extra
  // or reworded message fails too.
  struct Case {
    const char* name;
    std::optional<std::string> logo;
    std::string link;
    Names lines;
    bool header;
    bool picture;
  } cases[] = {
      {"no logo",
       std::nullopt,
       LOGO_LINK_ADDRESS,
       {"[Logo] No image file found in the script folder -- drop a PNG/JPG in there (ideally named logo.png) and "
        "re-run to include it."},
       false,
       false},
      {"empty link address", logo_fixture("logo.jpg"), "", {"[Logo] Using logo.jpg"}, true, true},
      {"corrupt picture",
       logo_fixture("truncated_logo.png"),
       LOGO_LINK_ADDRESS,
       {"[Logo] Found truncated_logo.png but couldn't load it (cannot decode the image: Corrupt PNG) -- try "
        "re-saving it as a PNG."},
       true,
       false},
      {"unreadable file",
       logo_fixture("gone.png"),
       LOGO_LINK_ADDRESS,
       {"[Logo] Found gone.png but couldn't load it (cannot read " + logo_fixture("gone.png") +
        ") -- try re-saving it as a PNG."},
       true,
       false},
  };
  for (const auto& c : cases) {
    testing::TestContext tc;
    Document doc;
    add_logo_header(doc, tc.out, c.logo, c.link);
    EXPECT_EQ(tc.lines(), c.lines) << c.name;
    EXPECT_EQ(doc.has_header(), c.header) << c.name;
    // Also asked for in the case where no header was made, and the searches below must then find
    // nothing in the result.
    std::string header = doc.part_xml("word/header1.xml");
    EXPECT_EQ(header.find("w:drawing") != std::string::npos, c.picture) << c.name;
    // Holds for each case here: an empty address makes no link, and the two broken pictures get
    // none although an address was passed. Their "Linked to" message is absent for the same
    // reason.
    EXPECT_EQ(header.find("w:hyperlink"), std::string::npos) << c.name;
    if (c.header && !c.picture) {
      EXPECT_NE(header.find("<w:r/>"), std::string::npos) << c.name << ": the empty run stays";
    }
  }
}

TEST(AddPageNumbers, CentredPageOfPagesFieldsWithoutStoredResults) {
  Document doc;
  add_page_numbers(doc);
  // Page numbers alone must not bring a header into being, and the two reference checks at the end
  // confirm this in the document body.
  EXPECT_FALSE(doc.has_header());
  pugi::xml_document footer = parse(doc.part_xml("word/footer1.xml"));
  pugi::xml_node p = footer.select_node("/w:ftr/w:p").node();
  EXPECT_STREQ(p.select_node("w:pPr/w:jc").node().attribute("w:val").value(), "center");
  std::vector<pugi::xml_node> runs;
  for (pugi::xml_node r : p.children("w:r")) runs.push_back(r);
  // Runs 0 and 2 are plain text, 1 and 3 are fields. The ASSERT keeps the fixed indexes below
  // within the vector.
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(text_of(runs[0]), "Page ");
  EXPECT_EQ(text_of(runs[2]), " of ");
  for (auto [run, field] : {std::pair{runs[1], "PAGE"}, std::pair{runs[3], "NUMPAGES"}}) {
    // The whole field sits in one run: begin, instruction, end. There is no separate mark and no
    // stored number, so the program that opens the file has to work the value out itself.
    EXPECT_EQ(child_names(run), (Names{"w:fldChar", "w:instrText", "w:fldChar"})) << field;
    EXPECT_STREQ(run.child("w:fldChar").attribute("w:fldCharType").value(), "begin");
    // child() finds the first w:fldChar, which is the begin mark, so the end mark is read as the
    // last child.
    EXPECT_STREQ(run.last_child().attribute("w:fldCharType").value(), "end");
    EXPECT_STREQ(run.child("w:instrText").text().get(), field);
    EXPECT_STREQ(run.child("w:instrText").attribute("xml:space").value(), "preserve");
  }
  EXPECT_EQ(doc.part_xml("word/document.xml").find("w:headerReference"), std::string::npos);
  EXPECT_NE(doc.part_xml("word/document.xml").find("w:footerReference"), std::string::npos);
}

// ---------------------------------------------------------------- links and bookmarks

TEST(Links, RunPropertiesOfExternalInternalAndSizedLinks) {
  Document doc;
  Paragraph p = doc.add_paragraph("Official record: ");
  add_hyperlink(p, "https://www.accessdata.fda.gov/x?a=1&b=2", "the record");
  add_internal_hyperlink(p, "sec_openfda", "plain");
  add_internal_hyperlink(p, "sec_openfda", "ten", 10);
  // Sizes are given in points but w:sz counts half points: 10 becomes 20, and 10.5 becomes 21.
  // Cutting the size to whole points before doubling would give 20 here.
  add_internal_hyperlink(p, "sec_openfda", "ten and a half", 10.5);
  pugi::xml_document xml = parse(doc.part_xml("word/document.xml"));
  pugi::xml_node para = body_paragraphs(xml)[0];
  EXPECT_EQ(child_names(para), (Names{"w:r", "w:hyperlink", "w:hyperlink", "w:hyperlink", "w:hyperlink"}));
  // rpr lists the run properties in order, and size is the raw w:sz value, empty when the link was
  // given no size.
  struct Expect {
    Names rpr;
    const char* size;
    const char* text;
  } expected[] = {
      {{"w:color", "w:u"}, "", "the record"},
      {{"w:color", "w:u"}, "", "plain"},
      {{"w:color", "w:sz", "w:u"}, "20", "ten"},
      {{"w:color", "w:sz", "w:u"}, "21", "ten and a half"},
  };
  int i = 0;
  for (pugi::xml_node link : para.children("w:hyperlink")) {
    const Expect& e = expected[i++];
    EXPECT_EQ(child_names(link), (Names{"w:r"})) << e.text;
    pugi::xml_node rpr = link.select_node("w:r/w:rPr").node();
    EXPECT_EQ(child_names(rpr), e.rpr) << e.text;
    EXPECT_STREQ(rpr.child("w:color").attribute("w:val").value(), "1155CC");
    EXPECT_STREQ(rpr.child("w:u").attribute("w:val").value(), "single");
    // pugixml returns an empty string for an attribute of a node that is not there, so links
    // without w:sz can share this check.
    EXPECT_STREQ(rpr.child("w:sz").attribute("w:val").value(), e.size);
    EXPECT_EQ(text_of(link), e.text);
    EXPECT_FALSE(link.select_node(".//w:rStyle").node()) << "no character style";
  }
  pugi::xml_node external = para.child("w:hyperlink");
  // An external link carries a relationship id and no anchor; the last two lines check the reverse
  // for an internal one.
  EXPECT_STREQ(external.attribute("w:anchor").value(), "");
  pugi::xml_document rels = parse(doc.part_xml("word/_rels/document.xml.rels"));
  pugi::xml_node rel =
      rels.select_node(("//Relationship[@Id='" + std::string(external.attribute("r:id").value()) + "']").c_str())
          .node();
  EXPECT_STREQ(rel.attribute("Target").value(), "https://www.accessdata.fda.gov/x?a=1&b=2");
  EXPECT_STREQ(rel.attribute("TargetMode").value(), "External");
  EXPECT_STREQ(external.next_sibling().attribute("w:anchor").value(), "sec_openfda");
  EXPECT_STREQ(external.next_sibling().attribute("r:id").value(), "");
}

// A relationship target as RFC 3986 allows it, checked independently of the writer: a scheme,
// then only URI characters and complete %XX escapes, at most one "#", "[" "]" only around an
// IP-literal host.
bool looks_like_valid_uri(const std::string& target) {
  // The hash is in neither character class and a percent sign matches only as part of a complete
  // escape, so a second hash or a lone percent makes the match fail.
  static const std::regex uri(R"(^[A-Za-z][A-Za-z0-9+.\-]*:([A-Za-z0-9\-._~!$&'()*+,;=:@/?]|%[0-9A-Fa-f]{2})*)"
                              R"((#([A-Za-z0-9\-._~!$&'()*+,;=:@/?]|%[0-9A-Fa-f]{2})*)?$)");
  // Brackets are allowed just around a host of hex digits, colons and dots that follows the double
  // slash, with an optional port after it.
  static const std::regex literal(R"(^[A-Za-z][A-Za-z0-9+.\-]*://\[[0-9A-Fa-f:.]+\](:[0-9]*)?([/?#].*)?$)");
  if (std::regex_match(target, uri)) return true;
  std::smatch m;
  if (!std::regex_match(target, m, literal)) return false;
  size_t close = target.find(']');
  return std::regex_match(target.substr(0, target.find('[')) + "h" + target.substr(close + 1), uri);
}

TEST(Links, HostileAddressesBecomeValidLinksOrPlainText) {
  struct Case {
    const char* name;
    std::string url;
    std::string target;  // "" when the text stays plain
  } cases[] = {
      {"space", "https://example.org/a b", "https://example.org/a%20b"},
      {"square brackets", "https://example.org/x?q=[1]", "https://example.org/x?q=%5B1%5D"},
      {"lone percent", "https://example.org/100%", "https://example.org/100%25"},
      {"bad escape", "https://example.org/%zz%4", "https://example.org/%25zz%254"},
      {"good escape kept", "https://example.org/a%2Fb", "https://example.org/a%2Fb"},
      {"control characters dropped", "https://example.org/a\x01\x1b[2Jb", "https://example.org/a%5B2Jb"},
      {"non-ASCII", "https://example.org/caf\xC3\xA9", "https://example.org/caf%C3%A9"},
      {"quotes and angle brackets", "https://example.org/?q=\"<x>\"", "https://example.org/?q=%22%3Cx%3E%22"},
      {"second hash", "https://example.org/a#b#c", "https://example.org/a#b%23c"},
      {"at sign in user information", "https://a@b@example.org/", "https://a%40b@example.org/"},
      {"IPv6 host kept", "http://[::1]:8080/x", "http://[::1]:8080/x"},
      {"bracket in a host name", "https://exa]mple.org/", "https://exa%5Dmple.org/"},
      {"no scheme", "www.example.org/page", ""},
      {"port that is not a number", "https://example.org:80a/", ""},
      {"broken IP literal", "http://[zz]/", ""},
      {"empty", "", ""},
      {"script", "javascript:alert(1)", ""},
      {"local file", "file:///etc/passwd", ""},
  };
  TempFolder dir;
  Document doc;
  for (const auto& c : cases) {
    // One document takes all the links, a paragraph each, so paragraph i belongs to case i in the
    // second loop.
    Paragraph p = doc.add_paragraph();
    Hyperlink link = add_hyperlink(p, c.url, std::string("link text ") + c.name);
    // The returned link converts to false when the address was refused and the text was written
    // plain.
    EXPECT_EQ(static_cast<bool>(link), !c.target.empty()) << c.name;
  }
  pugi::xml_document xml = parse(doc.part_xml("word/document.xml"));
  pugi::xml_document rels = parse(doc.part_xml("word/_rels/document.xml.rels"));
  auto paragraphs = body_paragraphs(xml);
  ASSERT_EQ(paragraphs.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Refusing an address must not lose its words, so the text is compared before the link is
    // looked at.
    EXPECT_EQ(text_of(paragraphs[i]), std::string("link text ") + c.name) << c.name << ": the text is kept";
    pugi::xml_node link = paragraphs[i].child("w:hyperlink");
    if (c.target.empty()) {
      EXPECT_FALSE(link) << c.name;
      continue;
    }
    pugi::xml_node rel =
        rels.select_node(("//Relationship[@Id='" + std::string(link.attribute("r:id").value()) + "']").c_str()).node();
    EXPECT_EQ(rel.attribute("Target").value(), c.target) << c.name;
    EXPECT_TRUE(looks_like_valid_uri(rel.attribute("Target").value())) << c.name;
  }
  // Besides the single targets, the saved file as a whole has to pass the checker with these
  // addresses in it.
  std::string path = dir / "links.docx";
  doc.save(path);
  EXPECT_OOXML_VALID(path);
}

TEST(Links, BackLinkAndBookmarkSpanningAHeading) {
  Document doc;
  Paragraph heading = doc.add_heading("Section 1: Things", 1);
  // The number is the bookmark's id. It ties the start mark to the end mark, which is why both are
  // compared with 90001 below.
  add_bookmark(heading, "sec_things", 90001);
  add_back_to_summary_link(doc);
  add_back_to_summary_link(doc, "toc_top", "\u2191 Back to Table of Contents");
  pugi::xml_document xml = parse(doc.part_xml("word/document.xml"));
  std::vector<pugi::xml_node> ps = body_paragraphs(xml);
  ASSERT_EQ(ps.size(), 3u);
  // w:pPr has to stay the first child of a paragraph, so the start mark goes after it, and the end
  // mark goes after the heading's run.
  EXPECT_EQ(child_names(ps[0]), (Names{"w:pPr", "w:bookmarkStart", "w:r", "w:bookmarkEnd"}));
  EXPECT_STREQ(ps[0].child("w:bookmarkStart").attribute("w:id").value(), "90001");
  EXPECT_STREQ(ps[0].child("w:bookmarkStart").attribute("w:name").value(), "sec_things");
  EXPECT_STREQ(ps[0].child("w:bookmarkEnd").attribute("w:id").value(), "90001");
  struct Back {
    const char* anchor;
    const char* label;
  } backs[] = {{"summary_top", "\u2191 Back to Summary"}, {"toc_top", "\u2191 Back to Table of Contents"}};
  for (int i = 0; i < 2; ++i) {
    // Index 0 is the heading, so the back links start at 1. Spacing counts twentieths of a point:
    // 80 is 4 points. The first link was made without arguments and shows the default anchor and
    // label.
    EXPECT_STREQ(ps[i + 1].select_node("w:pPr/w:spacing").node().attribute("w:after").value(), "80");
    EXPECT_STREQ(ps[i + 1].child("w:hyperlink").attribute("w:anchor").value(), backs[i].anchor);
    EXPECT_EQ(text_of(ps[i + 1]), backs[i].label);
    EXPECT_STREQ(ps[i + 1].select_node("w:hyperlink/w:r/w:rPr/w:sz").node().attribute("w:val").value(), "20");
  }
}

TEST(TableOfContents, EmptyListWritesNothing) {
  Document doc;
  // No entries means no heading either, although a title and an anchor are given.
  add_table_of_contents(doc, {}, "Table of Contents", "toc_top");
  EXPECT_TRUE(doc.paragraphs().empty());
}

TEST(TableOfContents, ABookmarkedHeadingOnANewPageAndOneLinkPerEntry) {
  Document doc;
  add_table_of_contents(doc, {{"sec_a", "Section 1: A"}, {"sec_b", "Section 2: B"}}, "Table of Contents", "toc_top");
  pugi::xml_document xml = parse(doc.part_xml("word/document.xml"));
  std::vector<pugi::xml_node> ps = body_paragraphs(xml);
  // The heading starts its page by its own property: no break paragraph that could leave a page empty.
  ASSERT_EQ(ps.size(), 3u);
  EXPECT_TRUE(xml.select_nodes("//w:br").empty());
  EXPECT_EQ(child_names(ps[0].child("w:pPr")), (Names{"w:pStyle", "w:keepNext", "w:pageBreakBefore"}));
  EXPECT_STREQ(ps[0].select_node("w:pPr/w:pStyle").node().attribute("w:val").value(), "Heading1");
  EXPECT_EQ(text_of(ps[0]), "Table of Contents");
  EXPECT_STREQ(ps[0].child("w:bookmarkStart").attribute("w:name").value(), "toc_top");
  // add_table_of_contents picks this id itself. Ids must not repeat within a document, so callers
  // that number their own bookmarks have to stay clear of 89999.
  EXPECT_STREQ(ps[0].child("w:bookmarkStart").attribute("w:id").value(), "89999");
  EXPECT_STREQ(ps[1].child("w:hyperlink").attribute("w:anchor").value(), "sec_a");
  EXPECT_EQ(text_of(ps[2]), "Section 2: B");
  EXPECT_STREQ(ps[2].select_node("w:pPr/w:spacing").node().attribute("w:after").value(), "80");
  EXPECT_FALSE(ps[1].select_node(".//w:sz").node()) << "contents entries carry no size";

  Document without_anchor;
  // Without an anchor argument the heading gets no bookmark, so nothing could link back to these
  // contents.
  add_table_of_contents(without_anchor, {{"sec_a", "A"}});
  EXPECT_EQ(without_anchor.part_xml("word/document.xml").find("w:bookmarkStart"), std::string::npos);
}

// ---------------------------------------------------------------- labels and the summary list

TEST(LabeledParagraph, BoldLabelThenValueWithSizeOnBothAndColourOnTheValue) {
  Document doc;
  labeled_paragraph(doc, "Entity type", "Peptide");
  // The arguments after the value are its size in points, its colour and whether it is bold. 13
  // points appear as a w:sz of 26, on the label as well.
  labeled_paragraph(doc, "Target / molecule", "semaglutide", 13, std::string("1E90FF"), true);
  pugi::xml_document xml = parse(doc.part_xml("word/document.xml"));
  std::vector<pugi::xml_node> ps = body_paragraphs(xml);
  pugi::xml_node plain_label = ps[0].child("w:r");
  EXPECT_EQ(child_names(plain_label.child("w:rPr")), (Names{"w:b"}));
  EXPECT_EQ(text_of(plain_label), "Entity type: ");
  EXPECT_FALSE(plain_label.next_sibling("w:r").child("w:rPr")) << "plain value keeps the default look";
  EXPECT_EQ(text_of(plain_label.next_sibling("w:r")), "Peptide");

  pugi::xml_node label = ps[1].child("w:r");
  pugi::xml_node value = label.next_sibling("w:r");
  EXPECT_EQ(child_names(label.child("w:rPr")), (Names{"w:b", "w:sz"}));
  // The label has no w:color in the line above; the colour belongs to the value alone.
  EXPECT_EQ(child_names(value.child("w:rPr")), (Names{"w:b", "w:color", "w:sz"}));
  EXPECT_STREQ(value.select_node("w:rPr/w:color").node().attribute("w:val").value(), "1E90FF");
  EXPECT_STREQ(label.select_node("w:rPr/w:sz").node().attribute("w:val").value(), "26");
}

// Each row leaves different fields empty. The approval has no mechanism text; the recall has
// neither people nor mechanism; the trial has neither organisation nor description. Empty fields
// must produce no line and no stray dash.
std::vector<SummaryRow> three_rows() {
  SummaryRow approval{"approval_1", "FDA Application NDA209637",    "FDA Approval", "NOVO NORDISK",
                      "OZEMPIC",    "Latest: SUPPL (AP, 20250128)", "Prescription", ""};
  SummaryRow recall{"recall_2",
                    "Recall D-0001-2025",
                    "Recall \u2014 Class II",
                    "",
                    "Terminated",
                    "Lack of sterility assurance.",
                    "20250101",
                    ""};
  // The title is 150 characters long so that the list has to cut it, to 110 plus an ellipsis.
  SummaryRow trial{"trial_3", std::string(150, 't'),   "Clinical Trial", "Dr. A, Dr. B", "", "",
                   "PHASE2",  "GLP-1 receptor agonist"};
  return {approval, recall, trial};
}

TEST(SummaryList, NothingForNoRows) {
  Document doc;
  add_summary_list(doc, {});
  EXPECT_TRUE(doc.paragraphs().empty());
}

TEST(SummaryList, CardsWithNumberedLinkedTitlesMetaLinesAndDividers) {
  Document doc;
  add_summary_list(doc, three_rows());
  pugi::xml_document xml = parse(doc.part_xml("word/document.xml"));
  std::vector<pugi::xml_node> ps = body_paragraphs(xml);
  // approval: title, meta, people, description, divider; recall: title, meta, people (organisation
  // only), description, divider; trial: title, meta, people, moa -- no divider after the last card.
  ASSERT_EQ(ps.size(), 14u);
  Names texts;
  for (pugi::xml_node p : ps) texts.push_back(text_of(p));
  // The third line of a card joins people and organisation with a dash when both are set, as in
  // the first card. The recall shows its organisation alone and the trial its people alone.
  EXPECT_EQ(texts, (Names{"1.  FDA Application NDA209637", "FDA Approval   \u2022   Stage: Prescription",
                          "NOVO NORDISK  \u2014  OZEMPIC", "Latest: SUPPL (AP, 20250128)", "", "2.  Recall D-0001-2025",
                          "Recall \u2014 Class II   \u2022   Stage: 20250101", "Terminated",
                          "Lack of sterility assurance.", "", "3.  " + std::string(110, 't') + "\u2026",
                          "Clinical Trial   \u2022   Stage: PHASE2", "Dr. A, Dr. B", "MOA: GLP-1 receptor agonist"}));
  // A card keeps together: every line but its last keeps with the next; a divider does not.
  for (size_t i : {0u, 1u, 2u, 3u, 5u, 10u, 11u, 12u}) EXPECT_TRUE(ps[i].select_node("w:pPr/w:keepNext").node()) << i;
  // 4 and 9 are the dividers and 13 is the last line of the list. A page may break after a
  // divider, which puts the break between two cards and not inside one.
  for (size_t i : {4u, 9u, 13u}) EXPECT_FALSE(ps[i].select_node("w:pPr/w:keepNext").node()) << i;

  pugi::xml_node title = ps[0];
  EXPECT_STREQ(title.select_node("w:pPr/w:shd").node().attribute("w:fill").value(), "EAF1FB");
  EXPECT_STREQ(title.select_node("w:pPr/w:shd").node().attribute("w:val").value(), "clear");
  EXPECT_STREQ(title.select_node("w:pPr/w:shd").node().attribute("w:color").value(), "auto");
  // Twentieths of a point again: 8 points before the title and 2 after it.
  EXPECT_STREQ(title.select_node("w:pPr/w:spacing").node().attribute("w:before").value(), "160");
  EXPECT_STREQ(title.select_node("w:pPr/w:spacing").node().attribute("w:after").value(), "40");
  // This bold run holds the number. It stands outside the hyperlink, which covers the title's
  // words.
  EXPECT_TRUE(title.select_node("w:r/w:rPr/w:b").node());
  EXPECT_STREQ(title.child("w:hyperlink").attribute("w:anchor").value(), "approval_1");
  EXPECT_FALSE(title.select_node("w:hyperlink//w:sz").node());
  EXPECT_STREQ(ps[10].child("w:hyperlink").attribute("w:anchor").value(), "trial_3");

  pugi::xml_node meta = ps[1].select_node("w:r/w:rPr").node();
  EXPECT_STREQ(meta.child("w:sz").attribute("w:val").value(), "20");
  EXPECT_STREQ(meta.child("w:color").attribute("w:val").value(), "555555");
  pugi::xml_node people = ps[2].select_node("w:r/w:rPr").node();
  EXPECT_EQ(child_names(people), (Names{"w:i", "w:sz"}));
  EXPECT_STREQ(people.child("w:sz").attribute("w:val").value(), "21");
  EXPECT_STREQ(ps[3].select_node("w:r/w:rPr/w:sz").node().attribute("w:val").value(), "21");
  pugi::xml_node moa = ps[13].select_node("w:r/w:rPr").node();
  EXPECT_STREQ(moa.child("w:color").attribute("w:val").value(), "777777");
  EXPECT_STREQ(moa.child("w:sz").attribute("w:val").value(), "20");

  pugi::xml_node divider = ps[4];
  // A divider has no run at all; the visible line is the bottom border of an empty paragraph.
  EXPECT_EQ(child_names(divider), (Names{"w:pPr"}));
  EXPECT_EQ(child_names(divider.child("w:pPr")), (Names{"w:pBdr", "w:spacing"}));
  pugi::xml_node bottom = divider.select_node("w:pPr/w:pBdr/w:bottom").node();
  EXPECT_STREQ(bottom.attribute("w:val").value(), "single");
  // Border widths count eighths of a point, so 6 is a line of 0.75 points.
  EXPECT_STREQ(bottom.attribute("w:sz").value(), "6");
  EXPECT_STREQ(bottom.attribute("w:space").value(), "4");
  EXPECT_STREQ(bottom.attribute("w:color").value(), "CCCCCC");
  EXPECT_STREQ(divider.select_node("w:pPr/w:spacing").node().attribute("w:after").value(), "120");
}

TEST(SummaryList, CutsEveryFieldWithTruncate) {
  // Each long field is filled with its own letter and is longer than its limit, so a swapped field
  // or a wrong limit shows up in the text. The limits differ: title 110, people 100, organisation
  // 80, description 280, stage 80, mechanism 120.
  SummaryRow row{"item_1",
                 std::string(200, 'T'),
                 "Type",
                 std::string(120, 'p'),
                 std::string(90, 'o'),
                 std::string(300, 'd'),
                 std::string(90, 's'),
                 std::string(130, 'm')};
  Document doc;
  add_summary_list(doc, {row});
  Names texts;
  for (const Paragraph& p : doc.paragraphs()) texts.push_back(p.text());
  // Title, meta line, people, description and mechanism. A single card is also the last one, so no
  // divider follows.
  ASSERT_EQ(texts.size(), 5u);
  // Expected values written out: each field cut to its own length, plus the ellipsis.
  const std::string ellipsis = "\u2026";
  EXPECT_EQ(texts[0], "1.  " + std::string(110, 'T') + ellipsis);
  EXPECT_EQ(texts[1], "Type   \u2022   Stage: " + std::string(80, 's') + ellipsis);
  EXPECT_EQ(texts[2], std::string(100, 'p') + ellipsis + "  \u2014  " + std::string(80, 'o') + ellipsis);
  EXPECT_EQ(texts[3], std::string(280, 'd') + ellipsis);
  EXPECT_EQ(texts[4], "MOA: " + std::string(120, 'm') + ellipsis);
}

// ---------------------------------------------------------------- a whole document

// The toolkit's whole repertoire in one document, checked strictly and rendered by LibreOffice.
Document sample_document(Output& out) {
  Document doc;
  add_logo_header(doc, out, logo_fixture("logo.png"), LOGO_LINK_ADDRESS);
  add_page_numbers(doc);
  doc.add_heading("Torvane Report", 0);
  labeled_paragraph(doc, "Target / molecule", "semaglutide", 13, std::string("1E90FF"), true);
  labeled_paragraph(doc, "Additional context (as entered)", "None entered");
  add_table_of_contents(doc, {{"sec_one", "Section 1: Evidence"}, {"sec_two", "Section 2: News"}}, "Table of Contents",
                        std::string("toc_top"));
  Paragraph summary = doc.add_heading("Summary (click a title to jump to its full entry)", 1);
  // Id 0 is used here, 1 to 3 go to the entries, 90001 and 90009 to the sections, and the contents
  // heading takes 89999, so no id repeats.
  add_bookmark(summary, "summary_top", 0);
  add_back_to_summary_link(doc, "toc_top", "\u2191 Back to Table of Contents");
  std::vector<SummaryRow> rows = three_rows();
  // These anchors have to equal the bookmark names in details below, or the titles in the list
  // would link to nowhere.
  rows[0].anchor = "approval_1";
  rows[1].anchor = "recall_2";
  rows[2].anchor = "trial_3";
  add_summary_list(doc, rows);
  doc.add_page_break();
  Paragraph one = doc.add_heading("Section 1: Evidence", 1);
  add_bookmark(one, "sec_one", 90001);
  add_back_to_summary_link(doc, "toc_top", "\u2191 Back to Table of Contents");
  const char* details[] = {"approval_1", "recall_2", "trial_3"};
  // Counts from 1 because k is also the bookmark id and 0 is taken by the summary heading. details
  // is indexed with k - 1.
  for (int k = 1; k <= 3; ++k) {
    Paragraph h = doc.add_heading(std::string("Entry ") + details[k - 1], 2);
    add_bookmark(h, details[k - 1], k);
    Paragraph para = doc.add_paragraph();
    para.add_run("Sponsor: ").set_bold();
    para.add_run("NOVO NORDISK");
    para.add_run("    Brand name(s): ").set_bold();
    para.add_run("OZEMPIC");
    // Without arguments this points at summary_top, the bookmark set on the summary heading above.
    add_back_to_summary_link(doc);
  }
  doc.add_heading("Level three heading", 3);
  // XML 1.0 does not allow the character U+0007 even as an escape, so the file can only be valid
  // if the writer keeps it out.
  doc.add_paragraph("A bullet with a control\x07 character", "List Bullet");
  // 0xC3 announces a two-byte character, but 0x28 is an ordinary bracket and cannot continue it.
  // Written as is, the bytes would make the part ill-formed.
  doc.add_paragraph("Another bullet, broken UTF-8 \xC3\x28 here", "List Bullet");
  Paragraph link = doc.add_paragraph();
  link.add_run("Official record: ").set_bold();
  add_hyperlink(link, "https://www.accessdata.fda.gov/scripts/cder/daf/index.cfm?event=overview.process&ApplNo=209637",
                "https://www.accessdata.fda.gov/scripts/cder/daf/index.cfm?event=overview.process&ApplNo=209637");
  doc.add_page_break();
  Paragraph two = doc.add_heading("Section 2: News", 1);
  add_bookmark(two, "sec_two", 90009);
  add_back_to_summary_link(doc, "toc_top", "\u2191 Back to Table of Contents");
  // Raw newlines and tabs in a text, as a model's answer may contain them, have to pass the strict
  // check too.
  doc.add_paragraph("Model answer with\nline breaks\tand a tab.");
  return doc;
}

TEST(ToolkitDocument, PassesStrictChecksAndRendersInLibreOffice) {
  testing::TestContext tc;
  Document doc = sample_document(tc.out);
  TempFolder dir;
  std::string path = dir / "toolkit_sample.docx";
  doc.save(path);
  // When set, the variable names a path that receives a second copy. The check below reads the one
  // in the temporary folder either way.
  if (const char* keep = std::getenv("TORVANE_KEEP_SAMPLE_DOCX")) doc.save(keep);
  // The options travel in the same string as the path. The link test passes a path alone; here the
  // strict checks and the rendering are switched on.
  EXPECT_OOXML_VALID("--strict --render " + path);
}

}  // namespace
}  // namespace torvane
