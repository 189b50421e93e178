// How far a recognised text is from the words that were spoken: the word error rate (word
// substitutions, deletions and insertions over the number of spoken words). Case and punctuation
// do not count; an apostrophe inside a word does ("don't"). Used by the recognition tests and the
// recognition bench.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace sonavi::service {

inline std::vector<std::string> comparableWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || (c == '\'' && !word.empty())) {
      word.push_back(static_cast<char>(std::tolower(u)));
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
  for (auto& w : words)
    while (!w.empty() && w.back() == '\'') w.pop_back();
  return words;
}

// Edits (word substitutions, deletions, insertions) that turn spoken into recognised.
inline std::size_t wordEdits(const std::vector<std::string>& spoken, const std::vector<std::string>& recognised) {
  std::vector<std::size_t> row(recognised.size() + 1);
  for (std::size_t j = 0; j <= recognised.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= spoken.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= recognised.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (spoken[i - 1] == recognised[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[recognised.size()];
}

inline double wordErrorRate(const std::string& spoken, const std::string& recognised) {
  const auto reference = comparableWords(spoken);
  if (reference.empty()) return comparableWords(recognised).empty() ? 0.0 : 1.0;
  return static_cast<double>(wordEdits(reference, comparableWords(recognised))) / static_cast<double>(reference.size());
}

}  // namespace sonavi::service
