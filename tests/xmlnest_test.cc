// Tests of xmlnest and xmlnestraw, run as processes: hand-derived outlines
// of small inputs (nesting, attributes, comments, CDATA, processing
// instructions, negative depths, byte-order marks), the two programs on
// invalid UTF-8, the two against each other on random valid input, both
// against Python's expat parser on generated documents, and the rule texts'
// lengths. The XML files of this machine are compared by xml_real_files.py.
#include <string>
#include <random>

#include <gtest/gtest.h>

#include "../examples/xmlnest/rules.h"
#include "../examples/xmlnestraw/rules.h"
#include "xml_programs.h"

namespace {

using xml_test::Result;

constexpr char kBalanced[] = "Tags are balanced\n";
constexpr char kImbalanced[] = "Tags are imbalanced\n";
constexpr char kInvalid[] = "Invalid XML encoding\n";

class XmlNest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"xmlnest", "xmlnestraw"})
      if (!program_run::built(name)) GTEST_SKIP() << program_run::binary(name) << " not built";
  }
};

// The rule texts are as long as they were designed: a fragment typed wrong
// changes them.
TEST(XmlNestRules, TextLengths) {
  EXPECT_EQ(sizeof xmlnest::kContent - 1, 2711u);
  EXPECT_EQ(sizeof xmlnest::kTag - 1, 1531u);
  EXPECT_EQ(sizeof xmlnestraw::kContent - 1, 257u);
  EXPECT_EQ(sizeof xmlnestraw::kTag - 1, 147u);
  EXPECT_EQ(sizeof XML_UTF8_MULTI - 1, 264u);
}

// Valid UTF-8: both programs print the same outline and nothing on
// standard error.
TEST_F(XmlNest, OutlinesOfSmallInputs) {
  struct Case {
    std::string input, expected;
  } cases[] = {
      {"", kBalanced},
      {"<a><b/><c>x</c></a>", std::string("a\n b\n c\n c\na\n") + kBalanced},
      {"<a x='1>2'>", std::string("a\n") + kImbalanced},  // ">" inside quotes
      {"<a x=\"1/>2\" y='?>'></a>", std::string("a\na\n") + kBalanced},
      {"<a></a >", std::string("a\n") + kImbalanced},  // not an end tag
      {"<?xml version=\"1.0\"?><!DOCTYPE doc><!-- <a> --><![CDATA[<b>]]><r/>",
       std::string("r\n") + kBalanced},
      {"<!-- <a>", std::string("a\n") + kImbalanced},  // unterminated comment
      {"<![CDATA[ <a>", std::string("a\n") + kImbalanced},
      {"<a><!----></a>", std::string("a\na\n") + kBalanced},
      {"<a><![CDATA[</a>]]></a>", std::string("a\na\n") + kBalanced},
      // A negative depth indents by its magnitude.
      {"</a></b><c>", std::string(" a\n  b\n  c\n") + kImbalanced},
      {"<a></a></a><a>", std::string("a\na\n a\n a\n") + kBalanced},
      {"<a>x</b>", std::string("a\nb\n") + kBalanced},  // names are not compared
      {"<?pi /><a>", std::string(" a\n") + kBalanced},  // "/>" after a PI counts too
      {"<?pi?><?xml-stylesheet href='a>b'?><r/>", std::string("r\n") + kBalanced},
      {"<a", std::string("a\n") + kImbalanced},
      {"<a:b-c.d_1 e='f'/>", std::string("a:b-c.d_1\n") + kBalanced},
      {"< a><1b><-c>", kBalanced},  // no name start after "<"
      {"<a\n  b = 'x'\n>\n  <c\n/>\n</a>\n", std::string("a\n c\na\n") + kBalanced},
      {"<a>&lt;b&gt; &amp; &#60;c&#62;</a>", std::string("a\na\n") + kBalanced},
      {"<a b=\"x\"c='y' d=unquoted/>", std::string("a\n") + kBalanced},
      {"<a b='unterminated>text<c/>", std::string("a\n c\n") + kImbalanced},  // a lone quote
      {"<\xC3\xA9l\xC3\xA8ve>\xE2\x82\xAC</\xC3\xA9l\xC3\xA8ve>",
       "\xC3\xA9l\xC3\xA8ve\n\xC3\xA9l\xC3\xA8ve\n" + std::string(kBalanced)},
      {"<\xE5\x90\x8D\xF0\x9F\x98\x80/>", "\xE5\x90\x8D\xF0\x9F\x98\x80\n" + std::string(kBalanced)},
      {std::string("<a>\0</a>", 8), std::string("a\na\n") + kBalanced},
      // Byte-order marks: UTF-8 skipped, UTF-16 decoded to UTF-8.
      {"\xEF\xBB\xBF<a/>", std::string("a\n") + kBalanced},
      {std::string("\xFF\xFE<\0\xE9\0/\0>\0", 10), "\xC3\xA9\n" + std::string(kBalanced)},
      {std::string("\xFE\xFF\0<\0a\0>\0<\0/\0a\0>", 16), std::string("a\na\n") + kBalanced},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    for (const char* name : {"xmlnest", "xmlnestraw"}) {
      SCOPED_TRACE(name);
      Result r = xml_test::run(name, c.input);
      EXPECT_EQ(r.out, c.expected);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
    }
  }
}

// The four XML programs ignore their arguments.
TEST_F(XmlNest, ArgumentsAreIgnored) {
  for (const char* name : {"xmlnest", "xmlnestraw", "xmltags", "xmltidy"}) {
    if (!program_run::built(name)) continue;
    SCOPED_TRACE(name);
    Result plain = xml_test::run(name, "<a><b/></a>");
    Result with_args = program_run::run(name, "<a><b/></a>", {"--help", "-x", "file.xml"});
    EXPECT_EQ(with_args.out, plain.out);
    EXPECT_EQ(with_args.err, "");
    EXPECT_EQ(with_args.status, 0);
  }
}

// Invalid UTF-8: xmlnest prints the lines before the bad sequence, the
// message on standard error and no summary; xmlnestraw takes the bytes as
// they come, 0x80 to 0xFF as name characters.
TEST_F(XmlNest, InvalidUtf8) {
  struct Case {
    std::string input, nest, raw;
  } cases[] = {
      {"\xFF", "", kBalanced},
      {"<a>\xFF</a>", "a\n", std::string("a\na\n") + kBalanced},
      {"<a><!-- \x80 --></a>", "a\n", std::string("a\na\n") + kBalanced},
      {"<a b='\xC3'>", "a\n", std::string("a\n") + kImbalanced},  // inside a quoted value
      {"x\xC3\xA9\xA9<a/>", "", std::string("a\n") + kBalanced},  // stray continuation byte
      {"<\xE9t\xE9>", "", std::string("\xE9t\xE9\n") + kImbalanced},  // Latin-1 name
      {"<a>\xED\xA0\x80</a>", "a\n", std::string("a\na\n") + kBalanced},  // surrogate
      {"<a>\xC0\xAF</a>", "a\n", std::string("a\na\n") + kBalanced},      // overlong "/"
      {"<a>\xE0\x80\xAF</a>", "a\n", std::string("a\na\n") + kBalanced},  // overlong, 3 bytes
      {"<a>\xF4\x90\x80\x80</a>", "a\n", std::string("a\na\n") + kBalanced},  // past U+10FFFF
      {"<a>\xF5\x80\x80\x80</a>", "a\n", std::string("a\na\n") + kBalanced},
      {"<a>\xE2\x82", "a\n", std::string("a\n") + kImbalanced},  // truncated at the end
      {"<a\xC3\xA9\x80>", "a\xC3\xA9\n", std::string("a\xC3\xA9\x80\n") + kImbalanced},
      {"<b><![CDATA[\xFE]]><c/></b>", "b\n", std::string("b\n c\nb\n") + kBalanced},
      {"<a>\xE2\x82\xAC\x80</a>", "a\n", std::string("a\na\n") + kBalanced},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    Result nest = xml_test::run("xmlnest", c.input);
    EXPECT_EQ(nest.out, c.nest);
    EXPECT_EQ(nest.err, kInvalid);
    EXPECT_EQ(nest.status, 0);
    Result raw = xml_test::run("xmlnestraw", c.input);
    EXPECT_EQ(raw.out, c.raw);
    EXPECT_EQ(raw.err, "");
    EXPECT_EQ(raw.status, 0);
  }
}

// Random soup of XML pieces and stray bytes: xmlnest reports an encoding
// error exactly when the input is not well-formed UTF-8, and otherwise
// agrees with xmlnestraw.
TEST_F(XmlNest, RandomInputAgainstEachOtherAndAUtf8Check) {
  static const char* const pieces[] = {
      "<", ">", "/", "</", "/>", "<?", "?>", "<!--", "-->", "<![CDATA[", "]]>", "a", "b:c",
      "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "'", "\"", " ", "\n", "=", "x", "!"};
  static const char* const bad[] = {"\xFF", "\x80", "\xC3", "\xED\xA0\x80", "\xC1\xBF", "\xF8"};
  std::mt19937 random(20261221);
  int invalid_seen = 0;
  for (int round = 0; round < 120; ++round) {
    std::string input = "x";  // no leading byte-order mark
    size_t size = 1 + random() % 60;
    bool spoil = round % 3 == 0;
    for (size_t i = 0; i < size; ++i)
      input += spoil && random() % 20 == 0 ? bad[random() % 6] : pieces[random() % 23];
    SCOPED_TRACE(testing::PrintToString(input));
    Result nest = xml_test::run("xmlnest", input);
    Result raw = xml_test::run("xmlnestraw", input);
    EXPECT_EQ(nest.status, 0);
    EXPECT_EQ(raw.status, 0);
    EXPECT_EQ(raw.err, "");
    if (xml_test::valid_utf8(input)) {
      EXPECT_EQ(nest.err, "");
      EXPECT_EQ(nest.out, raw.out);
    } else {
      ++invalid_seen;
      EXPECT_EQ(nest.err, kInvalid);
      EXPECT_EQ(nest.out.find("Tags are"), std::string::npos);
    }
  }
  EXPECT_GT(invalid_seen, 10);
}

// Long inputs across the matcher's buffer refills: many siblings, and a
// comment longer than the first buffer that hides a tag.
TEST_F(XmlNest, LongInputs) {
  std::string input = "<r>", expected = "r\n";
  for (int i = 0; i < 40000; ++i) {
    input += "<e a='" + std::to_string(i) + "'>\xC3\xA9</e>";
    expected += " e\n e\n";
  }
  input += "<!--" + std::string(600000, '-') + " <x> -->";
  input += "<![CDATA[" + std::string(300000, '<') + "]]></r>";
  expected += std::string("r\n") + kBalanced;
  for (const char* name : {"xmlnest", "xmlnestraw"}) {
    SCOPED_TRACE(name);
    Result r = xml_test::run(name, input);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
  }
}

// Against Python's expat on generated well-formed documents.
TEST_F(XmlNest, AgainstExpatOnGeneratedDocuments) {
  if (!xml_test::have_expat()) GTEST_SKIP() << "python3 with expat not found";
  const std::string path = xml_test::temp_path("xmlnest_doc");
  for (unsigned seed = 1; seed <= 60; ++seed) {
    std::string document = xml_test::DocumentMaker(seed, xml_test::Markup::kNest).document();
    SCOPED_TRACE(testing::PrintToString(document));
    xml_test::spit(path, document);
    std::string expected = xml_test::expat_outline("nest", path);
    ASSERT_NE(expected, "") << "expat rejects the generated document";
    for (const char* name : {"xmlnest", "xmlnestraw"}) {
      Result r = xml_test::run_file(name, path);
      EXPECT_EQ(r.out, expected) << name;
      EXPECT_EQ(r.err, "") << name;
    }
  }
  std::remove(path.c_str());
}

}  // namespace
