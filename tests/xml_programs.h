// Helpers for the tests of the XML programs: running one of them on a file,
// a generator of random well-formed XML documents, a strict UTF-8 check,
// the XML files of this machine, and what Python's expat parser makes of a
// document (an outline, or its events).
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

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
// Each program needs documents it can follow: xmlnest and xmltidy take an
// end tag with a blank before its ">" for none; xmltags matches bytes up to
// the first ">" and takes a "/" for the end of a tag; xmltidy knows neither
// CDATA sections nor processing instructions inside elements, and takes an
// element opened inside one of its name for a sibling.
enum class Markup {
  kNest,  // everything but a blank before an end tag's ">"
  kTags,  // no "/" or ">" inside tags, no CDATA sections
  kTidy,  // no CDATA, no processing instructions inside elements, no blank
          // before an end tag's ">", no element inside one of its name
};

// Random well-formed XML documents: nested elements with ASCII and
// non-ASCII names, attributes in either quote, text with entity and
// character references, comments, processing instructions, CDATA sections
// and a declaration, as the markup allows.
class DocumentMaker {
 public:
  DocumentMaker(unsigned seed, Markup markup) : random_(seed), markup_(markup) {}

  std::string document() {
    std::string d;
    if (markup_ != Markup::kTags && pick(2) == 0)
      d += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    misc(d, true);
    element(d, 0, "");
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
      v += markup_ != Markup::kTags && pick(3) == 0 ? one_of(rich) : one_of(plain);
    return v;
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
          d += markup_ == Markup::kTags ? "<!-- note -->" : "<!-- <a> & </b> \xC3\xA9 -->";
          break;
        case 1:
          // Numbered targets: xmltidy closes a target that comes again.
          if (outside || markup_ != Markup::kTidy)
            d += "<?pi" + std::to_string(++instructions_) + (pick(2) == 0 ? " data?>" : " <a> x='1'?>");
          break;
        default:
          if (outside) d += space();
      }
    }
  }

  void element(std::string& d, int depth, const std::string& parent) {
    static const char* const names[] = {"a",    "b",   "item",          "x.y-z",
                                        "ns:t", "_u1", "\xC3\xA9l\xC3\xA8ve", "\xE5\x90\x8D",
                                        "\xE4\xB8\xADx", "A9"};
    std::string n = one_of(names);
    while (markup_ == Markup::kTidy && n == parent) n = one_of(names);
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
          if (markup_ == Markup::kNest) d += "<![CDATA[<a> </b> ]] > ]]>";
          break;
        case 1:
          misc(d, false);
          break;
        default:
          element(d, depth + 1, n);
      }
    }
    d += text();
    d += "</" + n + (markup_ == Markup::kTags && pick(5) == 0 ? " >" : ">");
  }

  std::mt19937 random_;
  Markup markup_;
  int instructions_ = 0;
};

// Whether python3 with its expat module runs here.
inline bool have_expat() {
  static const bool have =
      std::system("python3 -c 'import xml.parsers.expat' > /dev/null 2>&1") == 0;
  return have;
}

// The outline of a document from Python's expat: in mode "nest" the lines
// that xmlnest prints, in mode "tags" the lines that xmltags prints (the
// tags' source text). Empty when expat rejects the document.
inline std::string expat_outline(const std::string& mode, const std::string& document_path) {
  static const std::string script_path = [] {
    std::string path = temp_path("xml_outline_py");
    spit(path, R"py(import sys, xml.parsers.expat
mode = sys.argv[1]
d = sys.stdin.buffer.read()
p = xml.parsers.expat.ParserCreate()
out = []
depth = 0
empty = False
def tag_end(i):
    q = None
    while True:
        c = d[i:i + 1]
        if q:
            if c == q:
                q = None
        elif c in (b'"', b"'"):
            q = c
        elif c == b'>':
            return i + 1
        i += 1
def start(name, attrs):
    global depth, empty
    i = p.CurrentByteIndex
    j = tag_end(i)
    empty = d[j - 2:j] == b'/>'
    out.append(b' ' * depth + (d[i:j] if mode == 'tags' else name.encode()))
    if not empty:
        depth += 1
def end(name):
    global depth, empty
    if empty:
        empty = False
        return
    depth -= 1
    i = p.CurrentByteIndex
    text = d[i:d.index(b'>', i) + 1] if mode == 'tags' else name.encode()
    out.append(b' ' * depth + text)
p.StartElementHandler = start
p.EndElementHandler = end
try:
    p.Parse(d, True)
except xml.parsers.expat.ExpatError:
    sys.exit(1)
sys.stdout.buffer.write(b''.join(l + b'\n' for l in out) + b'Tags are balanced\n')
)py");
    return path;
  }();
  Result r = run_command("python3 " + quote(script_path) + " " + mode, document_path);
  return r.status == 0 ? r.out : std::string();
}

// The events that Python's expat parser reports for a document, one per
// line: start tags with their attributes, end tags, and character data,
// adjacent pieces joined. Comments are not reported. Empty when expat
// rejects the document.
inline std::string expat_events(const std::string& document_path) {
  static const std::string script_path = [] {
    std::string path = temp_path("xml_events_py");
    spit(path, R"py(import sys, xml.parsers.expat
p = xml.parsers.expat.ParserCreate()
out = []
text = []
def flush():
    if text:
        out.append('T ' + repr(''.join(text)))
        del text[:]
def start(name, attrs):
    flush()
    out.append('S ' + name + ' ' + repr(sorted(attrs.items())))
def end(name):
    flush()
    out.append('E ' + name)
p.StartElementHandler = start
p.EndElementHandler = end
p.CharacterDataHandler = text.append
try:
    p.Parse(sys.stdin.buffer.read(), True)
except xml.parsers.expat.ExpatError:
    sys.exit(1)
flush()
sys.stdout.write(''.join(l + '\n' for l in out))
)py");
    return path;
  }();
  Result r = run_command("python3 " + quote(script_path), document_path);
  return r.status == 0 ? r.out : std::string();
}

// XML files of this machine below 1 MB, sorted, at most `limit`.
inline std::vector<std::string> machine_xml_files(size_t limit) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  std::error_code ec;
  for (const char* root : {"/usr/share", "/etc"}) {
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec),
        end;
    for (; !ec && it != end; it.increment(ec)) {
      std::error_code e;
      if (it->path().extension() == ".xml" && it->is_regular_file(e) && it->file_size(e) < 1000000)
        files.push_back(it->path().string());
    }
    ec.clear();
  }
  std::sort(files.begin(), files.end());
  if (files.size() > limit) {
    // An even spread over the sorted list rather than one corner of it.
    std::vector<std::string> spread;
    for (size_t i = 0; i < limit; ++i) spread.push_back(files[i * files.size() / limit]);
    files.swap(spread);
  }
  return files;
}

}  // namespace xml_test
