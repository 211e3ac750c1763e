// Tests of xmltags, run as a process: hand-derived tag lists of small
// inputs (nesting, empty-element tags, comments, processing instructions,
// tags holding "/", negative depths, bytes that are not UTF-8), long
// inputs, and the program against Python's expat parser on generated
// documents and on the XML files of this machine.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../examples/xmltags/rules.h"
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

TEST(XmlTagsRules, TextLength) { EXPECT_EQ(sizeof xmltags::kRules - 1, 133u); }

TEST_F(XmlTags, TagsOfSmallInputs) {
  struct Case {
    std::string input, expected;
  } cases[] = {
      {"", kBalanced},
      {"<a><b/><c>x</c></a>", std::string("<a>\n <b/>\n <c>\n </c>\n</a>\n") + kBalanced},
      // A "/" anywhere in a start tag: not taken, its end tag falls below.
      {"<a href=\"x/y\">t</a>", std::string(" </a>\n") + kImbalanced},
      {"<r><a href=\"x/y\">t</a></r>", std::string("<r>\n</a>\n </r>\n") + kImbalanced},
      {"<!DOCTYPE doc>", std::string("<!DOCTYPE doc>\n") + kImbalanced},  // a start tag
      {"<?xml version=\"1.0\"?><!-- <a> --><?pi a>b?>", kBalanced},
      {"<a></a >", std::string("<a>\n</a >\n") + kBalanced},
      {"<a></a b='1'>", std::string("<a>\n</a b='1'>\n") + kBalanced},
      {"</a></b><c>", std::string(" </a>\n  </b>\n  <c>\n") + kImbalanced},
      {"<a\nb=\"1\"\n>x</a\n>", std::string("<a\nb=\"1\"\n>\n</a\n>\n") + kBalanced},
      {"<a b='1>2'>", std::string("<a b='1>\n") + kImbalanced},  // ends at the first ">"
      {"<e x='1' />", std::string("<e x='1' />\n") + kBalanced},
      {"<a>1 < 2 > 0</a>", std::string("<a>\n < 2 >\n </a>\n") + kImbalanced},
      {"<a><![CDATA[x]]></a>", std::string("<a>\n <![CDATA[x]]>\n </a>\n") + kImbalanced},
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

// Against Python's expat on generated documents that keep "/" and ">" out
// of their tags.
TEST_F(XmlTags, AgainstExpatOnGeneratedDocuments) {
  if (!xml_test::have_expat()) GTEST_SKIP() << "python3 with expat not found";
  const std::string path = xml_test::temp_path("xmltags_doc");
  for (unsigned seed = 1; seed <= 60; ++seed) {
    std::string document = xml_test::DocumentMaker(seed, xml_test::Markup::kTags).document();
    SCOPED_TRACE(testing::PrintToString(document));
    xml_test::spit(path, document);
    std::string expected = xml_test::expat_outline("tags", path);
    ASSERT_NE(expected, "") << "expat rejects the generated document";
    Result r = xml_test::run_file("xmltags", path);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
  }
  std::remove(path.c_str());
}

// The XML files of this machine: exit status 0, nothing on standard error,
// the summary line last. (Real files hold "/" in attribute values, so most
// read as imbalanced.)
TEST_F(XmlTags, MachineXmlFiles) {
  std::vector<std::string> files = xml_test::machine_xml_files(80);
  if (files.empty()) GTEST_SKIP() << "no XML files found";
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    Result r = xml_test::run_file("xmltags", file);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    size_t last = r.out.rfind('\n', r.out.size() < 2 ? 0 : r.out.size() - 2);
    std::string summary = r.out.substr(last == std::string::npos ? 0 : last + 1);
    EXPECT_TRUE(summary == kBalanced || summary == kImbalanced) << summary;
  }
}

}  // namespace
