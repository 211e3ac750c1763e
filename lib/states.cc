// Block pools of the compiler: DFA states in blocks of 256 and string-trie
// nodes in blocks of 64. Records are handed out one after the other and all
// freed together when a compilation ends, so a compilation makes few large
// allocations however many states it builds.
#include <memory>

#include "tarnik/detail/compiler_types.h"

namespace tarnik {
namespace detail {

namespace {

// The next record of a pool of blocks of `size` records, `fill` of which are
// taken from the last block; a full (or absent) last block gets a successor.
template <class R>
R* take(std::list<R*>& blocks, uint16_t& fill, uint16_t size) {
  if (fill >= size) {
    // Hold the block until the list owns it, so a failing push_back frees it.
    std::unique_ptr<R[]> block(new R[size]);
    blocks.push_back(block.get());
    block.release();
    fill = 0;
  }
  return &blocks.back()[fill++];
}

// delete[] destroys the records of a block from the last to the first.
template <class R>
void free_blocks(std::list<R*>& blocks, uint16_t& fill, uint16_t size) {
  for (R* block : blocks)
    delete[] block;
  blocks.clear();
  fill = size;
}

}  // namespace

DfaState* StatePool::next_state() { return take(blocks, fill, BLOCK); }

void StatePool::release() { free_blocks(blocks, fill, BLOCK); }

StringTrie::Node* StringTrie::alloc_node() { return take(blocks, fill, BLOCK); }

void StringTrie::release() {
  free_blocks(blocks, fill, BLOCK);
  // The root lived in a freed block; a later use starts a new trie.
  root = nullptr;
}

}  // namespace detail
}  // namespace tarnik
