// The pattern object: its constructors, its destructor and the loading of a
// stored predict-match table into the prefix and predict arrays. The stored
// table holds the arrays complemented, so loading complements them back.
#include <atomic>
#include <cstring>

#include "tarnik/pattern"

namespace tarnik {

Pattern::Pattern(const Opcode* table, const Pred* pred) : code(table) {
  initialize(nullptr, pred);
}

Pattern::Pattern(void (*function)(Matcher&), const Pred* pred) : fsm(function) {
  initialize(nullptr, pred);
}

Pattern::Pattern(const char* regex_text, const char* opts) : regex(regex_text) {
  initialize(opts, nullptr);
}

Pattern::Pattern(const std::string& regex_text, const char* opts) : regex(regex_text) {
  initialize(opts, nullptr);
}

uint64_t Pattern::next_serial() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The members free the rest: the vectors and text, then the state pool and
// the trie (releasing whatever a compilation left), then the options.
Pattern::~Pattern() { clear(); }

void Pattern::clear() {
  regex.clear();
  if (code_size > 0 && code != nullptr)
    delete[] code;
  code = nullptr;
  code_size = 0;
  fsm = nullptr;
}

// Layout: prefix length, (one-string flag << 4) | depth, the prefix bytes,
// the bitap table when the depth is 2 or more and there is no prefix, and
// the hashed table (bits from depth 4 up, pairs below) when the depth is not
// 0. The table's size follows from its header and is trusted.
void Pattern::load_predict_table(const Pred* pred) {
  prefix_len = pred[0];
  min_len = pred[1] & 0x0F;
  one_string = (pred[1] & 0x10) != 0;
  std::memcpy(prefix, pred + 2, prefix_len);
  if (min_len == 0)
    return;
  const Pred* p = pred + 2 + prefix_len;
  if (min_len >= 2 && prefix_len == 0) {
    for (int i = 0; i < 256; ++i)
      bitap[i] = static_cast<uint8_t>(~p[i]);
    p += 256;
  }
  uint8_t* hashed = min_len >= 4 ? hash_bits : hash_pairs;
  for (int i = 0; i < 4096; ++i)
    hashed[i] = static_cast<uint8_t>(~p[i]);
}

}  // namespace tarnik
