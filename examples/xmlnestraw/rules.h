// The two start conditions of xmlnestraw: xmlnest's rules over 8-bit byte
// classes. Every byte 0x80 to 0xFF is a name character, any byte is
// matched alone, and there is no invalid rule: the encoding is never
// checked.
#pragma once

namespace xmlnestraw {

// 1 comment, 2 CDATA section, 3 "<?" and a name, 4 "<" and a name,
// 5 "</", a name and ">", 6 any byte.
constexpr char kContent[] =
    "(?ms)((?:<!--[\\x00-\\xff]*?-->))|((?:<!\\[CDATA\\[[\\x00-\\xff]*?]]>))|"
    "((?:<\\?(?:[:A-Z_a-z\\x80-\\xff][\\x2d.0-:A-Z_a-z\\x80-\\xff]*)))|"
    "((?:<(?:[:A-Z_a-z\\x80-\\xff][\\x2d.0-:A-Z_a-z\\x80-\\xff]*)))|"
    "((?:</(?:[:A-Z_a-z\\x80-\\xff][\\x2d.0-:A-Z_a-z\\x80-\\xff]*)>))|([\\x00-\\xff])";

// 1 "/>", 2 "?>", 3 ">", 4 an attribute name, 5 a quoted value, 6 any byte.
constexpr char kTag[] =
    "(?ms)((?:\\Q/>\\E))|((?:\\Q?>\\E))|((?:\\Q>\\E))|"
    "((?:[:A-Z_a-z\\x80-\\xff][\\x2d.0-:A-Z_a-z\\x80-\\xff]*))|"
    "((?:\"[\\x00-\\xff]*?\"|'[\\x00-\\xff]*?'))|([\\x00-\\xff])";

}  // namespace xmlnestraw
