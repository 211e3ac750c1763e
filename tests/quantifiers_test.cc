// Quantifiers: the links of "*", "+" and "?", bounded repeats expanded into
// shifted copies, lazy marks and their indexes, and the limits that end in
// "exceeds complexity limits"; the parse record (first, last, nullable, lazy
// set, span) of whole sub-expressions.
#include <gtest/gtest.h>

#include <string>

#include "parser_internal.h"
#include "parser_probe.h"

namespace {

using parser_probe::Probe;
using parser_probe::show;
using tarnik::regex_error;

struct Row {
  const char* regex;
  const char* options;
  const char* start;
  const char* follow;
  const char* errors;
};

const Row rows[] = {
    {"a*", "", "0g #1", "0>0g #1", ""},
    {"a+", "", "0g", "0>0g #1", ""},
    {"a?", "", "0g #1", "0>#1", ""},
    // Lazy: the first positions (when skippable), the repetitions and the
    // accept position carry the lazy index.
    {"a*?", "", "0@1 #1@1", "0>0@1 #1@1", ""},
    {"a+?", "", "0 0@1", "0>0@1 #1@1", ""},
    {"a??", "", "0@1 #1@1", "0>#1@1", ""},
    {"a*?b", "", "3 0@1 3@1", "0>3 0@1 3@1; 3>#1", ""},
    {"a*?b*?", "", "0@1 3@1 #1@1 3@2 #1@2",
     "0>0@1 3@1 #1@1 3@2 #1@2; 3>#1@1 3@2 #1@2", ""},
    // Quantifiers stack.
    {"a*?+", "", "0@1 #1@1", "0>0@1 #1@1", ""},
    {"a{2}{3}", "", "0", "0>0.1; 0.1>0.2; 0.2>0.3; 0.3>0.4; 0.4>0.5; 0.5>#1", ""},
    // Bounded repeats: copies told apart by iteration.
    {"a{2,3}", "", "0g", "0>0.1g; 0.1>0.2g #1; 0.2>#1", ""},
    {"a{2}", "", "0", "0>0.1; 0.1>#1", ""},
    {"a{2,}", "", "0", "0>0.1; 0.1>0.1 #1", ""},
    {"a{0,2}", "", "0g #1", "0>0.1g #1; 0.1>#1", ""},
    {"a{,2}", "", "0g #1", "0>0.1g #1; 0.1>#1", ""},
    {"a{0,}", "", "0 #1", "0>0 #1", ""},
    {"a{0}", "", "#1", "", ""},
    {"a{}", "", "#1", "", ""},
    {"xa{0}y", "", "0", "0>5; 5>#1", ""},
    {"a{2,3}?", "", "0", "0>0.1@1; 0.1>0.2@1 #1@1; 0.2>#1@1", ""},
    {"(ab){2}", "", "1", "1>2; 2>1.1; 1.1>2.1; 2.1>#1", ""},
    {"(a{2}){3}", "", "1", "1>1.1; 1.1>1.2; 1.2>1.3; 1.3>1.4; 1.4>1.5; 1.5>#1", ""},
    // A nullable atom: every copy may come first.
    {"(a?){2}b", "", "7 1g 1.1g", "1>7 1.1g; 7>#1; 1.1>7", ""},
    // Counts that fail.
    {"a{3,1}", "", "0", "", "10@5"},
    {"a{1,2", "", "0", "0>#1", "10@5"},
    {"a{x}", "", "0", "0>2; 2>#1", "10@2 1@3"},
    // After seven digits the count ends on the seventh.
    {"a{0000001}", "", "0", "0>8; 8>#1", "10@8 1@9"},
    // A "{" that follows no atom is a byte.
    {"{2}", "", "0", "0>1; 1>#1", "1@2"},
    // Under option x white space may stand before the first quantifier only.
    {"a *", "x", "0g #1", "0>0g #1", ""},
    {"a* *", "x", "0g #1", "0>0g #1", ""},
};

TEST(Quantifiers, LinksAndCopies) {
  for (const Row& row : rows) {
    Probe p(row.regex, row.options);
    p.parse();
    SCOPED_TRACE(std::string("regex \"") + row.regex + "\"");
    EXPECT_EQ(show(p.start), row.start);
    EXPECT_EQ(show(p.follow), row.follow);
    EXPECT_EQ(show(p.errors), row.errors);
  }
}

TEST(Quantifiers, IterationsOfNestedRepeatsNeverCollide) {
  // (a{3}b){4}: inner span 3, so the outer copies shift by 3; every a and
  // b of the twelve a-iterations appears exactly once.
  Probe p("(a{3}b){4}");
  p.parse();
  size_t entries_of_a = 0;
  for (const auto& entry : p.follow)
    if (entry.first.location() == 1)
      ++entries_of_a;
  EXPECT_EQ(entries_of_a, 12u);
  EXPECT_EQ(show(p.follow.at(Probe::Pos(5))), "1.3");
  EXPECT_EQ(show(p.follow.at(Probe::Pos(5).shifted(3))), "1.6");
  EXPECT_EQ(show(p.follow.at(Probe::Pos(5).shifted(9))), "#1");
}

TEST(Quantifiers, LazyIndexesRunOverTheWholeRegex) {
  std::string text;
  for (int k = 0; k < 255; ++k)
    text += "a+?";
  text += "|b+?";
  Probe ok(text.substr(0, 255 * 3));
  EXPECT_NO_THROW(ok.parse());
  EXPECT_TRUE(ok.errors.empty());
  // The last a repeats under index 255 and ends the match under it.
  EXPECT_EQ(show(ok.follow.at(Probe::Pos(762))), "762@255 #1@255");
  // The 256th, in another alternative, throws at its "?".
  Probe over(text, "");
  try {
    over.parse();
    FAIL() << "no error";
  } catch (const regex_error& e) {
    EXPECT_EQ(e.code, regex_error::exceeds_limits);
    EXPECT_EQ(e.pos, text.size() - 1);
  }
}

TEST(Quantifiers, ComplexityLimitsThrowWithoutOptionR) {
  struct {
    std::string regex;
    size_t pos;
  } cases[] = {
      {"a{70000}", 7},
      {"a{1,70000}", 9},
      {"(a{300}){300}", 13},
      {"(a{2}){32768}", 13},
      {"a{2}{32768}?", 12},
      // The copies of a bounded repeat are capped in all, not only its span.
      {"(" + std::string(10000, 'a') + "){65535}", 10009},
      {"(" + std::string(300, 'a') + "){1500}(" + std::string(300, 'a') + "){300}", 615},
  };
  for (const auto& c : cases) {
    Probe p(c.regex, "");
    try {
      p.parse();
      ADD_FAILURE() << c.regex.substr(0, 40) << ": no error";
    } catch (const regex_error& e) {
      EXPECT_EQ(e.code, regex_error::exceeds_limits) << c.regex.substr(0, 40);
      EXPECT_EQ(e.pos, c.pos) << c.regex.substr(0, 40);
    }
  }
}

TEST(Quantifiers, RepeatsWithinTheLimitsAreAccepted) {
  // Alone, the first repeat of the last case above fits the copy limit.
  Probe first("(" + std::string(300, 'a') + "){1500}", "");
  EXPECT_NO_THROW(first.parse());
  EXPECT_EQ(first.follow.size(), 300u * 1500u);
  Probe p("a{65535}");
  EXPECT_NO_THROW(p.parse());
  EXPECT_EQ(p.follow.size(), 65535u);
  EXPECT_EQ(show(p.follow.at(Probe::Pos(0).shifted(65534))), "#1");
  Probe nested("(a{255}){257}");
  EXPECT_NO_THROW(nested.parse());
  EXPECT_EQ(nested.follow.size(), 65535u);
}

// Parses the whole text as one alternation and hands back its record.
struct RecordProbe : Probe {
  using Probe::Probe;
  std::string record() {
    ParseState ps(follow, modifiers);
    ps.lookahead_ranges = &lookahead[1];
    ParseRecord rec;
    parse_alternation(true, ps, rec);
    std::string lazy;
    for (int l : rec.lazy)
      lazy += (lazy.empty() ? "" : " ") + std::to_string(l);
    return "first " + show(rec.first) + "; last " + show(rec.last) +
           (rec.nullable ? "; nullable" : "") + "; lazy " + lazy + "; span " +
           std::to_string(rec.span);
  }
};

TEST(Quantifiers, ParseRecords) {
  const struct {
    const char* regex;
    const char* record;
  } cases[] = {
      {"a*", "first 0g; last 0; nullable; lazy ; span 1"},
      {"a*?", "first 0@1; last 0; nullable; lazy 1; span 1"},
      {"a+?b", "first 0 0@1; last 3; lazy ; span 1"},
      {"a*?|b+?", "first 4 0@1 4@2; last 0 4; nullable; lazy 1 2; span 1"},
      {"(a|b*?)c*?", "first 1 3@1 7@1 7@2; last 1 3 7; nullable; lazy 1 2; span 1"},
      {"a{2,3}", "first 0g; last 0.1 0.2; lazy ; span 3"},
      {"a{0,2}", "first 0g; last 0 0.1; nullable; lazy ; span 2"},
      {"(a{2}){3}b{4}", "first 1; last 9.3; lazy ; span 6"},
      {"a{2}|b{5}", "first 0 5; last 0.1 5.4; lazy ; span 5"},
      {"a{0}", "first ; last ; nullable; lazy ; span 1"},
  };
  for (const auto& c : cases) {
    RecordProbe p(c.regex);
    EXPECT_EQ(p.record(), c.record) << c.regex;
  }
}

}  // namespace
