#pragma once
// Shared by the fuzz targets: command-line words cut from the fuzzer's bytes,
// and a check that ends the run with a message when a property fails (the
// fuzzer then keeps the input that broke it).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Wide enough to hold any 64-bit value and a margin beyond, for references.
__extension__ typedef __int128 Wide;

// The words of an argument vector: the bytes split at each NUL. No bytes give
// no words at all (an empty vector, argc 0); "a\0\0b" gives "a", "", "b".
class Words {
 public:
  Words(const uint8_t* data, size_t size) {
    if (size > 0) {
      std::string word;
      for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
          words_.push_back(word);
          word.clear();
        } else {
          word += static_cast<char>(data[i]);
        }
      }
      words_.push_back(word);
    }
    for (std::string& w : words_) pointers_.push_back(w.data());
    pointers_.push_back(nullptr);
  }

  int argc() const { return static_cast<int>(words_.size()); }
  char** argv() { return pointers_.data(); }
  const std::vector<std::string>& words() const { return words_; }

  // Whether an option word (before any "--") starts with `prefix`.
  bool hasOptionStartingWith(std::string_view prefix) const {
    for (size_t i = 1; i < words_.size(); ++i) {
      if (words_[i] == "--") return false;
      if (std::string_view(words_[i]).starts_with(prefix)) return true;
    }
    return false;
  }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

[[noreturn]] inline void failed(const char* what, const std::string& detail) {
  std::fprintf(stderr, "property failed: %s: %s\n", what, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

inline void check(bool holds, const char* what, const std::string& detail = {}) {
  if (!holds) failed(what, detail);
}

}  // namespace fuzz
