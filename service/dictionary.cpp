/*
 * Loads a CSV file into memory once and answers word queries from it. The constructor parses the
 * text, checks the header and each row, and indexes the rows twice, by exact and by lower-cased
 * headword, with both maps holding positions in _entries. Lookup trusts those checks and turns a
 * row into JSON without repeating them.
 */
#include "dictionary.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace sonavi::service {

namespace {

// The order matters: the numeric checks and lookup address fields by position in this list.
const std::vector<std::string> columns = {"word", "phonetic", "definition", "translation", "pos",
                                          "collins", "oxford", "tag", "bnc", "frq",
                                          "exchange", "detail", "audio"};

std::string folded(std::string text) {
  // The parameter is unsigned char because tolower is undefined for the negative values that bytes
  // above 127 can take as char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

Json textOrNull(const std::string& value) { return value.empty() ? Json(nullptr) : Json(value); }

// The whole text must be one number in range: "12" gives 12, while "12a", " 12" and an empty
// string give nothing.
std::optional<int64_t> integerOf(const std::string& value) {
  int64_t out = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), out);
  if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return out;
}

}  // namespace

// One pass with a quoted state. For example a,"b,""c""" becomes the fields a and b,"c". The flag
// any marks that a line held something, so blank lines are skipped, yet a line of just "" still
// yields a row with one empty field.
std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  bool any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field.push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field.push_back(c);
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
      any = true;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (any || !field.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
      }
      row.clear();
      field.clear();
      any = false;
    } else {
      field.push_back(c);
      any = true;
    }
  }
  if (quoted) throw std::runtime_error("unterminated quoted field");
  // The last row may lack a line break.
  if (any || !field.empty()) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

Dictionary::Dictionary(const std::string& csvPath) {
  std::ifstream in(csvPath, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the dictionary " + csvPath);
  std::stringstream text;
  text << in.rdbuf();
  auto rows = parseCsv(text.str());
  // The comparison is exact, so a changed order, a missing column or a leading byte order mark is
  // refused.
  if (rows.empty() || rows.front() != columns)
    throw std::runtime_error("the dictionary's first row must name the columns " + csvPath);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    auto& row = rows[i];
    // The number reported counts parsed rows with the header as 1; blank lines and breaks inside
    // quotes can make it differ from the line in the file.
    if (row.size() != columns.size() || row[0].empty())
      throw std::runtime_error("dictionary row " + std::to_string(i + 1) + " does not fit the columns");
    // These are collins, oxford, bnc and frq. Lookup dereferences integerOf on them unchecked, so
    // a bad value has to stop the load here.
    for (int numeric : {5, 6, 8, 9})
      if (!row[numeric].empty() && !integerOf(row[numeric]))
        throw std::runtime_error("dictionary row " + std::to_string(i + 1) + ": " + columns[numeric] +
                                 " is not an integer");
    // emplace keeps the first entry for a key. If Polish comes before polish, each matches
    // exactly, while POLISH finds Polish.
    _exact.emplace(row[0], _entries.size());
    _folded.emplace(folded(row[0]), _entries.size());
    _entries.push_back(std::move(row));
  }
}

std::optional<Json> Dictionary::lookup(const std::string& word) const {
  std::size_t index = 0;
  std::string matchedBy;
  if (const auto it = _exact.find(word); it != _exact.end()) {
    index = it->second;
    matchedBy = "exact";
  } else if (const auto f = _folded.find(folded(word)); f != _folded.end()) {
    index = f->second;
    matchedBy = "caseInsensitive";
  } else {
    return std::nullopt;
  }
  const auto& row = _entries[index];
  auto integerOrNull = [](const std::string& v) { return v.empty() ? Json(nullptr) : Json(*integerOf(v)); };
  Json entry;
  entry["word"] = row[0];
  entry["phonetic"] = textOrNull(row[1]);
  entry["definition"] = textOrNull(row[2]);
  entry["translation"] = textOrNull(row[3]);
  entry["pos"] = textOrNull(row[4]);
  // An empty collins or oxford becomes 0, whereas an empty bnc or frq becomes null.
  entry["collins"] = row[5].empty() ? 0 : *integerOf(row[5]);
  entry["oxford"] = row[6].empty() ? 0 : *integerOf(row[6]);
  entry["tag"] = textOrNull(row[7]);
  entry["bnc"] = integerOrNull(row[8]);
  entry["frq"] = integerOrNull(row[9]);
  entry["exchange"] = textOrNull(row[10]);
  entry["detail"] = textOrNull(row[11]);
  entry["audio"] = textOrNull(row[12]);
  entry["matchedBy"] = matchedBy;
  return entry;
}

}  // namespace sonavi::service
