// Memory of a long find: tarnik-stream REGEX MEGABYTES finds REGEX in a
// generated stream of that many megabytes of short lines of words, read
// through a std::istream, and prints "<count> <ms> <MB/s> <buffer bytes>
// <peak RSS KiB>". The buffer keeps only the current line, so both sizes
// stay flat however long the stream is.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>

#include "tarnik/matcher"

namespace {

// Lines of pseudo-random words, generated a block at a time.
class WordStream : public std::streambuf {
 public:
  explicit WordStream(size_t total) : left_(total) {}

 protected:
  int_type underflow() override {
    if (left_ == 0) return traits_type::eof();
    block_.clear();
    while (block_.size() < 65536) {
      static const char* const words[] = {"the", "Sherlock", "Holmes", "said", "Watson",
                                          "and", "of", "a", "Baker", "street", "to", "in"};
      seed_ = seed_ * 6364136223846793005ULL + 1442695040888963407ULL;
      block_ += words[(seed_ >> 33) % 12];
      block_ += ((seed_ >> 20) % 11 == 0) ? '\n' : ' ';
    }
    size_t n = block_.size() < left_ ? block_.size() : left_;
    left_ -= n;
    setg(&block_[0], &block_[0], &block_[0] + n);
    return traits_type::to_int_type(block_[0]);
  }

 private:
  size_t left_;
  std::string block_;
  unsigned long long seed_ = 1;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tarnik-stream REGEX MEGABYTES\n";
    return 2;
  }
  const size_t total = static_cast<size_t>(std::strtoull(argv[2], nullptr, 10)) << 20;
  tarnik::Pattern pattern(argv[1], nullptr);
  WordStream words(total);
  std::istream is(&words);
  auto start = std::chrono::steady_clock::now();
  tarnik::Matcher m(&pattern, tarnik::Input(is));
  long count = 0;
  size_t most = 0;
  while (m.find() != 0) {
    ++count;
    if (m.capacity > most) most = m.capacity;
  }
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%ld %.0f %.0f %zu %ld\n", count, ms, total / 1e3 / ms, most, usage.ru_maxrss);
  return 0;
}
