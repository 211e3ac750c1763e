// The single start condition of xmltags as one regex text over bytes, one
// capture group per rule. At equal length the lower rule wins, so "<?...?>"
// and comments are not taken for start tags.
#pragma once

namespace xmltags {

// 1 processing instruction, 2 comment, 3 empty-element tag, 4 start tag
// (no "/" anywhere in it), 5 end tag, 6 any byte.
constexpr char kRules[] =
    "(?ms)((?:<\\?[\\x00-\\xff]*?\\?>))|((?:<!--[\\x00-\\xff]*?-->))|((?:<[^/][^>]*?/>))|"
    "((?:<[^/][^/]*?>))|((?:</[\\x00-\\xff]+?>))|([\\x00-\\xff])";

}  // namespace xmltags
