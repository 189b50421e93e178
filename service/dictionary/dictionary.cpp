/*
 * Parses CSV rows and answers word queries from a dictionary file held whole in memory. The
 * constructor loads the text, walks it once with readCsvRow, checks the rows and records each
 * one's byte offset, along with map entries that lead from a spelling, a folded spelling or an
 * inflected form to a row index. A lookup goes from word to index to offset, then parses that
 * single row again with the same reader. The offsets therefore hold only while _text stays as
 * loaded, and lookup relies on the checks made during loading.
 */
#include "dictionary/dictionary.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string_view>
#include <stdexcept>

namespace sonavi::service {

namespace {

// The constructor compares the first row with this whole list, and fields are then picked by
// number (row[10] is exchange), so a change of order here needs the same change at those indices.
const std::vector<std::string> columns = {"word", "phonetic", "definition", "translation", "pos",
                                          "collins", "oxford", "tag", "bnc", "frq",
                                          "exchange", "detail", "audio"};

std::string folded(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

Json textOrNull(const std::string& value) { return value.empty() ? Json(nullptr) : Json(value); }

// Takes the whole text or nothing: "12" gives 12, while "12a", "+5" and the empty string give
// nothing, so callers test for empty first.
std::optional<int64_t> integerOf(const std::string& value) {
  int64_t out = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), out);
  if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return out;
}

}  // namespace

bool readCsvRow(const std::string& text, std::size_t& pos, std::vector<std::string>& fields) {
  std::size_t count = 0;
  // Hands out the next field, cleared but with its storage kept. emplace_back may move the
  // strings, so a pointer from an earlier call must not be used after this one.
  auto field = [&]() -> std::string& {
    if (count == fields.size()) fields.emplace_back();
    std::string& f = fields[count++];
    f.clear();
    return f;
  };
  while (pos < text.size()) {
    // One row; a line with nothing on it is no row.
    count = 0;
    // Tells a blank line from a row with one empty field: a line holding just "" sets this and
    // counts as a row.
    bool any = false;
    std::string* current = &field();
    bool quoted = false;
    for (; pos < text.size(); ++pos) {
      const char c = text[pos];
      if (quoted) {
        if (c == '"' && pos + 1 < text.size() && text[pos + 1] == '"') {
          current->push_back('"');
          ++pos;
        } else if (c == '"') {
          quoted = false;
        } else {
          current->push_back(c);
        }
        continue;
      }
      if (c == '"') {
        quoted = true;
        any = true;
      } else if (c == ',') {
        current = &field();
        any = true;
      } else if (c == '\n' || c == '\r') {
        if (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
        ++pos;
        break;
      } else {
        // Plain runs are copied at once.
        const auto end = text.find_first_of(",\"\r\n", pos);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        current->append(text, pos, stop - pos);
        // The loop's ++pos then lands on the delimiter itself. c was no delimiter, so stop is at
        // least pos + 1 and the position cannot go backwards.
        pos = stop - 1;
        any = true;
      }
    }
    if (quoted) throw std::runtime_error("unterminated quoted field");
    if (any) {
      // Drops fields left over from a longer earlier row, since the constructor compares the size
      // with the column count.
      fields.resize(count);
      return true;
    }
  }
  return false;
}

std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::size_t pos = 0;
  while (readCsvRow(text, pos, row)) rows.push_back(row);
  return rows;
}

Dictionary::Dictionary(const std::string& csvPath) {
  std::ifstream in(csvPath, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the dictionary " + csvPath);
  in.seekg(0, std::ios::end);
  // tellg gives -1 on failure; the floor of 0 keeps that from turning into a huge size.
  _text.resize(static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg())));
  in.seekg(0);
  in.read(_text.data(), static_cast<std::streamsize>(_text.size()));
  if (!in) throw std::runtime_error("cannot read the dictionary " + csvPath);
  std::size_t pos = 0;
  std::vector<std::string> row;
  if (!readCsvRow(_text, pos, row) || row != columns)
    throw std::runtime_error("the dictionary's first row must name the columns " + csvPath);
  std::vector<std::pair<std::string, uint32_t>> forms;
  // Counts rows with the header as 1, so blank lines and quoted line breaks make it differ from an
  // editor's line number.
  for (std::size_t line = 2;; ++line) {
    const std::size_t start = pos;
    if (!readCsvRow(_text, pos, row)) break;
    if (row.size() != columns.size() || row[0].empty())
      throw std::runtime_error("dictionary row " + std::to_string(line) + " does not fit the columns");
    // lookup dereferences integerOf on these four columns without a test, so a bad value has to
    // stop the load here.
    for (int numeric : {5, 6, 8, 9})
      if (!row[numeric].empty() && !integerOf(row[numeric]))
        throw std::runtime_error("dictionary row " + std::to_string(line) + ": " + columns[numeric] +
                                 " is not an integer");
    const auto index = static_cast<uint32_t>(_rowStarts.size());
    _rowStarts.push_back(start);
    _exact.emplace(row[0], index);
    std::string key = folded(row[0]);
    const bool lowerCase = key == row[0];
    // With "Bush" in row 0 and "bush" in row 1, the key "bush" first leads to 0 and is then moved
    // to 1; in the other order it stays with "bush". lowerCase is worked out beforehand because
    // key is moved from here.
    if (auto [it, added] = _folded.emplace(std::move(key), index); !added && lowerCase) it->second = index;
    // Forms: "s:apples/d:…"; the lemma ("0") and other codes lead nowhere.
    const std::string& exchange = row[10];
    // For "s:apples/d:x" the first part has from 0, colon 1 and to 8, so the form is the 6
    // characters from position 2. An empty form ("s:") or a code longer than one character is
    // passed over, and emplace leaves a form with the first row that listed it.
    for (std::size_t from = 0; from < exchange.size();) {
      std::size_t to = exchange.find('/', from);
      if (to == std::string::npos) to = exchange.size();
      const std::size_t colon = exchange.find(':', from);
      if (colon != std::string::npos && colon + 1 < to && colon == from + 1 &&
          std::string_view("sdp3irt").find(exchange[from]) != std::string_view::npos)
        _forms.emplace(folded(exchange.substr(colon + 1, to - colon - 1)), index);
      from = to + 1;
    }
  }
}

std::optional<std::pair<uint32_t, const char*>> Dictionary::_find(const std::string& word, bool forms) const {
  if (const auto it = _exact.find(word); it != _exact.end()) return std::make_pair(it->second, "exact");
  const std::string key = folded(word);
  if (const auto f = _folded.find(key); f != _folded.end()) return std::make_pair(f->second, "caseInsensitive");
  if (forms)
    if (const auto f = _forms.find(key); f != _forms.end()) return std::make_pair(f->second, "form");
  return std::nullopt;
}

bool Dictionary::hasHeadword(const std::string& word) const { return _find(word, false).has_value(); }

std::optional<Json> Dictionary::lookup(const std::string& word) const {
  const auto found = _find(word, true);
  if (!found) return std::nullopt;
  std::size_t pos = _rowStarts[found->first];
  std::vector<std::string> row;
  readCsvRow(_text, pos, row);
  // An empty bnc or frq is given as null, while an empty collins or oxford becomes 0 below.
  auto integerOrNull = [](const std::string& v) { return v.empty() ? Json(nullptr) : Json(*integerOf(v)); };
  Json entry;
  entry["word"] = row[0];
  entry["phonetic"] = textOrNull(row[1]);
  entry["definition"] = textOrNull(row[2]);
  entry["translation"] = textOrNull(row[3]);
  entry["pos"] = textOrNull(row[4]);
  entry["collins"] = row[5].empty() ? 0 : *integerOf(row[5]);
  entry["oxford"] = row[6].empty() ? 0 : *integerOf(row[6]);
  entry["tag"] = textOrNull(row[7]);
  entry["bnc"] = integerOrNull(row[8]);
  entry["frq"] = integerOrNull(row[9]);
  entry["exchange"] = textOrNull(row[10]);
  entry["detail"] = textOrNull(row[11]);
  entry["audio"] = textOrNull(row[12]);
  entry["matchedBy"] = found->second;
  return entry;
}

}  // namespace sonavi::service
