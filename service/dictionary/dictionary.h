// The English-Chinese dictionary: a CSV file in the ECDICT columns (word, phonetic, definition,
// translation, pos, collins, oxford, tag, bnc, frq, exchange, detail, audio), loaded at start.
// A query matches the headword exactly, else ignoring letter case, else a word form listed in a
// headword's exchange column (went: go), also ignoring case. Where two headwords share a spelling
// ignoring case, the one in lower case answers; where two list the same form, the earlier row.
// Loading checks every row but keeps only the file's text and where each row starts; a lookup
// reads its row again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "http/json_fields.h"

namespace sonavi::service {

class Dictionary {
 public:
  // Throws when the file cannot be read or a row does not fit the columns.
  explicit Dictionary(const std::string& csvPath);

  std::size_t size() const { return _rowStarts.size(); }
  // The entry object with its fourteen keys, "matchedBy" being "exact", "caseInsensitive" or
  // "form"; or nothing.
  std::optional<Json> lookup(const std::string& word) const;
  // Whether the word is a headword, exactly or ignoring case (a form is not).
  bool hasHeadword(const std::string& word) const;

 private:
  std::optional<std::pair<uint32_t, const char*>> _find(const std::string& word, bool forms) const;

  std::string _text;
  std::vector<std::size_t> _rowStarts;
  std::unordered_map<std::string, uint32_t> _exact;
  std::unordered_map<std::string, uint32_t> _folded;
  std::unordered_map<std::string, uint32_t> _forms;
};

// Reads the row starting at pos into fields (reusing their storage) and moves pos past it;
// false at the end of the text. Throws on an unterminated quoted field.
bool readCsvRow(const std::string& text, std::size_t& pos, std::vector<std::string>& fields);

// RFC 4180 rows: comma-separated, fields in double quotes may hold commas, quotes ("") and line breaks.
std::vector<std::vector<std::string>> parseCsv(const std::string& text);

}  // namespace sonavi::service
