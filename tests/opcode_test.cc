// Opcode words: the builders, the limit tests, the readers, the order in
// which a reader classifies a word, and the meta-symbol names.
#include <gtest/gtest.h>

#include <string>

#include "tarnik/pattern"

namespace {

using tarnik::Pattern;
typedef Pattern::Opcode Opcode;

// An edge word holds its low byte in bits 31-24, its high byte in bits 23-16 and its target in
// bits 15-0. The action words put a fixed top byte over a 24-bit operand and drop the operand bits
// above that, so take 0x12345678 gives 0xFE345678. A meta edge stores the low byte of its code on
// top and zero in bits 23-16, whatever high byte is passed.
TEST(OpcodeWords, Builders) {
  struct Case {
    const char* what;
    Opcode got;
    Opcode want;
  } cases[] = {
      {"redo", Pattern::make_redo_word(), 0xFD000000},
      {"take 3", Pattern::make_take_word(3), 0xFE000003},
      {"take max", Pattern::make_take_word(0xFDFFFF), 0xFEFDFFFF},
      {"take masks to 24 bits", Pattern::make_take_word(0x12345678), 0xFE345678},
      {"tail 7", Pattern::make_tail_word(7), 0xFC000007},
      {"tail masks", Pattern::make_tail_word(0x1000001), 0xFC000001},
      {"head 0x1234", Pattern::make_head_word(0x1234), 0xFB001234},
      {"far", Pattern::make_far_word(0x123456), 0xFF123456},
      {"far masks", Pattern::make_far_word(0xAB123456), 0xFF123456},
      {"goto a -> 5", Pattern::make_goto_word('a', 'a', 5), 0x61610005},
      {"goto 0-9 -> halt", Pattern::make_goto_word(0, 9, 0xFFFF), 0x0009FFFF},
      {"goto far marker", Pattern::make_goto_word(0x14, 0x1E, 0xFFFE), 0x141EFFFE},
      {"halt word", Pattern::make_goto_word(0, 0xFF, 0xFFFF), 0x00FFFFFF},
      {"meta BOL ignores hi", Pattern::make_goto_word(Pattern::BOL, 0xAB, 7), 0x07000007},
      {"meta DED", Pattern::make_goto_word(Pattern::DED, Pattern::DED, 0xFFFF), 0x0D00FFFF},
      {"meta NWB", Pattern::make_goto_word(Pattern::NWB, 0, 0x10), 0x01000010},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.got, c.want) << c.what;
}

// Each limit is checked on both sides. An index up to 0xFEFFFF under the far byte 0xFF, or up to
// 0xFAFFFF under the head byte 0xFB, leaves the top byte larger than bits 23-16, which
// ActionWordsNeverMatchAByte relies on.
TEST(OpcodeWords, Limits) {
  EXPECT_TRUE(Pattern::opcode_count_ok(0));
  EXPECT_TRUE(Pattern::opcode_count_ok(0xFEFFFF));
  EXPECT_FALSE(Pattern::opcode_count_ok(0xFF0000));
  EXPECT_TRUE(Pattern::lookahead_index_ok(0xFAFFFF));
  EXPECT_FALSE(Pattern::lookahead_index_ok(0xFB0000));
  EXPECT_FALSE(Pattern::is_meta_symbol(0));
  EXPECT_FALSE(Pattern::is_meta_symbol(0xFF));
  EXPECT_FALSE(Pattern::is_meta_symbol(0x100));
  EXPECT_TRUE(Pattern::is_meta_symbol(0x101));
  EXPECT_TRUE(Pattern::is_meta_symbol(0x10D));
}

// The reader's view of a word, applying the tests in their order.
std::string classify(Opcode w) {
  // Redo comes before the meta test because its word, 0xFD000000, has zero in bits 23-16 and would
  // pass as a meta edge.
  if (Pattern::is_redo_word(w))
    return "REDO";
  // A take word with an operand below 0x10000 passes the meta test too, so it must be settled
  // before that test.
  if (Pattern::is_take_word(w))
    return "TAKE " + std::to_string(Pattern::far_index(w));
  if (Pattern::is_tail_word(w))
    return "TAIL " + std::to_string(Pattern::far_index(w));
  if (Pattern::is_head_word(w))
    return "HEAD " + std::to_string(Pattern::far_index(w));
  // Without this test the halt word would read as an edge over bytes 0 to 255 with target 0xFFFF.
  if (Pattern::is_halt_word(w))
    return "HALT";
  std::string target = Pattern::word_index(w) == 0xFFFF   ? "halt"
                       : Pattern::word_index(w) == 0xFFFE ? "far"
                                                          : std::to_string(Pattern::word_index(w));
  // This must come before the edge case: word_lo and word_hi both return the meta code for such a
  // word, so 0x0D000004 would print as "EDGE 269-269 4".
  if (Pattern::is_meta_word(w))
    return std::string("META ") + Pattern::meta_name(Pattern::word_meta(w)) + " " + target;
  return "EDGE " + std::to_string(Pattern::word_lo(w)) + "-" + std::to_string(Pattern::word_hi(w)) +
         " " + target;
}

TEST(OpcodeWords, ClassifyInReaderOrder) {
  struct Case {
    Opcode word;
    const char* want;
  } cases[] = {
      {0xFD000000, "REDO"},
      {0xFE000003, "TAKE 3"},
      {0xFE000000, "TAKE 0"},
      {0xFEFDFFFF, "TAKE 16646143"},
      // A FAR word read on its own looks like a TAKE.
      {0xFF000010, "TAKE 16"},
      {0xFC000002, "TAIL 2"},
      {0xFB000001, "HEAD 1"},
      {0x00FFFFFF, "HALT"},
      {0x61610005, "EDGE 97-97 5"},
      {0x000AFFFF, "EDGE 0-10 halt"},
      {0x141EFFFE, "EDGE 20-30 far"},
      {0x7F7F0000, "EDGE 127-127 0"},
      // A NUL edge has bits 23-16 zero but is no meta edge: its top byte is 0.
      {0x00000003, "EDGE 0-0 3"},
      {0x0D000004, "META DED 4"},
      {0x0700FFFF, "META BOL halt"},
      {0x01000000, "META NWB 0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(classify(c.word), c.want) << std::hex << c.word;
}

TEST(OpcodeWords, Readers) {
  // The high byte passed here is not kept. Both range readers return the full meta code, which is
  // 0x100 above the byte stored in the word.
  Opcode meta = Pattern::make_goto_word(Pattern::EOB, 0, 9);
  EXPECT_TRUE(Pattern::is_meta_word(meta));
  EXPECT_EQ(Pattern::word_meta(meta), Pattern::EOB);
  EXPECT_EQ(Pattern::word_lo(meta), Pattern::EOB);
  EXPECT_EQ(Pattern::word_hi(meta), Pattern::EOB);
  EXPECT_EQ(Pattern::word_index(meta), 9);

  Opcode edge = Pattern::make_goto_word(0x80, 0xBF, 0x1234);
  EXPECT_FALSE(Pattern::is_meta_word(edge));
  EXPECT_EQ(Pattern::word_lo(edge), 0x80);
  EXPECT_EQ(Pattern::word_hi(edge), 0xBF);
  EXPECT_EQ(Pattern::word_index(edge), 0x1234);

  // The overlaps the reader order resolves.
  EXPECT_TRUE(Pattern::is_meta_word(Pattern::make_redo_word()));
  // Zero in bits 23-16 decides: take 0xFFFF is 0xFE00FFFF and looks like a meta edge, while take
  // 0x10000 is 0xFE010000 and does not.
  EXPECT_TRUE(Pattern::is_meta_word(Pattern::make_take_word(0xFFFF)));
  EXPECT_FALSE(Pattern::is_meta_word(Pattern::make_take_word(0x10000)));
  EXPECT_TRUE(Pattern::is_take_word(Pattern::make_far_word(5)));
  EXPECT_EQ(Pattern::far_index(Pattern::make_far_word(0xFEFFFF)), 0xFEFFFFu);
}

// Every word but a byte edge keeps bits 31-24 above bits 23-16, so that no
// byte can match it.
TEST(OpcodeWords, ActionWordsNeverMatchAByte) {
  const Opcode words[] = {
      Pattern::make_redo_word(),         Pattern::make_take_word(1),
      Pattern::make_take_word(0xFDFFFF), Pattern::make_tail_word(0xFAFFFF),
      Pattern::make_head_word(0xFAFFFF), Pattern::make_far_word(0xFEFFFF),
      Pattern::make_goto_word(Pattern::NWB, 0, 0xFFFF),
      Pattern::make_goto_word(Pattern::DED, 0, 0),
  };
  // A byte matches an edge when it lies between the two upper bytes, so a lower bound above the
  // upper one leaves an empty range. Large operands come closest to breaking this: in 0xFEFDFFFF,
  // 0xFE exceeds 0xFD by one.
  for (Opcode w : words)
    EXPECT_GT(w >> 24, (w >> 16) & 0xFF) << std::hex << w;
}

TEST(OpcodeWords, MetaNames) {
  // Entry k names code 0x101 + k, so the order of this list must follow the numeric order of the
  // codes.
  const char* const want[] = {"NWB", "NWE", "BWB", "EWB", "BWE", "EWE", "BOL",
                              "EOL", "BOB", "EOB", "UND", "IND", "DED"};
  for (int code = 0x101; code <= 0x10D; ++code)
    EXPECT_STREQ(Pattern::meta_name(code), want[code - 0x101]) << std::hex << code;
  EXPECT_STREQ(Pattern::meta_name(0x100), "");
  EXPECT_STREQ(Pattern::meta_name(0x10E), "");
  EXPECT_STREQ(Pattern::meta_name('a'), "");
  EXPECT_STREQ(Pattern::meta_name(-1), "");
  EXPECT_EQ(Pattern::BOL, 0x107);
  EXPECT_EQ(Pattern::DED, 0x10D);
}

}  // namespace
