// Helpers for the tests of the XML programs: running one of them on a file,
// a generator of random well-formed XML documents, a strict UTF-8 check,
// and what Python's expat parser makes of a document (an outline, or its
// events).
#pragma once

#include <cstdlib>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "program_run.h"

namespace xml_test {

using program_run::quote;
using program_run::Result;
using program_run::run;
using program_run::run_command;
using program_run::slurp;
using program_run::spit;
using program_run::temp_path;

// One of our programs on the file `in_path`.
inline Result run_file(const std::string& name, const std::string& in_path) {
  return run_command(program_run::command_for(name), in_path);
}

// Well-formed UTF-8 by the Unicode table of byte sequences: no overlong
// forms, no surrogates, nothing above U+10FFFF.
inline bool valid_utf8(const std::string& s) {
  size_t i = 0;
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  auto cont = [&](size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return k < s.size() && at(k) >= lo && at(k) <= hi;
  };
  while (i < s.size()) {
    unsigned b = at(i);
    if (b < 0x80) {
      i += 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
      if (!cont(i + 1)) return false;
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      unsigned lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
      if (!cont(i + 1, lo, hi) || !cont(i + 2)) return false;
      i += 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      unsigned lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
      if (!cont(i + 1, lo, hi) || !cont(i + 2) || !cont(i + 3)) return false;
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

// What a generated document may hold beside elements, attributes and text.
// xmlnest and xmltidy take an end tag with a blank before its ">" for none,
// and xmlnest takes a "<" in the literals of a document type declaration
// for a tag.
enum class Markup {
  kNest,  // everything but a blank before an end tag's ">" and a "<" in a
          // declaration's literals
  kTags,  // everything
  kTidy,  // everything but a blank before an end tag's ">"
};

// Random well-formed XML documents: nested elements with ASCII and
// non-ASCII names, attributes in either quote, text with entity and
// character references, comments, processing instructions, CDATA sections,
// an XML declaration and a document type declaration, as the markup allows.
class DocumentMaker {
 public:
  DocumentMaker(unsigned seed, Markup markup) : random_(seed), markup_(markup) {}

  std::string document() {
    std::string d;
    if (pick(2) == 0) d += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    misc(d, true);
    if (pick(3) == 0) d += doctype();
    misc(d, true);
    element(d, 0);
    misc(d, true);
    return d;
  }

 private:
  size_t pick(size_t n) { return random_() % n; }

  template <size_t N>
  const char* one_of(const char* const (&choices)[N]) {
    return choices[pick(N)];
  }

  std::string text() {
    static const char* const pieces[] = {"text", " ", "\n", "\t", "&amp;", "&lt;", "&#233;",
                                         "&#x4E2D;", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                         "1 > 0", "a/b", "=", "'\"", "]]"};
    std::string t;
    for (size_t n = pick(4); n > 0; --n) t += one_of(pieces);
    return t;
  }

  std::string value() {
    static const char* const plain[] = {"1", "x y", "&amp;", "\xC3\xA9", "a=b", "", "-", "\t"};
    static const char* const rich[] = {"1>2", "x/y", "/>", "?>", "&lt;a&gt;", "\xE2\x80\xA8"};
    std::string v;
    for (size_t n = pick(3); n > 0; --n)
      v += pick(3) == 0 ? one_of(rich) : one_of(plain);
    return v;
  }

  // A document type declaration, with an internal subset whose literals,
  // comments and instructions hold tag-like text where the markup allows.
  std::string doctype() {
    if (pick(2) == 0) return "<!DOCTYPE r SYSTEM \"http://example.org/r.dtd\">\n";
    std::string d = "<!DOCTYPE r [\n<!ELEMENT r ANY>\n<!ATTLIST r z CDATA #IMPLIED>\n";
    if (markup_ != Markup::kNest)
      d += "<!ENTITY e \"<b>\"><!ENTITY f '</r> ]>'>\n<!-- don't <c> -->\n<?pi ' <d> ?>\n";
    return d + "]>\n";
  }

  std::string space() {
    static const char* const spaces[] = {" ", "  ", "\n", "\t", " \r\n "};
    return one_of(spaces);
  }

  // Comments, processing instructions and white space, outside the root
  // element or inside one.
  void misc(std::string& d, bool outside) {
    for (size_t n = pick(3); n > 0; --n) {
      switch (pick(3)) {
        case 0:
          d += "<!-- <a> & </b> \xC3\xA9 -->";
          break;
        case 1:
          if (pick(2) == 0)
            d += "<?pi data?>";
          else
            d += markup_ == Markup::kNest ? "<?pi <a> x='1'?>" : "<?pi <a> x='1 </b> ?>";
          break;
        default:
          if (outside) d += space();
      }
    }
  }

  void element(std::string& d, int depth) {
    static const char* const names[] = {"a",    "b",   "item",          "x.y-z",
                                        "ns:t", "_u1", "\xC3\xA9l\xC3\xA8ve", "\xE5\x90\x8D",
                                        "\xE4\xB8\xADx", "A9"};
    std::string n = one_of(names);
    d += "<" + n;
    size_t attributes = pick(3);
    for (size_t i = 0; i < attributes; ++i) {
      // Distinct attribute names, as well-formedness wants.
      std::string q = pick(2) == 0 ? "\"" : "'";
      d += space() + "at" + std::to_string(i) + (pick(4) == 0 ? " = " : "=") + q + value() + q;
    }
    if (pick(5) == 0) d += space();
    if (depth > 4 || pick(4) == 0) {
      d += "/>";
      return;
    }
    d += ">";
    for (size_t k = pick(4); k > 0; --k) {
      d += text();
      switch (pick(6)) {
        case 0:
          d += "<![CDATA[<a> </b> ]] > ]]>";
          break;
        case 1:
          misc(d, false);
          break;
        default:
          element(d, depth + 1);
      }
    }
    d += text();
    d += "</" + n + (markup_ == Markup::kTags && pick(5) == 0 ? " >" : ">");
  }

  std::mt19937 random_;
  Markup markup_;
};

// Whether python3 with its expat module runs here.
inline bool have_expat() {
  static const bool have =
      std::system("python3 -c 'import xml.parsers.expat' > /dev/null 2>&1") == 0;
  return have;
}

// What Python's expat makes of a document, by xml_real_files.py: in mode
// "nest" the lines that xmlnest prints, in mode "tags" the lines that
// xmltags prints (the tags' source text), in mode "events" the start tags
// with their attributes, end tags, processing instructions and character
// data, one a line (comments are not reported). Empty when expat rejects
// the document.
inline std::string expat_read(const std::string& mode, const std::string& document_path) {
  std::string script = std::string(TARNIK_SOURCE_DIR) + "/tests/xml_real_files.py";
  Result r = run_command("python3 " + quote(script) + " --expat " + mode, document_path);
  return r.status == 0 ? r.out : std::string();
}

inline std::string expat_outline(const std::string& mode, const std::string& document_path) {
  return expat_read(mode, document_path);
}

inline std::string expat_events(const std::string& document_path) {
  return expat_read("events", document_path);
}

}  // namespace xml_test
