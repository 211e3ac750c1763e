// Tests of xmltidy, run as a process: hand-derived copies of small inputs
// (comments dropped, white space in tags, unquoted values, elements closed
// and end tags dropped, invalid UTF-8), long inputs, and on generated
// documents Python's expat parser reading the same elements, attributes
// and text in the copy as in the input, a second pass changing nothing;
// the XML files of this machine pass without a failure.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../examples/xmltidy/rules.h"
#include "xml_programs.h"

namespace {

using xml_test::Result;

constexpr char kInvalid[] = "Invalid XML encoding\n";

class XmlTidy : public testing::Test {
 protected:
  void SetUp() override {
    if (!program_run::built("xmltidy")) GTEST_SKIP() << program_run::binary("xmltidy") << " not built";
  }
};

TEST(XmlTidyRules, TextLengths) {
  EXPECT_EQ(sizeof xmltidy::kContent - 1, 1509u);
  EXPECT_EQ(sizeof xmltidy::kTag - 1, 1754u);
  EXPECT_EQ(sizeof XMLTIDY_MULTI_NON_SPACE - 1, 524u);
}

TEST_F(XmlTidy, CopiesOfSmallInputs) {
  struct Case {
    std::string input, expected;
  } cases[] = {
      {"", ""},
      {"<a  href=x\n>text<!-- c --></a>", "<a href=\"x\" >text</a>"},
      {"<p>one<p>two</p>", "<p>one</p><p>two</p>"},
      {"<ul><li>a<li>b</ul>", "<ul><li>a</li><li>b</li>\n</ul>"},
      {"<a><b><c></a>", "<a><b><c></c>\n</b>\n</a>"},
      {"<a></b></a>", "<a></a>"},  // closes nothing: dropped
      {"</a>", ""},
      {"<a></a >", "<a>"},  // the name holds the blank
      {"<a><br/></a>", "<a><br/></a>"},
      {"<p>x<p/>", "<p>x</p><p/>"},
      {"<a><a/></a>", "<a></a><a/>"},
      {"<a>text", "<a>text"},
      {"<?xml version=\"1.0\"?><!DOCTYPE doc>", "<?xml version=\"1.0\"?><!DOCTYPE doc>"},
      {"<?xml version=\"1.0\"?><r/></?xml>", "<?xml version=\"1.0\"?><r/></?xml>"},
      // A processing instruction's name goes on the stack like an element's.
      {"<r><?pi x?></r>", "<r><?pi x?></?pi>\n</r>"},
      {"<? x?>", "<? x?>"},
      {"<!-- <a> --><b/><!---->", "<b/>"},
      {"<a\t\n b='1'\r\n/>", "<a b='1' />"},
      {"<a b=\"x  y\"\n\nc='>/'>", "<a b=\"x  y\" c='>/'>"},
      {"  text\n <a>\n\n</a>  ", "  text\n <a>\n\n</a>  "},
      {"<a b=  \t v c = w>", "<a b=\"v\" c =\"w\">"},
      {"<a b=v/>", "<a b=\"v\"/>"},
      {"<a b=1?>", "<a b=\"1?\">"},
      {"<a =>", "<a =>"},
      {"<a b=&amp;c!>", "<a b=\"&amp;c!\">"},
      // Only ASCII white space is skipped after "="; other spaces are kept.
      {"<a b=\xC2\xA0v>", "<a b=\"\xC2\xA0v\">"},
      {"<a b=\xE2\x80\x80v>", "<a b=\"\xE2\x80\x80v\">"},
      {"<a\xE3\x80\x80\xE2\x80\xAF" "b='1'>", "<a b='1'>"},  // Unicode spaces in a tag
      {"<a>\xE3\x80\x80</a>", "<a>\xE3\x80\x80</a>"},
      {"<\xC3\xA9t\xC3\xA9><\xC3\xA9t\xC3\xA9>", "<\xC3\xA9t\xC3\xA9></\xC3\xA9t\xC3\xA9><\xC3\xA9t\xC3\xA9>"},
      // NUL bytes in names and values are kept whole.
      {std::string("<a\0b>x<a\0b>", 11), std::string("<a\0b>x</a\0b><a\0b>", 17)},
      {std::string("<a b=x\0y>", 9), std::string("<a b=\"x\0y\">", 11)},
      {"\xEF\xBB\xBF<a/>", "<a/>"},  // byte-order marks
      {std::string("\xFF\xFE<\0\xE9\0 \0/\0>\0", 12), "<\xC3\xA9 />"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    Result r = xml_test::run("xmltidy", c.input);
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

// Invalid UTF-8, and a quote that no closing quote follows inside a tag,
// stop the copy with the message; what came before stays written.
TEST_F(XmlTidy, StopsAtInvalidInput) {
  struct Case {
    std::string input, expected;
  } cases[] = {
      {"<a>\xFF</a>", "<a>"},
      {"<!-- \xFF -->", "<!-- "},  // no comment: echoed up to the bad byte
      {"<a b='\xC3'>", "<a b="},
      {"<a\xC3\xA9\x80>", "<a\xC3\xA9"},
      {"x\xED\xA0\x80", "x"},
      {"<a b='x>", "<a b="},
      {"<a \"b>", "<a "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    Result r = xml_test::run("xmltidy", c.input);
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.err, kInvalid);
    EXPECT_EQ(r.status, 0);
  }
}

// Across the matcher's buffer refills: long text, a long comment, many
// elements closed by their next sibling.
TEST_F(XmlTidy, LongInputs) {
  std::string input = "<list>", expected = "<list>";
  for (int i = 0; i < 20000; ++i) {
    input += "<li  n=" + std::to_string(i) + ">\xC3\xA9";
    expected += (i == 0 ? "" : "</li>") + std::string("<li n=\"") + std::to_string(i) + "\">\xC3\xA9";
  }
  input += "<!--" + std::string(500000, 'c') + "-->" + std::string(300000, 't') + "</list>";
  expected += std::string(300000, 't') + "</li>\n</list>";
  Result r = xml_test::run("xmltidy", input);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "");
}

// On well-formed documents the tidy copy holds the same elements,
// attributes and text for expat, and tidying it again changes nothing.
TEST_F(XmlTidy, AgainstExpatOnGeneratedDocuments) {
  if (!xml_test::have_expat()) GTEST_SKIP() << "python3 with expat not found";
  const std::string in = xml_test::temp_path("xmltidy_doc");
  const std::string tidy = xml_test::temp_path("xmltidy_copy");
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::string document = xml_test::DocumentMaker(seed, xml_test::Markup::kTidy).document();
    SCOPED_TRACE(testing::PrintToString(document));
    xml_test::spit(in, document);
    std::string expected = xml_test::expat_events(in);
    ASSERT_NE(expected, "") << "expat rejects the generated document";
    Result r = xml_test::run_file("xmltidy", in);
    EXPECT_EQ(r.err, "");
    xml_test::spit(tidy, r.out);
    EXPECT_EQ(xml_test::expat_events(tidy), expected) << r.out;
    EXPECT_EQ(xml_test::run_file("xmltidy", tidy).out, r.out);
  }
  std::remove(in.c_str());
  std::remove(tidy.c_str());
}

// The XML files of this machine: exit status 0, and on well-formed UTF-8
// no message.
TEST_F(XmlTidy, MachineXmlFiles) {
  std::vector<std::string> files = xml_test::machine_xml_files(80);
  if (files.empty()) GTEST_SKIP() << "no XML files found";
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    Result r = xml_test::run_file("xmltidy", file);
    EXPECT_EQ(r.status, 0);
    std::string bytes = xml_test::slurp(file);
    if (xml_test::valid_utf8(bytes)) {
      EXPECT_EQ(r.err, "");
    }
  }
}

}  // namespace
