// The English-Chinese dictionary: a CSV file in the ECDICT columns (word, phonetic, definition,
// translation, pos, collins, oxford, tag, bnc, frq, exchange, detail, audio), loaded at start.
// A query matches the headword exactly, else ignoring letter case.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json_fields.h"

namespace sonavi::service {

class Dictionary {
 public:
  // Throws when the file cannot be read or a row does not fit the columns.
  explicit Dictionary(const std::string& csvPath);

  std::size_t size() const { return _entries.size(); }
  // The entry object with its fourteen keys, or nothing.
  std::optional<Json> lookup(const std::string& word) const;

 private:
  std::vector<std::vector<std::string>> _entries;
  std::map<std::string, std::size_t> _exact;
  std::map<std::string, std::size_t> _folded;
};

// RFC 4180 rows: comma-separated, fields in double quotes may hold commas, quotes ("") and line breaks.
std::vector<std::vector<std::string>> parseCsv(const std::string& text);

}  // namespace sonavi::service
