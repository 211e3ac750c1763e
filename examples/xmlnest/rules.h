// The two start conditions of xmlnest as regex texts, one capture group
// per rule: CONTENT between tags, TAG after the name of a start tag or of a
// processing instruction. Every byte that no tag rule takes is matched one
// well-formed UTF-8 character at a time; anything else is the invalid rule.
#pragma once

#include "../xml_common/fragments.h"

namespace xmlnest {

// ":", the ASCII letters, "_" or any non-ASCII character.
#define XMLNEST_NAME_START "(?::|[A-Z]|_|[a-z]|" XML_UTF8_MULTI ")"
// A name start character, "-", "." or a digit.
#define XMLNEST_NAME_CHAR "(?:[\\x2d.]|[0-:]|[A-Z]|_|[a-z]|" XML_UTF8_MULTI ")"
#define XMLNEST_NAME "(?:" XMLNEST_NAME_START XMLNEST_NAME_CHAR "*)"

// 1 comment, 2 CDATA section, 3 "<?" and a name, 4 "<" and a name,
// 5 "</", a name and ">", 6 any other character, 7 an invalid sequence.
constexpr char kContent[] =
    "(?ms)"
    XML_COMMENT_RULE
    "|((?:<!\\[CDATA\\[(?:" XML_UTF8_CHAR ")*?]]>))"
    "|((?:<\\?" XMLNEST_NAME "))"
    "|((?:<" XMLNEST_NAME "))"
    "|((?:</" XMLNEST_NAME ">))"
    "|" XML_CHAR_RULE
    "|" XML_BAD_SEQUENCE;

// 1 "/>", 2 "?>", 3 ">", 4 an attribute name, 5 a quoted value (a ">"
// inside does not end the tag), 6 any other character, 7 an invalid sequence.
constexpr char kTag[] =
    "(?ms)"
    XML_TAG_END_RULES
    "|(" XMLNEST_NAME ")"
    "|" XML_QUOTED_VALUE
    "|" XML_CHAR_RULE
    "|" XML_BAD_SEQUENCE;

}  // namespace xmlnest
