// DFA states and the block pools: a new state's fields, handing out states
// and trie nodes block by block (the 257th state and the 65th node open a
// second block), moving positions into a state, and release.
#include "tarnik/detail/compiler_types.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using tarnik::detail::DfaState;
using tarnik::detail::Pos;
using tarnik::detail::PosSet;
using tarnik::detail::StatePool;
using tarnik::detail::StringTrie;

TEST(DfaState, NewStateIsEmpty) {
  DfaState s;
  EXPECT_TRUE(s.positions.empty());
  EXPECT_EQ(s.next, nullptr);
  EXPECT_EQ(s.left, nullptr);
  EXPECT_EQ(s.right, nullptr);
  EXPECT_EQ(s.node, nullptr);
  EXPECT_TRUE(s.edges.empty());
  EXPECT_EQ(s.first_index, 0u);
  EXPECT_EQ(s.index, 0u);
  EXPECT_EQ(s.accept, 0u);
  EXPECT_TRUE(s.heads.empty());
  EXPECT_TRUE(s.tails.empty());
  EXPECT_FALSE(s.redo);
}

TEST(DfaState, ResetExchangesPositions) {
  StringTrie trie;
  StringTrie::Node* n = trie.root_node();
  DfaState s;
  PosSet ps = {1, 2, Pos(3).with_accept()};
  EXPECT_EQ(s.reset(n, ps), &s);
  EXPECT_EQ(s.node, n);
  EXPECT_EQ(s.positions.size(), 3u);
  EXPECT_TRUE(ps.empty());
  EXPECT_EQ(s.reset(nullptr), &s);
  EXPECT_EQ(s.node, nullptr);
  EXPECT_EQ(s.positions.size(), 3u);
}

TEST(StatePool, HandsOutStatesBlockByBlock) {
  StatePool pool;
  EXPECT_EQ(pool.fill, 256);
  EXPECT_TRUE(pool.blocks.empty());

  PosSet start = {4, 7};
  DfaState* first = pool.new_state(nullptr, start);
  EXPECT_TRUE(start.empty());
  EXPECT_EQ(first->positions, (PosSet{4, 7}));
  EXPECT_EQ(pool.blocks.size(), 1u);
  EXPECT_EQ(pool.fill, 1);

  std::set<DfaState*> seen = {first};
  DfaState* s = first;
  for (int n = 2; n <= 256; ++n) {
    s = pool.new_state(nullptr);
    EXPECT_TRUE(seen.insert(s).second);
    EXPECT_EQ(s, first + (n - 1));  // one block, states in order
  }
  EXPECT_EQ(pool.blocks.size(), 1u);
  EXPECT_EQ(pool.fill, 256);

  // The 257th state comes from a second block.
  DfaState* s257 = pool.new_state(nullptr);
  EXPECT_EQ(pool.blocks.size(), 2u);
  EXPECT_EQ(pool.fill, 1);
  EXPECT_EQ(pool.blocks.back(), s257);
  EXPECT_TRUE(seen.insert(s257).second);
  EXPECT_TRUE(s257->positions.empty());
  EXPECT_EQ(s257->accept, 0u);
}

TEST(StatePool, ReleaseFreesEverythingAndStartsOver) {
  StatePool pool;
  StringTrie trie;
  for (int n = 0; n < 600; ++n) {
    PosSet ps = {Pos(n), Pos(n + 1).with_accept()};
    DfaState* s = pool.new_state(trie.root_node(), ps);
    s->edges[0] = std::make_pair(uint16_t('a'), s);
    s->heads.insert(1);
    s->tails.insert(2);
  }
  EXPECT_EQ(pool.blocks.size(), 3u);
  pool.release();
  EXPECT_TRUE(pool.blocks.empty());
  // A released pool can serve again instead of reading a freed block.
  DfaState* s = pool.new_state(nullptr);
  EXPECT_EQ(pool.blocks.size(), 1u);
  EXPECT_TRUE(s->edges.empty());
  pool.release();
  pool.release();  // releasing an empty pool finds nothing
  EXPECT_TRUE(pool.blocks.empty());
}

TEST(StringTrie, NodesAndBlocks) {
  StringTrie trie;
  EXPECT_EQ(trie.root, nullptr);
  EXPECT_EQ(trie.fill, 64);
  StringTrie::Node* root = trie.root_node();
  EXPECT_EQ(trie.root_node(), root);
  EXPECT_EQ(trie.root, root);
  EXPECT_EQ(root->accept, 0);
  for (int c = 0; c < 256; ++c)
    ASSERT_EQ(root->child[c], nullptr) << c;

  // Byte values above 127 are links like any other.
  StringTrie::Node* a = trie.child_node(root, 'a');
  EXPECT_EQ(trie.child_node(root, 'a'), a);
  EXPECT_EQ(root->child['a'], a);
  StringTrie::Node* hi = trie.child_node(a, 0xE9);
  EXPECT_EQ(a->child[0xE9], hi);
  EXPECT_EQ(trie.blocks.size(), 1u);
  EXPECT_EQ(trie.fill, 3);

  // A chain of 64 nodes in all fills one block; the 65th opens a second.
  StringTrie::Node* n = hi;
  for (int k = 3; k < 64; ++k)
    n = trie.child_node(n, 'x');
  EXPECT_EQ(trie.blocks.size(), 1u);
  EXPECT_EQ(trie.fill, 64);
  StringTrie::Node* n65 = trie.child_node(n, 'y');
  EXPECT_EQ(trie.blocks.size(), 2u);
  EXPECT_EQ(trie.fill, 1);
  EXPECT_EQ(trie.blocks.back(), n65);
  EXPECT_EQ(n65->accept, 0);
  EXPECT_EQ(n65->child['y'], nullptr);

  trie.release();
  EXPECT_TRUE(trie.blocks.empty());
  EXPECT_EQ(trie.root, nullptr);
  EXPECT_EQ(trie.fill, 64);
}

TEST(StringTrie, FirstOfEqualStringsKeepsItsNumber) {
  // As the parser stores plain strings: the first alternative wins.
  StringTrie trie;
  const char* strings[] = {"ab", "abc", "ab"};
  for (int alt = 1; alt <= 3; ++alt) {
    StringTrie::Node* n = trie.root_node();
    for (const char* p = strings[alt - 1]; *p != '\0'; ++p)
      n = trie.child_node(n, static_cast<unsigned char>(*p));
    if (n->accept == 0)
      n->accept = alt;
  }
  StringTrie::Node* ab = trie.root->child['a']->child['b'];
  EXPECT_EQ(ab->accept, 1);
  EXPECT_EQ(ab->child['c']->accept, 2);
  EXPECT_EQ(trie.fill, 4);
}

}  // namespace
