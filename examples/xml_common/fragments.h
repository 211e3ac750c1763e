// Regex fragments shared by the XML lexers: the well-formed UTF-8 forms,
// the catch-all invalid sequence, and the rules that end a tag or take a
// quoted value, a document type declaration. They are macros so that rule
// texts are built by string literal concatenation, as one constant each.
#pragma once

// The multi-byte forms of a well-formed UTF-8 character, U+0080 to
// U+10FFFF without the surrogates.
#define XML_UTF8_MULTI                                                          \
  "[\\xc2-\\xdf][\\x80-\\xbf]|\\xe0[\\xa0-\\xbf][\\x80-\\xbf]|[\\xe1-\\xec][\\x80-\\xbf][\\x80-\\xbf]|" \
  "\\xed[\\x80-\\x9f][\\x80-\\xbf]|[\\xee\\xef][\\x80-\\xbf][\\x80-\\xbf]|"      \
  "\\xf0[\\x90-\\xbf][\\x80-\\xbf][\\x80-\\xbf]|[\\xf1-\\xf3][\\x80-\\xbf][\\x80-\\xbf][\\x80-\\xbf]|" \
  "\\xf4[\\x80-\\x8f][\\x80-\\xbf][\\x80-\\xbf]"

// Any well-formed UTF-8 character.
#define XML_UTF8_CHAR "(?:[\\x00-\\x7f]|" XML_UTF8_MULTI ")"

// One byte of any value and the continuation bytes behind it. As the last
// rule it wins only where no well-formed character is as long, that is
// where the input is not well-formed UTF-8.
#define XML_BAD_SEQUENCE "((?:[\\x00-\\xff][\\x80-\\xbf]*))"

// A comment, up to the first "-->", and one well-formed character alone.
#define XML_COMMENT_RULE "((?:<!--(?:" XML_UTF8_CHAR ")*?-->))"
#define XML_CHAR_RULE "((?:" XML_UTF8_CHAR "))"

// The first three rules inside a tag: "/>", "?>" and ">".
#define XML_TAG_END_RULES "((?:\\Q/>\\E))|((?:\\Q?>\\E))|((?:\\Q>\\E))"

// A value in double or single quotes, up to the first closing quote, so
// that a ">" inside does not end the tag.
#define XML_QUOTED_VALUE "((?:\"(?:" XML_UTF8_CHAR ")*?\"|'(?:" XML_UTF8_CHAR ")*?'))"

// A document type declaration, with its internal subset: declarations and
// their quoted literals, comments and processing instructions (whose quotes
// need not pair), so that a "<b>" or "]>" in a literal ends nothing. NOT is
// the program's macro for one character outside a set of ASCII bytes: a
// byte class for the byte programs, a well-formed UTF-8 character for the
// others. Comments and instructions are written without lazy repeats
// (a comment holds no "--"), since the subset repeats them.
#define XML_DOCTYPE(NOT)                                                                  \
  "<!DOCTYPE(?:" NOT("\\[>\"'") "|\"" NOT("\"") "*\"|'" NOT("'") "*'|"                    \
  "\\[(?:" NOT("\\]\"'<") "|\"" NOT("\"") "*\"|'" NOT("'") "*'|"                         \
  "<!--(?:" NOT("-") "|-" NOT("-") ")*-->|<\\?(?:" NOT("?") "|\\?+" NOT("?>") ")*\\?+>|"  \
  "<" NOT("!?") "|<!" NOT("-") "|<!-" NOT("-") ")*\\])*>"
