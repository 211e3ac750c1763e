// Tests of xmltags, run as a process: hand-derived tag lists of small
// inputs that are not well-formed (negative depths, unterminated tags and
// quotes, bytes that are not UTF-8), long inputs, and the program against
// Python's expat parser on small documents with "/", ">" and markup inside
// tags, declarations and CDATA sections, and on generated documents. The
// XML files of this machine are compared by xml_real_files.py.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "xml_programs.h"

namespace {

using xml_test::Result;

constexpr char kBalanced[] = "Tags are balanced\n";
constexpr char kImbalanced[] = "Tags are imbalanced\n";

class XmlTags : public testing::Test {
 protected:
  void SetUp() override {
    if (!program_run::built("xmltags")) GTEST_SKIP() << program_run::binary("xmltags") << " not built";
  }
};

// A well-formed document: the tags that expat reads, in their source text.
void expect_tags_of_expat(const std::string& document) {
  const std::string path = xml_test::temp_path("xmltags_doc");
  xml_test::spit(path, document);
  std::string expected = xml_test::expat_outline("tags", path);
  ASSERT_NE(expected, "") << "expat rejects the document";
  Result r = xml_test::run_file("xmltags", path);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "");
  std::remove(path.c_str());
}

TEST_F(XmlTags, TagsOfSmallInputs) {
  struct Case {
    std::string input, expected;
  } cases[] = {
      {"", kBalanced},
      {"<a><b/><c>x</c></a>", std::string("<a>\n <b/>\n <c>\n </c>\n</a>\n") + kBalanced},
      {"<!DOCTYPE doc>", kBalanced},  // not a start tag
      {"<?xml version=\"1.0\"?><!-- <a> --><?pi a>b?>", kBalanced},
      {"<a></a >", std::string("<a>\n</a >\n") + kBalanced},
      {"<a></a b='1'>", std::string("<a>\n</a b='1'>\n") + kBalanced},
      {"</a></b><c>", std::string(" </a>\n  </b>\n  <c>\n") + kImbalanced},
      {"<a\nb=\"1\"\n>x</a\n>", std::string("<a\nb=\"1\"\n>\n</a\n>\n") + kBalanced},
      {"<a b='1>2'>", std::string("<a b='1>2'>\n") + kImbalanced},  // ">" inside quotes
      {"<a b='x>t</a>", std::string(" </a>\n") + kImbalanced},  // a quote nothing closes
      {"<a b=\"x'>\"/>", std::string("<a b=\"x'>\"/>\n") + kBalanced},
      {"<e x='1' />", std::string("<e x='1' />\n") + kBalanced},
      {"<a>1 < 2 > 0</a>", std::string("<a>\n < 2 >\n </a>\n") + kImbalanced},
      // Unterminated sections are skipped a byte at a time: the tags inside count.
      {"<![CDATA[<a>", std::string("<a>\n") + kImbalanced},
      {"<!DOCTYPE d [<a>", std::string("<a>\n") + kImbalanced},
      {"</>", kBalanced},  // an end tag holds at least one byte
      {"</>>", std::string(" </>>\n") + kImbalanced},
      {"<>", kBalanced},
      {"<a", kBalanced},
      {"<a/", kBalanced},
      // Bytes that are not UTF-8 pass without a message.
      {"<\xE9t\xE9>\xFF\x80</\xE9t\xE9>", "<\xE9t\xE9>\n</\xE9t\xE9>\n" + std::string(kBalanced)},
      {std::string("<a\0b>\0</a\0b>", 13), std::string("<a\0b>\n</a\0b>\n", 13) + kBalanced},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    Result r = xml_test::run("xmltags", c.input);
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

// Well-formed documents whose tags hold "/", ">" or newlines in quoted
// values, beside declarations, processing instructions and CDATA sections
// that hold tag-like text.
TEST_F(XmlTags, MarkupInsideTagsAgainstExpat) {
  if (!xml_test::have_expat()) GTEST_SKIP() << "python3 with expat not found";
  const char* const documents[] = {
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><g/></svg>",
      "<r><a href=\"x/y\">t</a><a href='/'/></r>",
      "<r a='1>2' b=\"/>\" c='?>'><e x=\"a'b\" y='a\"b'/></r>",
      "<r\n  a=\"line\none\"\n  b='x/y'\n/>",
      "<r a=\"&lt;b&gt;\" b='&#47;'><!-- </r> --><e/></r>",
      "<?xml version=\"1.0\"?>\n<!DOCTYPE doc>\n<doc><e/></doc>",
      "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
      "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\"><svg/>",
      "<!DOCTYPE r [\n<!ENTITY e \"<b>\">\n<!ENTITY f '</r>'>\n<!-- don't <c> -->\n"
      "<?pi <d> ' ?>\n<!ELEMENT r ANY>\n<!ATTLIST r a CDATA \"]>\">\n]>\n<r><s/></r>",
      "<r><?pi <a> x='1'?><?pi /?></r>",
      "<d><![CDATA[<S>]]><![CDATA[</d> <x/> ]] >]]></d>",
      "<a><b><a/></b></a>",
      "<e\xC3\xA9 n='\xE2\x82\xAC/'>\xC3\xA9</e\xC3\xA9>",
  };
  for (const char* document : documents) {
    SCOPED_TRACE(testing::PrintToString(document));
    expect_tags_of_expat(document);
  }
}

// Tags and comments longer than the first buffer, and many of them.
TEST_F(XmlTags, LongInputs) {
  std::string big_attribute(400000, 'v');
  std::string input = "<r a='" + big_attribute + "'>", expected = input + "\n";
  for (int i = 0; i < 30000; ++i) {
    input += "<e" + std::to_string(i) + "/>text";
    expected += " <e" + std::to_string(i) + "/>\n";
  }
  input += "<!--" + std::string(500000, '<') + "--></r>";
  expected += std::string("</r>\n") + kBalanced;
  Result r = xml_test::run("xmltags", input);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.status, 0);
}

// Against Python's expat on generated documents.
TEST_F(XmlTags, AgainstExpatOnGeneratedDocuments) {
  if (!xml_test::have_expat()) GTEST_SKIP() << "python3 with expat not found";
  for (unsigned seed = 1; seed <= 60; ++seed) {
    std::string document = xml_test::DocumentMaker(seed, xml_test::Markup::kTags).document();
    SCOPED_TRACE(testing::PrintToString(document));
    expect_tags_of_expat(document);
  }
}

}  // namespace
