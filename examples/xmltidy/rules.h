// The two start conditions of xmltidy as regex texts, one capture group per
// rule: CONTENT between tags, TAG inside a start tag after its name. Only
// well-formed UTF-8 is taken by the rules before the last; the last rule of
// each condition is the invalid sequence. Processing instructions, CDATA
// sections and the document type declaration are each one match, copied
// whole: what they hold is not markup.
#pragma once

#include "../xml_common/fragments.h"

namespace xmltidy {

// One white-space character: U+0009 to U+000D, U+0020 and the Unicode space
// separators U+00A0, U+1680, U+2000 to U+200A, U+202F, U+205F, U+3000.
#define XMLTIDY_UNI_SPACE                                                              \
  "(?:[\\x09-\\x0d]|\\x20|\\xc2\\xa0|\\xe1\\x9a\\x80|\\xe2\\x80[\\x80-\\x8a]|\\xe2\\x80\\xaf|" \
  "\\xe2\\x81\\x9f|\\xe3\\x80\\x80)"

// Every multi-byte UTF-8 character that is not white space.
#define XMLTIDY_MULTI_NON_SPACE                                                         \
  "\\xc2[\\x80-\\x9f]|\\xc2[\\xa1-\\xbf]|[\\xc3-\\xdf][\\x80-\\xbf]|\\xe0[\\xa0-\\xbf][\\x80-\\xbf]|" \
  "\\xe1[\\x80-\\x99][\\x80-\\xbf]|\\xe1(?:\\x9a[\\x81-\\xbf]|[\\x9b-\\xbf][\\x80-\\xbf])|"        \
  "\\xe2\\x80[\\x8b-\\xae]|\\xe2(?:\\x80[\\xb0-\\xbf]|\\x81[\\x80-\\x9e])|"                        \
  "\\xe2(?:\\x81[\\xa0-\\xbf]|[\\x82-\\xbf][\\x80-\\xbf])|"                                      \
  "\\xe3(?:[\\x81-\\xbf][\\x80-\\xbf]|\\x80[\\x81-\\xbf])|[\\xe4-\\xec][\\x80-\\xbf][\\x80-\\xbf]|" \
  "\\xed[\\x80-\\x9f][\\x80-\\xbf]|[\\xee\\xef][\\x80-\\xbf][\\x80-\\xbf]|"                        \
  "\\xf0[\\x90-\\xbf][\\x80-\\xbf][\\x80-\\xbf]|[\\xf1-\\xf3][\\x80-\\xbf][\\x80-\\xbf][\\x80-\\xbf]|" \
  "\\xf4[\\x80-\\x8f][\\x80-\\xbf][\\x80-\\xbf]"

// Any character but white space, "!", "/" and ">".
#define XMLTIDY_TAG_NAME_CHAR \
  "(?:[\\x00-\\x08]|[\\x0e-\\x1f]|[\"-.]|[0-=]|[?-\\x7f]|" XMLTIDY_MULTI_NON_SPACE ")"
// The first character of a tag name: a name character but "?", which
// begins a processing instruction.
#define XMLTIDY_TAG_NAME_START \
  "(?:[\\x00-\\x08]|[\\x0e-\\x1f]|[\"-.]|[0-=]|[@-\\x7f]|" XMLTIDY_MULTI_NON_SPACE ")"
// Any character but white space, the two quotes, "/" and ">".
#define XMLTIDY_VALUE_CHAR \
  "(?:[\\x00-\\x08]|[\\x0e-\\x1f]|!|[\\x23-&]|[(-.]|[0-=]|[?-\\x7f]|" XMLTIDY_MULTI_NON_SPACE ")"
// One well-formed character outside a set of ASCII bytes.
#define XMLTIDY_NOT(set) "(?:[^\\x80-\\xff" set "]|" XML_UTF8_MULTI ")"

// 1 comment, 2 processing instruction, 3 "<" and a tag name, 4 end tag,
// 5 any other character, 6 an invalid sequence, 7 CDATA section, 8 document
// type declaration.
constexpr char kContent[] =
    "(?ms)"
    XML_COMMENT_RULE
    "|((?:<\\?(?:" XML_UTF8_CHAR ")*?\\?>))"
    "|((?:<" XMLTIDY_TAG_NAME_START XMLTIDY_TAG_NAME_CHAR "*))"
    "|((?:</(?:" XML_UTF8_CHAR ")+?>))"
    "|" XML_CHAR_RULE
    "|" XML_BAD_SEQUENCE
    "|((?:<!\\[CDATA\\[(?:" XML_UTF8_CHAR ")*?]]>))"
    "|((?:" XML_DOCTYPE(XMLTIDY_NOT) "))";

// 1 "/>", 2 "?>", 3 ">", 4 "=" and an unquoted value, 5 a quoted value,
// 6 white space, 7 any other character (a quote that no closing quote
// follows among them), 8 an invalid sequence.
constexpr char kTag[] =
    "(?ms)"
    XML_TAG_END_RULES
    "|((?:=" XMLTIDY_UNI_SPACE "*" XMLTIDY_VALUE_CHAR "+))"
    "|" XML_QUOTED_VALUE
    "|(" XMLTIDY_UNI_SPACE "+)"
    "|" XML_CHAR_RULE
    "|" XML_BAD_SEQUENCE;

}  // namespace xmltidy
