// Opcode-table and predict-table sources: writes the encoded table as a C++
// array definition, one word per line with a comment that decodes it, and,
// under option p, the predict-match table after it, both inside the
// namespaces of option z. Also the output selection that every export uses.
// A program that compiles such a source in hands the arrays to the
// table-adopting constructor, so the text must reproduce every word and byte.
#include <atomic>
#include <cerrno>
#include <cstring>

#include "export_output.h"
#include "tarnik/pattern"

namespace tarnik {

namespace {

std::atomic<unsigned long> failed_outputs{0};

bool ends_with(const std::string& name, const char* suffix) {
  size_t n = std::strlen(suffix);
  return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
}

bool begins_with(const std::string& name, const char* prefix) {
  return name.compare(0, std::strlen(prefix), prefix) == 0;
}

// The components of a namespace path cut at every "::"; they may be empty.
std::vector<std::string> namespace_components(const std::string& path) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = path.find("::", from)) != std::string::npos; from = at + 2)
    parts.push_back(path.substr(from, at - from));
  parts.push_back(path.substr(from));
  return parts;
}

// One predict byte in the three-column form, with a new line before every
// entry whose index is a multiple of 16.
void write_pred_byte(FILE* out, size_t index, uint8_t value) {
  std::fprintf(out, "%s%3hhu,", index % 16 == 0 ? "\n  " : "", value);
}

}  // namespace

int open_file(FILE** out, const char* name, const char* mode) {
  *out = std::fopen(name, mode);
  return *out != nullptr ? 0 : errno;
}

bool is_graphviz_output(const std::string& name) {
  return name.size() > 3 && ends_with(name, ".gv");
}

bool is_source_output(const std::string& name) {
  return (name.size() > 2 && ends_with(name, ".h")) ||
         (name.size() > 4 && ends_with(name, ".hpp")) ||
         (name.size() > 3 && ends_with(name, ".cc"));
}

FILE* open_output(const std::string& name) {
  if (begins_with(name, "stdout."))
    return stdout;
  FILE* out = nullptr;
  int err = name[0] == '+' ? open_file(&out, name.c_str() + 1, "a")
                           : open_file(&out, name.c_str(), "w");
  if (err != 0 || out == nullptr) {
    ++failed_outputs;
    return nullptr;
  }
  return out;
}

void close_output(FILE* out) {
  bool ok = std::ferror(out) == 0;
  if (out == stdout)
    ok = std::fflush(out) == 0 && ok;
  else
    ok = std::fclose(out) == 0 && ok;
  if (!ok)
    ++failed_outputs;
}

unsigned long Pattern::output_failures() { return failed_outputs.load(); }

const char* Pattern::export_name() const {
  return options.n.empty() ? "FSM" : options.n.c_str();
}

void Pattern::write_opcode_table() {
  if (code_size == 0 || options.o)
    return;
  write_each_output(options.f, is_source_output, [this](FILE* out) { write_opcode_source(out); });
}

void Pattern::write_opcode_source(FILE* out) const {
  std::fputs(
      "#ifndef TARNIK_CODE_DECL\n#include <tarnik/pattern>\n"
      "#define TARNIK_CODE_DECL const tarnik::Pattern::Opcode\n#endif\n\n",
      out);
  emit_namespace_begin(out);
  std::fprintf(out, "extern TARNIK_CODE_DECL tarnik_code_%s[%u] =\n{\n", export_name(), code_size);
  for (uint32_t i = 0; i < code_size; ++i) {
    Opcode w = code[i];
    std::fprintf(out, "  0x%08X, // %u: ", w, i);
    // A byte edge is told by the matcher's own test, hi >= lo, so that an
    // edge on the bytes from 0xFB up is not taken for an action word; HALT
    // is the one byte edge with a name of its own.
    bool byte_edge = ((w >> 16) & 0xFF) >= (w >> 24);
    if (is_halt_word(w)) {
      std::fputs("HALT\n", out);
      continue;
    }
    if (!byte_edge) {
      if (is_redo_word(w)) {
        std::fputs("REDO\n", out);
        continue;
      }
      if (is_take_word(w)) {
        std::fprintf(out, "TAKE %u\n", far_index(w));
        continue;
      }
      if (is_tail_word(w)) {
        std::fprintf(out, "TAIL %u\n", far_index(w));
        continue;
      }
      if (is_head_word(w)) {
        std::fprintf(out, "HEAD %u\n", far_index(w));
        continue;
      }
    }
    uint16_t target = word_index(w);
    if (target == 0xFFFF) {
      std::fputs("HALT ON ", out);
    } else if (target == 0xFFFE && i + 1 < code_size) {
      ++i;
      std::fprintf(out, "GOTO\n  0x%08X, // %u:  FAR %u ON ", code[i], i, far_index(code[i]));
    } else {
      std::fprintf(out, "GOTO %u ON ", target);
    }
    if (!byte_edge) {
      std::fputs(meta_name(word_meta(w)), out);
    } else {
      int lo = static_cast<int>(w >> 24);
      int hi = static_cast<int>((w >> 16) & 0xFF);
      write_char_literal(out, lo, true);
      if (hi != lo) {
        std::fputc('-', out);
        write_char_literal(out, hi, true);
      }
    }
    std::fputc('\n', out);
  }
  std::fputs("};\n\n", out);
  if (options.p)
    write_predict_table(out);
  emit_namespace_end(out);
}

void Pattern::emit_namespace_begin(FILE* out) const {
  if (options.z.empty())
    return;
  std::vector<std::string> parts = namespace_components(options.z);
  for (size_t i = 0; i < parts.size(); ++i)
    std::fprintf(out, i + 1 < parts.size() ? "namespace %s {\n" : "namespace %s {\n\n",
                 parts[i].c_str());
}

void Pattern::emit_namespace_end(FILE* out) const {
  if (options.z.empty())
    return;
  // The closing lines follow the opening order, outermost name first.
  for (const std::string& part : namespace_components(options.z))
    std::fprintf(out, "} // namespace %s\n\n", part.c_str());
}

void Pattern::write_predict_table(FILE* out) const {
  bool with_bitap = min_len >= 2 && prefix_len == 0;
  size_t size = 2 + prefix_len + (with_bitap ? 256 : 0) + (min_len >= 1 ? 4096 : 0);
  std::fprintf(out, "extern const tarnik::Pattern::Pred tarnik_pred_%s[%zu] = {", export_name(),
               size);
  std::fprintf(out, "\n  %3hhu,%3hhu,", static_cast<uint8_t>(prefix_len),
               static_cast<uint8_t>(min_len | (one_string ? 0x10 : 0)));
  for (size_t i = 0; i < prefix_len; ++i)
    write_pred_byte(out, i + 2, prefix[i]);
  if (with_bitap)
    for (size_t i = 0; i < 256; ++i)
      write_pred_byte(out, i, static_cast<uint8_t>(~bitap[i]));
  if (min_len >= 1) {
    const uint8_t* hashed = min_len >= 4 ? hash_bits : hash_pairs;
    for (size_t i = 0; i < 4096; ++i)
      write_pred_byte(out, i, static_cast<uint8_t>(~hashed[i]));
  }
  std::fputs("\n};\n\n", out);
}

void Pattern::write_char_literal(FILE* out, int c, bool hex) {
  if (c >= 7 && c <= 13)
    std::fprintf(out, "'\\%c'", "abtnvfr"[c - 7]);
  else if (c == '\\')
    std::fputs("'\\\\'", out);
  else if (c == '\'')
    std::fputs("'\\''", out);
  else if (c >= 0x20 && c <= 0x7E)
    std::fprintf(out, "'%c'", c);
  else
    std::fprintf(out, hex ? "%02x" : "%u", static_cast<unsigned>(c));
}

}  // namespace tarnik
