// Tests of xmltidy, run as a process: hand-derived copies of small inputs
// (comments dropped, white space in tags, unquoted values, elements closed
// and end tags dropped, lone quotes, invalid UTF-8), long inputs, and on
// small and generated documents Python's expat parser reading the same
// elements, attributes, text and processing instructions in the copy as in
// the input, a second pass changing nothing. The XML files of this machine
// are compared by xml_real_files.py.
#include <cstdio>
#include <string>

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

// The table of non-space characters is as long as it was designed: a range
// typed wrong changes it.
TEST(XmlTidyRules, FragmentLength) { EXPECT_EQ(sizeof XMLTIDY_MULTI_NON_SPACE - 1, 524u); }

// The copy of a well-formed document reads through expat to what the
// document reads to, and tidying the copy again changes nothing.
void expect_structure_kept(const std::string& document) {
  const std::string in = xml_test::temp_path("xmltidy_doc");
  const std::string tidy = xml_test::temp_path("xmltidy_copy");
  xml_test::spit(in, document);
  std::string expected = xml_test::expat_events(in);
  ASSERT_NE(expected, "") << "expat rejects the document";
  Result r = xml_test::run_file("xmltidy", in);
  EXPECT_EQ(r.err, "");
  xml_test::spit(tidy, r.out);
  EXPECT_EQ(xml_test::expat_events(tidy), expected) << r.out;
  EXPECT_EQ(xml_test::run_file("xmltidy", tidy).out, r.out);
  std::remove(in.c_str());
  std::remove(tidy.c_str());
}

TEST_F(XmlTidy, CopiesOfSmallInputs) {
  struct Case {
    std::string input, expected;
  } cases[] = {
      {"", ""},
      {"<a  href=x\n>text<!-- c --></a>", "<a href=\"x\" >text</a>"},
      // An element opened again inside itself is nested, as XML reads it.
      {"<p>one<p>two</p>", "<p>one<p>two</p>"},
      {"<ul><li>a<li>b</ul>", "<ul><li>a<li>b</li>\n</li>\n</ul>"},
      {"<a><b><c></a>", "<a><b><c></c>\n</b>\n</a>"},
      {"<a></b></a>", "<a></a>"},  // closes nothing: dropped
      {"</a>", ""},
      {"<a></a >", "<a>"},  // the name holds the blank
      {"<a><br/></a>", "<a><br/></a>"},
      {"<p>x<p/>", "<p>x<p/>"},
      {"<a>text", "<a>text"},
      {"<?xml version=\"1.0\"?><!DOCTYPE doc>", "<?xml version=\"1.0\"?><!DOCTYPE doc>"},
      // Processing instructions are copied whole and open nothing.
      {"<?xml  version=1.0?><r/></?xml>", "<?xml  version=1.0?><r/>"},
      {"<? x?>", "<? x?>"},
      {"<a><?pi <b> x='1 ?></a>", "<a><?pi <b> x='1 ?></a>"},
      {"<a><?pi x", "<a><?pi x"},  // unterminated: text
      {"<a><![CDATA[<b>", "<a><![CDATA[<b>"},  // unterminated: "<b>" is a tag
      {"<!DOCTYPE d [<!ENTITY e \"<b>\">]><d>x</d>", "<!DOCTYPE d [<!ENTITY e \"<b>\">]><d>x</d>"},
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
      {"<\xC3\xA9t\xC3\xA9><\xC3\xA9t\xC3\xA9></\xC3\xA9t\xC3\xA9>",
       "<\xC3\xA9t\xC3\xA9><\xC3\xA9t\xC3\xA9></\xC3\xA9t\xC3\xA9>"},
      // NUL bytes in names and values are kept whole.
      {std::string("<a\0b>x<c></a\0b>", 15), std::string("<a\0b>x<c></c>\n</a\0b>", 20)},
      {std::string("<a b=x\0y>", 9), std::string("<a b=\"x\0y\">", 11)},
      // A quote that no closing quote follows is copied, and the tag goes on.
      {"<a b='x>t</a>", "<a b='x>t</a>"},
      {"<a \"b>", "<a \"b>"},
      {"<a  b=\"x  y>", "<a b=\"x y>"},
      {"<a b=' '  c=\">", "<a b=' ' c=\">"},
      {"<a b=\"x'>t</a>", "<a b=\"x'>t</a>"},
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

// Invalid UTF-8 stops the copy with the message; what came before stays
// written.
TEST_F(XmlTidy, StopsAtInvalidInput) {
  struct Case {
    std::string input, expected;
  } cases[] = {
      {"<a>\xFF</a>", "<a>"},
      {"<!-- \xFF -->", "<!-- "},  // no comment: echoed up to the bad byte
      {"<a b='\xC3'>", "<a b='"},
      {"<a\xC3\xA9\x80>", "<a\xC3\xA9"},
      {"x\xED\xA0\x80", "x"},
      {"<?pi \xFF?>", "<?pi "},
      {"<a><![CDATA[\xC3]]></a>", "<a><![CDATA["},
      {"<!DOCTYPE d [\xFF]>", "<!DOCTYPE d ["},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    Result r = xml_test::run("xmltidy", c.input);
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.err, kInvalid);
    EXPECT_EQ(r.status, 0);
  }
}

// Well-formed documents whose structure a tidier can break: elements
// inside one of their own name, CDATA sections and processing instructions
// that hold tag-like text, declarations with literals that do.
TEST_F(XmlTidy, StructureKeptAgainstExpat) {
  if (!xml_test::have_expat()) GTEST_SKIP() << "python3 with expat not found";
  const char* const documents[] = {
      "<g><g>x</g></g>",
      "<a><a/><a>y<a>z</a></a></a>",
      "<ul><li>a<ul><li>b</li></ul></li><li>c</li></ul>",
      "<d><![CDATA[<S>]]></d>",
      "<d><![CDATA[</d><e a='1'> ]] > ]]>t</d>",
      "<r><?pi x?></r>",
      "<?xml version=\"1.0\"?>\n<r><?pi <a> '?><?pi /?></r>",
      "<!DOCTYPE r [\n<!ENTITY e \"<b>\">\n<!ATTLIST r z CDATA \"]>\">\n<!-- don't <c> -->\n"
      "<?pi ' <d> ?>\n]>\n<r  a=\"1\"\n><s/></r>",
      "<r a='x/y' b=\"1>2\"><e\n/></r>",
  };
  for (const char* document : documents) {
    SCOPED_TRACE(testing::PrintToString(document));
    expect_structure_kept(document);
  }
}

// Across the matcher's buffer refills: long text, a long comment and a
// long CDATA section, many open elements closed by one end tag.
TEST_F(XmlTidy, LongInputs) {
  std::string input = "<list>", expected = "<list>";
  for (int i = 0; i < 20000; ++i) {
    input += "<li  n=" + std::to_string(i) + ">\xC3\xA9";
    expected += "<li n=\"" + std::to_string(i) + "\">\xC3\xA9";
  }
  std::string cdata = "<![CDATA[" + std::string(400000, '<') + "]]>";
  input += "<!--" + std::string(500000, 'c') + "-->" + std::string(300000, 't') + cdata + "</list>";
  expected += std::string(300000, 't') + cdata;
  for (int i = 0; i < 20000; ++i) expected += "</li>\n";
  expected += "</list>";
  Result r = xml_test::run("xmltidy", input);
  EXPECT_TRUE(r.out == expected) << "the copy differs; its size " << r.out.size() << ", expected "
                                 << expected.size();
  EXPECT_EQ(r.err, "");
}

// On generated well-formed documents.
TEST_F(XmlTidy, AgainstExpatOnGeneratedDocuments) {
  if (!xml_test::have_expat()) GTEST_SKIP() << "python3 with expat not found";
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::string document = xml_test::DocumentMaker(seed, xml_test::Markup::kTidy).document();
    SCOPED_TRACE(testing::PrintToString(document));
    expect_structure_kept(document);
  }
}

}  // namespace
