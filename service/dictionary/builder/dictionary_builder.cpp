/*
 * Joins WordNet's glosses with CC-CEDICT's Chinese words into sorted dictionary rows. The read
 * methods fill shared maps: headwords with their glosses, irregular forms, word counts, and two
 * indexes that lead from an English gloss, or a word inside one, to Chinese entries. rows then
 * walks the headwords, ranks Chinese candidates through chineseMeanings and _cost, builds
 * inflections through _exchange, and adds words found only in CC-CEDICT, so the sources must be
 * read before it is called. addPhonetics puts IPA into the finished rows and writeDictionaryCsv
 * stores them.
 */
#include "dictionary_builder.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "common/process_runner.h"
#include "word_forms.h"

namespace sonavi::service {

namespace {

// Both arrays share their index with glosses and _exceptions, so the order must stay noun, verb,
// adjective, adverb.
const char* const posFiles[4] = {"noun", "verb", "adj", "adv"};
const char* const posNames[4] = {"n", "v", "adj", "adv"};

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through untouched.
std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> splitWords(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string word;
  while (in >> word) out.push_back(word);
  return out;
}

std::string trim(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  const auto end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

std::string underscoresToSpaces(std::string text) {
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}

// The definition part of a WordNet gloss: the text before its first quoted example.
std::string definitionOf(const std::string& gloss) {
  // Without a quote, find returns npos and substr keeps the whole gloss.
  std::string text = gloss.substr(0, gloss.find('"'));
  text = trim(text);
  while (!text.empty() && (text.back() == ';' || text.back() == ' ')) text.pop_back();
  // A gloss that opens with a quote leaves nothing before it; the whole gloss then stands in, so a
  // sense is not left blank.
  return text.empty() ? trim(gloss) : text;
}

// Decodes UTF-8 by the lead byte, which gives the length, and takes six bits from each byte after
// it: E7 8C AB becomes 0x7000 + 0x300 + 0x2B = 0x732B (猫). The input is not validated.
std::vector<char32_t> codePoints(const std::string& text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    char32_t cp = length == 1 ? c : length == 2 ? (c & 0x1f) : length == 3 ? (c & 0x0f) : (c & 0x07);
    // The bound on i + k keeps a sequence cut off at the end of the text from reading past it.
    for (int k = 1; k < length && i + k < text.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
    out.push_back(cp);
    i += length;
  }
  return out;
}

// Encodes a slice of code points back to UTF-8. The caller must keep from + length within cps.
std::string utf8(const std::vector<char32_t>& cps, std::size_t from, std::size_t length) {
  std::string out;
  for (std::size_t i = from; i < from + length; ++i) {
    const char32_t c = cps[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xc0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xe0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return out;
}

// Covers the CJK Unified Ideographs block and Extension A; Latin letters, digits and punctuation
// fall outside.
bool isHan(char32_t c) { return (c >= 0x4e00 && c <= 0x9fff) || (c >= 0x3400 && c <= 0x4dbf); }

// Senses that point elsewhere instead of translating.
bool isReference(const std::string& piece) {
  const std::string text = lower(piece);
  for (const char* start : {"surname ", "variant of", "old variant", "see ", "used in ", "cl:", "abbr. for",
                            "also written", "also pr.", "pr. ", "erhua variant", "japanese variant", "(archaic) variant",
                            "used as ", "equivalent to ", "same as "})
    if (text.rfind(start, 0) == 0) return true;
  return text.find("variant of ") != std::string::npos;
}

// Looks for the words anywhere in the note, ignoring case, so "(Internet slang)" counts as well as
// "(slang)".
bool isMarker(const std::string& parenthetical) {
  const std::string text = lower(parenthetical);
  for (const char* word : {"slang", "dialect", "old", "archaic", "literary", "vulgar", "internet", "cantonese", "tw",
                           "taiwan", "obsolete", "classical", "derog", "euphemism", "loanword", "onom", "coll",
                           "buddhism", "hk", "lit.", "fig.", "formal", "idiom", "honorific", "humble"})
    if (text.find(word) != std::string::npos) return true;
  return false;
}

// A note that narrows the sense: "(of a clock) to run", "(bound form) to go".
bool isRestriction(const std::string& parenthetical) {
  const std::string text = lower(trim(parenthetical));
  return text.rfind("of ", 0) == 0 || text.find("bound form") != std::string::npos ||
         text.find("in compounds") != std::string::npos || text.rfind("in ", 0) == 0;
}

struct Piece {
  std::string text;
  // The hints record which leading word was cut off: "to " for a verb, an article for a noun. At
  // most one of them is set.
  bool verbHint = false;
  bool nounHint = false;
  // Neither flag drops a piece; _cost adds 60 for marked and 40 for restricted.
  bool marked = false;
  bool restricted = false;
};

// One ";"-separated part of a CC-CEDICT sense, without its parenthetical notes and leading "to"/"a".
Piece normalisedPiece(const std::string& raw) {
  // Example: "to run (of a clock)." loses its note and becomes "to run ."; the trailing dot and
  // space go, then "to ". The result is "run" with verbHint and restricted set.
  Piece piece;
  std::string text;
  int depth = 0;
  std::string note;
  for (char c : raw) {
    if (c == '(' || c == '[') {
      ++depth;
      continue;
    }
    if ((c == ')' || c == ']') && depth > 0) {
      // A note is judged once its outermost bracket closes, so nested brackets add to the same
      // note. Round and square brackets share one depth.
      if (--depth == 0) {
        if (isMarker(note)) piece.marked = true;
        if (isRestriction(note)) piece.restricted = true;
        note.clear();
      }
      continue;
    }
    (depth > 0 ? note : text).push_back(c);
  }
  // Cutting a note out of the middle leaves two spaces in a row, which would stop the piece from
  // matching a headword.
  std::string collapsed;
  for (char c : trim(text)) {
    if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ') continue;
    collapsed.push_back(c);
  }
  while (!collapsed.empty() && (collapsed.back() == '.' || collapsed.back() == '!' || collapsed.back() == '?' ||
                                collapsed.back() == ',' || collapsed.back() == ' '))
    collapsed.pop_back();
  for (const char* start : {"to ", "a ", "an ", "the "}) {
    if (collapsed.rfind(start, 0) == 0) {
      collapsed = collapsed.substr(std::string(start).size());
      (std::string(start) == "to " ? piece.verbHint : piece.nounHint) = true;
      // One leading word is cut at most; whatever follows it stays in the text.
      break;
    }
  }
  piece.text = trim(collapsed);
  return piece;
}

std::string csvField(const std::string& value) {
  // Fields without a comma, quote or line break are written bare. Others are wrapped in quotes
  // with inner quotes doubled, the form parseCsv describes.
  if (value.find_first_of(",\"\n\r") == std::string::npos) return value;
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

bool lowerSingleWord(const std::string& word) {
  if (word.empty() || word[0] < 'a' || word[0] > 'z') return false;
  return std::all_of(word.begin(), word.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-' || c == '\''; });
}

bool allLower(const std::string& word) { return lower(word) == word; }

}  // namespace

// Works through one part of speech at a time: the data file gives the synsets, the index file
// links each lemma to them by offset, and the exception file gives irregular forms. The data file
// must come first because the index holds nothing but offsets.
void DictionaryBuilder::readWordNet(const std::string& dir) {
  for (int pos = 0; pos < 4; ++pos) {
    // Synsets by offset: their words as spelled and their glosses.
    std::unordered_map<std::string, std::pair<std::vector<std::string>, std::string>> synsets;
    std::istringstream data(readFile(dir + "/data." + posFiles[pos]));
    for (std::string line; std::getline(data, line);) {
      // The files open with licence text whose lines begin with a space.
      if (line.empty() || line[0] == ' ') continue;
      const auto bar = line.find(" | ");
      const std::string gloss = bar == std::string::npos ? "" : line.substr(bar + 3);
      const auto fields = splitWords(line.substr(0, bar));
      if (fields.size() < 4) continue;
      // The word count is hexadecimal: "0a" means ten words. From field 4 on, words alternate with
      // a lexical id, hence the step of two.
      const int count = std::stoi(fields[3], nullptr, 16);
      std::vector<std::string> words;
      for (int i = 0; i < count && 4 + 2 * i < static_cast<int>(fields.size()); ++i) {
        std::string word = fields[4 + 2 * i];
        if (const auto paren = word.find('('); paren != std::string::npos) word.erase(paren);  // (a), (p), (ip)
        words.push_back(underscoresToSpaces(word));
      }
      synsets.emplace(fields[0], std::make_pair(std::move(words), definitionOf(gloss)));
    }
    std::istringstream index(readFile(dir + "/index." + posFiles[pos]));
    for (std::string line; std::getline(index, line);) {
      if (line.empty() || line[0] == ' ') continue;
      const auto fields = splitWords(line);
      if (fields.size() < 6) continue;
      const std::string lemma = underscoresToSpaces(fields[0]);
      const std::size_t pointers = std::stoul(fields[3]);
      // The pointer symbols vary in number, so later fields shift. With 3 pointers, senseAt is 7,
      // the tagged count is field 8 and the synset offsets start at field 9.
      const std::size_t senseAt = 4 + pointers;
      if (fields.size() < senseAt + 2) continue;
      const int tagged = std::stoi(fields[senseAt + 1]);
      for (std::size_t i = senseAt + 2; i < fields.size(); ++i) {
        const auto synset = synsets.find(fields[i]);
        if (synset == synsets.end()) continue;
        // Index lemmas are lower case, while synsets keep the real spelling. Taking the spelling
        // from each synset splits one lemma into separate headwords, such as "china" and "China".
        std::string spelling = lemma;
        for (const auto& word : synset->second.first)
          if (lower(word) == lemma) {
            spelling = word;
            break;
          }
        // The entry is created together with its first gloss, so no headword is without one; rows
        // relies on this when it divides by the number of senses.
        auto& headword = _headwords[spelling];
        headword.glosses[pos].push_back(synset->second.second);
        // The tagged count belongs to the whole lemma, so each spelling of it gets the flag, and
        // one part of speech is enough to set it.
        headword.tagged = headword.tagged || tagged > 0;
      }
    }
    std::istringstream exceptions(readFile(dir + "/" + posFiles[pos] + ".exc"));
    for (std::string line; std::getline(exceptions, line);) {
      // A line holds the irregular form first and its base forms after it. The map is turned
      // round: "went go" files "went" under "go".
      const auto fields = splitWords(line);
      for (std::size_t i = 1; i < fields.size(); ++i)
        _exceptions[pos][underscoresToSpaces(fields[i])].push_back(underscoresToSpaces(fields[0]));
    }
  }
}

void DictionaryBuilder::readWordCounts(const std::string& path) {
  const auto list = nlohmann::json::parse(readFile(path));
  if (!list.is_array()) throw std::runtime_error("no list of word counts in " + path);
  for (const auto& item : list) {
    // Items without a text word and a whole-number count are skipped; they do not fail the build.
    if (!item.is_object() || !item.contains("word") || !item["word"].is_string() || !item.contains("count") ||
        !item["count"].is_number_integer())
      continue;
    std::string word = item["word"].get<std::string>();
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
    // Adds up instead of assigning, because spellings that differ in case end up under the same
    // key.
    _counts[word] += item["count"].get<std::int64_t>();
  }
}

void DictionaryBuilder::readCedict(const std::string& path) {
  std::string text = readFile(path);
  // The file is a script around one object, so only the text from the first brace to the last one
  // is parsed.
  const auto start = text.find('{');
  if (start == std::string::npos) throw std::runtime_error("no CC-CEDICT object in " + path);
  const auto end = text.rfind('}');
  const auto json = nlohmann::json::parse(text.begin() + static_cast<std::ptrdiff_t>(start),
                                          text.begin() + static_cast<std::ptrdiff_t>(end) + 1);
  const auto& all = json.at("all");
  std::unordered_map<char32_t, int> characterUse;
  std::vector<std::vector<char32_t>> characters;
  for (const auto& item : all) {
    // Element 1 is the simplified spelling and element 3 the senses, either one string or a list.
    if (!item.is_array() || item.size() < 4 || !item[1].is_string()) continue;
    const std::string simplified = item[1].get<std::string>();
    const auto cps = codePoints(simplified);
    // Keeps headwords of one to six Han characters; names with letters or digits and long sayings
    // drop out.
    if (cps.empty() || cps.size() > 6 || !std::all_of(cps.begin(), cps.end(), isHan)) continue;
    std::vector<std::string> senses;
    if (item[3].is_string()) {
      senses.push_back(item[3].get<std::string>());
    } else if (item[3].is_array()) {
      for (const auto& sense : item[3])
        if (sense.is_string()) senses.push_back(sense.get<std::string>());
    }
    if (senses.empty()) continue;
    // Candidates refer to an entry by its place in _cedict. characters grows in step with it, so
    // both can be read with the same index below.
    const auto entry = static_cast<uint32_t>(_cedict.size());
    // The two zeros are heldBy and rarestCharacter, which can be filled in only after every entry
    // has been read.
    _cedict.push_back({simplified, static_cast<int>(senses.size()), 0, 0});
    characters.push_back(cps);
    // The set counts a character once per entry, even when the word repeats it.
    for (char32_t c : std::set<char32_t>(cps.begin(), cps.end())) ++characterUse[c];
    for (std::size_t s = 0; s < senses.size(); ++s) {
      std::istringstream parts(senses[s]);
      std::size_t p = 0;
      // p also advances past skipped pieces, so pieceIndex is the position in the sense as it was
      // written.
      for (std::string raw; std::getline(parts, raw, ';'); ++p) {
        if (isReference(trim(raw))) continue;
        const Piece piece = normalisedPiece(raw);
        if (piece.text.empty()) continue;
        Candidate candidate{entry, static_cast<uint16_t>(s), static_cast<uint16_t>(p), piece.verbHint,
                            piece.nounHint, piece.marked, piece.restricted, piece.text};
        const auto words = splitWords(piece.text);
        // Words of a short gloss are also indexed one by one: "big cat" can be found under "big"
        // and "cat". Longer glosses say too little about a single word.
        if (words.size() >= 2 && words.size() <= 3) {
          for (const auto& word : std::set<std::string>(words.begin(), words.end())) {
            Candidate inside = candidate;
            // chineseMeanings compares the piece text for exact matches only, so the copies here
            // go without it.
            inside.piece.clear();
            _contained[lower(word)].push_back(std::move(inside));
          }
        }
        // Moved last, because the loop above still copies from candidate.
        _exact[lower(piece.text)].push_back(std::move(candidate));
      }
    }
  }
  // How many other headwords hold a headword (猫 in 熊猫, 猫头鹰): the more, the more common it is.
  std::unordered_map<std::string, int> held;
  for (const auto& cps : characters) {
    // A set again, so that a headword counts once for each part it holds, however often the part
    // occurs in it.
    std::set<std::string> inside;
    for (std::size_t from = 0; from < cps.size(); ++from)
      for (std::size_t length = 1; length <= 4 && from + length <= cps.size(); ++length)
        inside.insert(utf8(cps, from, length));
    for (const auto& part : inside) ++held[part];
  }
  for (std::size_t i = 0; i < _cedict.size(); ++i) {
    // Starts above any real count. Each entry has at least one character, so the value is always
    // replaced.
    int rarest = 1 << 30;
    for (char32_t c : characters[i]) rarest = std::min(rarest, characterUse[c]);
    _cedict[i].rarestCharacter = rarest;
    const auto it = held.find(_cedict[i].simplified);
    // Takes off one because a headword also counts as a part of itself. Words of more than four
    // characters were not cut out as parts, so they may be absent and get 0.
    _cedict[i].heldBy = it == held.end() ? 0 : it->second - 1;
  }
}

const DictionaryBuilder::Headword* DictionaryBuilder::_headword(const std::string& spelling) const {
  const auto it = _headwords.find(spelling);
  return it == _headwords.end() ? nullptr : &it->second;
}

// Lower is better. The match decides first (the gloss is the word, the word in another case, the
// word inside a short gloss); then notes of register or narrow use, how common the Chinese word is
// (how many other headwords hold it, how rare its rarest character), how early the matching sense
// and piece come, and lightly the number of senses and the length.
int DictionaryBuilder::_cost(const Candidate& candidate, int tier) const {
  const auto& entry = _cedict[candidate.entry];
  const int length = static_cast<int>(codePoints(entry.simplified).size());
  // A single character is often a bound form; a two-character word is the usual translation.
  const int lengthPenalty = length == 2 ? 0 : length == 1 ? 3 : length == 3 ? 1 : length - 2;
  // Steps instead of the raw count, so a very common word gains nothing more beyond 50 holders.
  const int held = entry.heldBy >= 50 ? 0 : entry.heldBy >= 20 ? 8 : entry.heldBy >= 5 ? 16 : entry.heldBy >= 1 ? 26 : 36;
  const int rarity = entry.rarestCharacter >= 50 ? 0 : entry.rarestCharacter >= 10 ? 15 : 40;
  // Everything after the tier adds up to at most 252, so it cannot outweigh a better tier, and a
  // cost of 2000 or more means a contained match. Example: tier 0, a two-character word held by 20
  // others, rarest character in 50 entries, first sense and piece, 3 senses: 8 + 2 = 10.
  return tier * 1000 + (candidate.marked ? 60 : 0) + (candidate.restricted ? 40 : 0) + held + rarity +
         std::min<int>(candidate.senseIndex, 5) * 8 + std::min<int>(candidate.pieceIndex, 3) * 4 +
         std::min(entry.senses - 1, 8) + lengthPenalty * 4;
}

std::vector<DictionaryBuilder::Meaning> DictionaryBuilder::chineseMeanings(const std::string& word) const {
  // Null for a word that only CC-CEDICT has; its meanings then get "v" or no part of speech.
  const Headword* headword = _headword(word);
  struct Ranked {
    int cost;
    std::string pos;
    const std::string* chinese;
  };
  std::vector<Ranked> ranked;
  // The part of speech a meaning is given: a verb for "to …", else the headword's main other part.
  int mainOther = -1;
  std::size_t mainCount = 0;
  if (headword)
    for (int pos : {noun, adjective, adverb})
      if (headword->glosses[pos].size() > mainCount) {
        mainCount = headword->glosses[pos].size();
        mainOther = pos;
      }
  // A hint counts only when WordNet has that part of speech for the headword. Otherwise the main
  // non-verb part is used, and "v" when the verb is all there is.
  auto posOf = [&](const Candidate& c) -> std::string {
    if (!headword) return c.verbHint ? "v" : "";
    const bool hasVerb = !headword->glosses[verb].empty();
    if (c.verbHint && hasVerb) return "v";
    if (c.nounHint && !headword->glosses[noun].empty()) return "n";
    if (mainOther >= 0) return posNames[mainOther];
    return hasVerb ? "v" : "";
  };
  const std::string key = lower(word);
  if (const auto exact = _exact.find(key); exact != _exact.end()) {
    for (const auto& c : exact->second) {
      // Drops "to ..." glosses for a plain word that has no verb sense in WordNet, since they
      // would be listed under a wrong part of speech.
      if (c.verbHint && headword && headword->glosses[verb].empty() && lowerSingleWord(word)) continue;
      // Tier 0 needs the same letter case. Looking up "china", the piece "China" gets tier 1 and
      // ranks behind every exact spelling.
      ranked.push_back({_cost(c, c.piece == word ? 0 : 1), posOf(c), &_cedict[c.entry].simplified});
    }
  }
  // Contained matches are a last resort, used when no whole gloss fits. Their keys are single
  // words, so a phrase could not be found there.
  if (ranked.empty() && word.find(' ') == std::string::npos) {
    if (const auto inside = _contained.find(key); inside != _contained.end())
      for (const auto& c : inside->second) ranked.push_back({_cost(c, 2), posOf(c), &_cedict[c.entry].simplified});
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    // Equal costs are ordered by the Chinese text, so the result does not hang on the order of the
    // entries.
    return a.cost != b.cost ? a.cost < b.cost : *a.chinese < *b.chinese;
  });
  const bool onlyContained = !ranked.empty() && ranked.front().cost >= 2000;
  // Contained matches are weaker evidence, so fewer of them are kept.
  const std::size_t most = onlyContained ? 3 : 6;
  std::vector<Meaning> out;
  std::map<std::string, int> perPos;
  std::set<std::pair<std::string, std::string>> seen;
  for (const auto& r : ranked) {
    if (out.size() >= most) break;
    // At most four meanings per part of speech, which leaves room for the others. The same Chinese
    // word may appear again under another part, but not twice under one.
    if (perPos[r.pos] >= 4 || !seen.insert({r.pos, *r.chinese}).second) continue;
    ++perPos[r.pos];
    out.push_back({r.pos, *r.chinese});
  }
  return out;
}

std::string DictionaryBuilder::_translation(const std::string& word, const Headword* headword) const {
  const auto meanings = chineseMeanings(word);
  if (meanings.empty()) return "";
  // Lines in the order of the definitions' parts of speech; meanings without one come last.
  std::vector<std::string> order;
  if (headword) {
    std::vector<int> parts = {noun, verb, adjective, adverb};
    // The stable sort keeps noun, verb, adjective, adverb for equal counts. rows sorts its
    // definitions the same way, and the two must stay alike for the columns to line up.
    std::stable_sort(parts.begin(), parts.end(),
                     [&](int a, int b) { return headword->glosses[a].size() > headword->glosses[b].size(); });
    for (int p : parts) order.push_back(posNames[p]);
  }
  order.push_back("");
  std::string out;
  for (const auto& pos : order) {
    std::string line;
    for (const auto& m : meanings) {
      if (m.pos != pos) continue;
      // The label opens a line and later meanings join it with a full-width semicolon: "n. 猫；小猫".
      line += line.empty() ? (pos.empty() ? "" : pos + ". ") : "；";
      line += m.chinese;
    }
    if (line.empty()) continue;
    // Writes a backslash and the letter n, not a line break, so the field stays on one line.
    if (!out.empty()) out += "\\n";
    out += line;
  }
  return out;
}

std::string DictionaryBuilder::_exchange(const std::string& word, const Headword& headword) const {
  // Any ASCII capital, as in a proper name, means no inflected forms at all.
  if (!allLower(word)) return "";
  WordCount countOf;
  if (!_counts.empty()) {
    countOf = [this](const std::string& form) -> std::int64_t {
      const auto it = _counts.find(form);
      return it == _counts.end() ? 0 : it->second;
    };
  }
  auto listed = [this](int pos, const std::string& base) -> std::vector<std::string> {
    const auto it = _exceptions[pos].find(base);
    return it == _exceptions[pos].end() ? std::vector<std::string>{} : it->second;
  };
  const auto space = word.rfind(' ');
  std::string plural;
  if (!headword.glosses[noun].empty()) {
    // A listed irregular plural wins over every rule below; of several, the first is taken.
    if (const auto forms = listed(noun, word); !forms.empty()) {
      plural = forms.front();
    } else if (space == std::string::npos) {
      const bool man = word.size() > 3 && word.compare(word.size() - 3, 3, "man") == 0 &&
                       word.compare(word.size() - 5 < word.size() ? word.size() - 5 : 0, 5, "woman") != 0;
      if (man) {
        // fireman/firemen, but human/humans: only a compound of a headword and "man" takes "men".
        const std::string before = word.substr(0, word.size() - 3);
        if (before.size() >= 3 && _headword(before)) plural = before + "men";
      } else if (word.find('-') == std::string::npos) {
        plural = regularPlural(word).value_or("");
      }
    } else {
      // A noun of several words bends its last one: "hot dog" keeps "hot " and takes the plural of
      // "dog", irregular if listed.
      const std::string last = word.substr(space + 1);
      const auto lastForms = listed(noun, last);
      const std::string lastPlural = !lastForms.empty() ? lastForms.front() : regularPlural(last).value_or("");
      if (!lastPlural.empty()) plural = word.substr(0, space + 1) + lastPlural;
    }
  }
  VerbForms verbs;
  if (!headword.glosses[verb].empty()) {
    const auto first = word.find(' ');
    // A single word, or a phrase that has irregular forms of its own, is bent as a whole.
    if (first == std::string::npos || !listed(verb, word).empty()) {
      verbs = verbForms(word, listed(verb, word), countOf);
    } else {
      // A phrasal verb bends its first word: give up, gave up, given up.
      const std::string head = word.substr(0, first);
      // rest keeps its leading space, so "gave" + " up" gives "gave up".
      const std::string rest = word.substr(first);
      // The first word must be a verb headword itself; otherwise the phrase gets no verb forms.
      if (const Headword* h = _headword(head); h && !h->glosses[verb].empty()) {
        verbs = verbForms(head, listed(verb, head), countOf);
        for (std::string* form : {&verbs.past, &verbs.participle, &verbs.third, &verbs.presentParticiple})
          if (!form->empty()) *form += rest;
      }
    }
  }
  // Irregular comparisons are listed under either part of speech, so both lists are offered, those
  // of the adjective first.
  auto compared = listed(adjective, word);
  const auto adverbs = listed(adverb, word);
  compared.insert(compared.end(), adverbs.begin(), adverbs.end());
  ComparisonForms comparison;
  if (!headword.glosses[adjective].empty() || !headword.glosses[adverb].empty())
    comparison = comparisonForms(word, compared);
  return exchangeText(plural, verbs, comparison);
}

std::vector<DictionaryRow> DictionaryBuilder::rows(DictionaryBuildCounts* counts) const {
  DictionaryBuildCounts tally;
  std::vector<DictionaryRow> out;
  std::set<std::string> forms;  // every form of a kept headword, lower case
  for (const auto& [word, headword] : _headwords) {
    DictionaryRow row;
    row.word = word;
    row.translation = _translation(word, &headword);
    const bool multi = word.find(' ') != std::string::npos;
    // A phrase stays if it has a verb sense, a tagged sense or a Chinese meaning. Leaving it out
    // here also keeps its inflected forms out of the set below.
    if (multi && headword.glosses[verb].empty() && !headword.tagged && row.translation.empty()) {
      ++tally.multiWordsLeftOut;
      continue;
    }
    ++(multi ? tally.multiWords : tally.singleWords);
    std::vector<int> parts = {noun, verb, adjective, adverb};
    std::stable_sort(parts.begin(), parts.end(),
                     [&](int a, int b) { return headword.glosses[a].size() > headword.glosses[b].size(); });
    int total = 0;
    for (int p : parts) total += static_cast<int>(headword.glosses[p].size());
    row.senses = total;
    std::string definition;
    std::vector<std::pair<int, int>> shares;  // part, whole percent
    for (int p : parts) {
      const auto& glosses = headword.glosses[p];
      if (glosses.empty()) continue;
      // Shows up to three glosses per part, while the shares below are worked out from all of
      // them.
      for (std::size_t g = 0; g < glosses.size() && g < 3; ++g) {
        if (!definition.empty()) definition += "\\n";
        definition += std::string(posNames[p]) + ". " + glosses[g];
      }
      shares.emplace_back(p, static_cast<int>(std::lround(100.0 * static_cast<double>(glosses.size()) / total)));
    }
    // Whole percents that add up to 100: the largest part takes what rounding leaves.
    std::string posText;
    int others = 0;
    for (std::size_t k = 1; k < shares.size(); ++k) others += shares[k].second;
    // Example: one gloss each for noun, verb and adjective rounds to 33 three times. The others
    // make 66, the first becomes 34, and the text reads "n:34/v:33/adj:33".
    if (!shares.empty()) shares.front().second = 100 - others;
    for (const auto& [p, share] : shares) {
      // A part can round down to nothing, such as 1 sense in 250, and is then left out.
      if (share == 0) continue;
      if (!posText.empty()) posText += "/";
      posText += std::string(posNames[p]) + ":" + std::to_string(share);
    }
    row.definition = definition;
    row.pos = posText;
    row.exchange = _exchange(word, headword);
    if (!row.translation.empty()) ++tally.withTranslation;
    // The exchange text is made of parts split by "/", each with its form after a colon; the forms
    // are collected to keep them from becoming headwords below.
    std::istringstream parts2(row.exchange);
    for (std::string part; std::getline(parts2, part, '/');)
      if (const auto colon = part.find(':'); colon != std::string::npos) forms.insert(lower(part.substr(colon + 1)));
    out.push_back(std::move(row));
  }
  // Irregular forms are added for every base, even one that is not a kept headword or has capitals
  // and so got no exchange text.
  for (int pos = 0; pos < 4; ++pos)
    for (const auto& [base, listed] : _exceptions[pos])
      for (const auto& form : listed) forms.insert(lower(form));
  // Words only CC-CEDICT glosses, unless they are a form of a headword (children, went).
  for (const auto& [key, candidates] : _exact) {
    if (!lowerSingleWord(key) || _headwords.count(key) || forms.count(key)) continue;
    // Of the single letters, only "a" counts as a word.
    if (key.size() < 2 && key != "a") continue;
    // _exact is keyed in lower case, so this asks for a gloss really written that way; a name such
    // as "Paris" does not produce "paris".
    const bool exactCase = std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& c) { return c.piece == key; });
    if (!exactCase) continue;
    DictionaryRow row;
    row.word = key;
    row.translation = _translation(key, nullptr);
    if (row.translation.empty()) continue;
    ++tally.cedictOnly;
    ++tally.withTranslation;
    out.push_back(std::move(row));
  }
  std::stable_sort(out.begin(), out.end(), [](const DictionaryRow& a, const DictionaryRow& b) {
    // Words with the most senses come first, and equal ones in byte order, which makes the order
    // of the file repeatable.
    return a.senses != b.senses ? a.senses > b.senses : a.word < b.word;
  });
  if (counts) *counts = tally;
  return out;
}

void addPhonetics(std::vector<DictionaryRow>& rows, const std::string& espeak, int jobs) {
  // Holds indexes into rows, so results can be written back in place. Words with digits, dots or
  // accented letters are not spoken and keep the phonetic they came with.
  std::vector<std::size_t> speakable;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& w = rows[i].word;
    const bool plain = !w.empty() && std::isalpha(static_cast<unsigned char>(w[0])) &&
                       std::all_of(w.begin(), w.end(), [](char c) {
                         return std::isalpha(static_cast<unsigned char>(c)) || c == ' ' || c == '-' || c == '\'';
                       });
    if (plain) speakable.push_back(i);
  }
  const std::size_t batch = 2000;
  // Rounds up so that the last, partly filled batch counts: 4500 words give 6499 / 2000 = 3
  // batches.
  const std::size_t batches = (speakable.size() + batch - 1) / batch;
  const auto dir = std::filesystem::temp_directory_path() /
                   ("sonavi-phonetics-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::atomic_size_t next = 0;
  auto work = [&] {
    // Each increment hands out a different batch, so no two threads touch the same row and the
    // writes to rows need no lock.
    for (std::size_t b = next++; b < batches; b = next++) {
      const std::size_t from = b * batch;
      const std::size_t to = std::min(speakable.size(), from + batch);
      const auto file = dir / ("words-" + std::to_string(b) + ".txt");
      {
        // The inner block closes the file, so all words are on disk before espeak-ng opens it.
        std::ofstream words(file);
        // Each word a sentence of its own, so espeak-ng answers one line per word.
        for (std::size_t k = from; k < to; ++k) words << rows[speakable[k]].word << ".\n";
      }
      const auto result = runProcess({espeak, "-q", "--ipa", "-v", "en", "-f", file.string()});
      std::filesystem::remove(file);
      // A batch that fails costs its words their IPA but does not stop the build.
      if (!result.started || result.exitCode != 0) continue;
      std::vector<std::string> lines;
      std::istringstream out(result.out);
      for (std::string line; std::getline(out, line);) lines.push_back(trim(line));
      // Lines are matched to words by position alone. With a different number of lines, every word
      // after the slip would get its neighbour's IPA, so the whole batch is dropped.
      if (lines.size() != to - from) continue;
      for (std::size_t k = from; k < to; ++k) rows[speakable[k]].phonetic = lines[k - from];
    }
  };
  std::vector<std::thread> threads;
  // Starts at least one thread, even when jobs is 0 or negative.
  for (int t = 0; t < std::max(1, jobs); ++t) threads.emplace_back(work);
  // The threads use local variables and rows by reference, so they must end before the folder is
  // removed and the function returns.
  for (auto& t : threads) t.join();
  std::filesystem::remove_all(dir);
}

void writeDictionaryCsv(const std::vector<DictionaryRow>& rows, const std::string& path) {
  // The rows go to a file beside the target, which is renamed at the end, so a failed write does
  // not leave half a dictionary under the real name.
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + partial);
    out << "word,phonetic,definition,translation,pos,collins,oxford,tag,bnc,frq,exchange,detail,audio\n";
    // The fixed commas stand for columns left empty: six between pos and exchange cover collins,
    // oxford, tag, bnc and frq, and two at the end cover detail and audio.
    for (const auto& row : rows)
      out << csvField(row.word) << ',' << csvField(row.phonetic) << ',' << csvField(row.definition) << ','
          << csvField(row.translation) << ',' << csvField(row.pos) << ",,,,,," << csvField(row.exchange) << ",,\n";
    // Buffered data may fail only when it is written out, so the flush comes before the check.
    out.flush();
    if (!out) throw std::runtime_error("cannot write " + partial);
  }
  // Done after the block has closed the stream. Both names are in the same folder, so the rename
  // replaces the old file in one step.
  std::filesystem::rename(partial, path);
}

}  // namespace sonavi::service
