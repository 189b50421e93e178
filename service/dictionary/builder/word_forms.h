// English word forms for the dictionary's "exchange" column: irregular ones come from WordNet's
// exception lists, the rest from the usual spelling rules. The rules stay conservative: where a
// regular form would often be wrong (a noun ending in "s" or in a consonant and "o", a hyphenated
// noun, an adjective's comparison) no form is made, since a wrong form is worse than none.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sonavi::service {

struct VerbForms {
  std::string past;        // "d"
  std::string participle;  // "p"
  std::string third;       // "3"
  std::string presentParticiple;  // "i"
};

struct ComparisonForms {
  std::string comparative;  // "r"
  std::string superlative;  // "t"
};

// Regular forms of one lower-case word; nothing where the rules cannot be trusted.
std::optional<std::string> regularPlural(const std::string& noun);
std::string regularThirdPerson(const std::string& verb);
std::string regularPastTense(const std::string& verb);
std::string regularPresentParticiple(const std::string& verb);

// The forms of a verb from its entries in the exception list (every form listed for it, in the
// list's order), completed by the regular rules where the list has nothing. Past tense and
// participle are told apart by their spelling (a participle ends in "en", "ne", "wn", "rn" or
// "ain", or has "u" where the past has "a": swam/swum); a verb whose participle is its base form
// (come/came, run/ran) or whose past is its base form (cut: only "cutting" listed) is recognised.
// The lists also hold old and British forms of regular verbs (work/wrought, learn/learnt): with
// word counts, a regular past used more than twice as often as the listed ones replaces them.
using WordCount = std::function<std::int64_t(const std::string& word)>;
VerbForms verbForms(const std::string& verb, const std::vector<std::string>& listedForms,
                    const WordCount& countOf = {});

// Comparative and superlative from the adjective and adverb exception lists only.
ComparisonForms comparisonForms(const std::string& base, const std::vector<std::string>& listedForms);

// The exchange text: "s:…/d:…/p:…/3:…/i:…/r:…/t:…", codes with an empty form left out.
std::string exchangeText(const std::string& plural, const VerbForms& verb, const ComparisonForms& comparison);

}  // namespace sonavi::service
