// The single start condition of xmltags as one regex text over bytes, one
// capture group per rule. A tag runs to the first ">" outside quotes, so
// that a quoted attribute value may hold any byte but its quote ("/", ">"
// and newlines included). At equal length the lower rule wins, so "<a/>" is
// an empty-element tag rather than a start tag.
#pragma once

#include "../xml_common/fragments.h"

namespace xmltags {

// The inside of a tag after its first byte: bytes other than quotes and
// ">", and quoted values.
#define XMLTAGS_TAG_BODY "(?:[^\"'>]|\"[^\"]*\"|'[^']*')*"
// A byte that may follow "<" in a start tag: none of "/", "!", "?", ">" and
// the quotes, so that end tags, declarations and processing instructions
// are never start tags.
#define XMLTAGS_TAG_START "<[^/!?>\"']"
// One byte outside the set.
#define XMLTAGS_NOT(set) "[^" set "]"

// 1 processing instruction, 2 comment, 3 empty-element tag, 4 start tag,
// 5 end tag, 6 CDATA section, 7 document type declaration, 8 any byte.
constexpr char kRules[] =
    "(?ms)((?:<\\?[\\x00-\\xff]*?\\?>))|((?:<!--[\\x00-\\xff]*?-->))"
    "|((?:" XMLTAGS_TAG_START XMLTAGS_TAG_BODY "/>))"
    "|((?:" XMLTAGS_TAG_START XMLTAGS_TAG_BODY ">))"
    "|((?:</[\\x00-\\xff]+?>))"
    "|((?:<!\\[CDATA\\[[\\x00-\\xff]*?]]>))"
    "|((?:" XML_DOCTYPE(XMLTAGS_NOT) "))"
    "|([\\x00-\\xff])";

}  // namespace xmltags
