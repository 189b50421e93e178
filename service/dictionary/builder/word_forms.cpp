#include "word_forms.h"

#include <algorithm>
#include <array>

namespace sonavi::service {

namespace {

bool isVowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool allLowerLetters(const std::string& word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// One syllable ending in a single vowel and a single consonant other than w, x, y: stop, plan, quit.
// Such a verb doubles its last consonant before -ed and -ing.
bool doublesLastConsonant(const std::string& verb) {
  if (!allLowerLetters(verb) || verb.size() < 3) return false;
  const char last = verb.back();
  if (isVowel(last) || last == 'w' || last == 'x' || last == 'y') return false;
  const char vowel = verb[verb.size() - 2];
  if (!isVowel(vowel)) return false;
  const char before = verb[verb.size() - 3];
  const bool quVowel = before == 'u' && verb.size() >= 4 && verb[verb.size() - 4] == 'q';
  if (isVowel(before) && !quVowel) return false;
  int groups = 0;
  bool inGroup = false;
  for (std::size_t i = 0; i < verb.size(); ++i) {
    const bool v = (isVowel(verb[i]) && !(verb[i] == 'u' && i > 0 && verb[i - 1] == 'q')) || (verb[i] == 'y' && i > 0);
    if (v && !inGroup) ++groups;
    inGroup = v;
  }
  return groups == 1;
}

bool consonantY(const std::string& word) {
  return word.size() >= 2 && word.back() == 'y' && !isVowel(word[word.size() - 2]);
}

bool sibilantEnd(const std::string& word) {
  return endsWith(word, "s") || endsWith(word, "x") || endsWith(word, "z") || endsWith(word, "ch") ||
         endsWith(word, "sh");
}

// Verbs whose past and participle are the base form and whose -ing form is not doubled (so the
// exception list has nothing for them).
bool unchangedInPast(const std::string& verb) {
  static const std::array<const char*, 19> verbs = {
      "read", "reread", "misread", "proofread", "lip-read", "spread", "burst", "cost", "hurt", "thrust",
      "cast", "broadcast", "forecast", "miscast", "recast", "telecast", "typecast", "beat", "shed"};
  return std::find(verbs.begin(), verbs.end(), verb) != verbs.end();
}

bool looksLikeParticiple(const std::string& form) {
  for (const char* end : {"en", "ne", "wn", "rn", "ain"})
    if (endsWith(form, end)) return true;
  return false;
}

// "swam"/"swum", "began"/"begun": same length, differing where the first has "a" and the second "u".
bool aToU(const std::string& past, const std::string& participle) {
  if (past.size() != participle.size()) return false;
  int differences = 0;
  for (std::size_t i = 0; i < past.size(); ++i) {
    if (past[i] == participle[i]) continue;
    if (past[i] != 'a' || participle[i] != 'u') return false;
    ++differences;
  }
  return differences == 1;
}

// "run"/"ran", "come"/"came": the past has "a" where the base has "u" or "o"; the participle is the base.
bool pastFromBaseVowel(const std::string& base, const std::string& past) {
  if (base.size() != past.size()) return false;
  int differences = 0;
  for (std::size_t i = 0; i < base.size(); ++i) {
    if (base[i] == past[i]) continue;
    if (past[i] != 'a' || (base[i] != 'u' && base[i] != 'o')) return false;
    ++differences;
  }
  return differences == 1;
}

}  // namespace

std::optional<std::string> regularPlural(const std::string& noun) {
  if (!allLowerLetters(noun)) return std::nullopt;
  if (endsWith(noun, "woman")) return noun.substr(0, noun.size() - 5) + "women";
  if (noun == "man") return "men";
  if (endsWith(noun, "ss") || endsWith(noun, "us") || endsWith(noun, "x") || endsWith(noun, "z") ||
      endsWith(noun, "ch") || endsWith(noun, "sh"))
    return noun + "es";
  // Other nouns in -s are mostly plurals or uncountable already (news, physics, species).
  if (endsWith(noun, "s")) return std::nullopt;
  // potatoes but photos: not decidable by spelling.
  if (noun.size() >= 2 && noun.back() == 'o' && !isVowel(noun[noun.size() - 2])) return std::nullopt;
  if (consonantY(noun)) return noun.substr(0, noun.size() - 1) + "ies";
  return noun + "s";
}

std::string regularThirdPerson(const std::string& verb) {
  if (sibilantEnd(verb)) return verb + "es";
  if (consonantY(verb)) return verb.substr(0, verb.size() - 1) + "ies";
  if (verb.size() >= 2 && verb.back() == 'o' && !isVowel(verb[verb.size() - 2])) return verb + "es";
  return verb + "s";
}

std::string regularPastTense(const std::string& verb) {
  if (endsWith(verb, "e")) return verb + "d";
  if (consonantY(verb)) return verb.substr(0, verb.size() - 1) + "ied";
  if (doublesLastConsonant(verb)) return verb + verb.back() + "ed";
  return verb + "ed";
}

std::string regularPresentParticiple(const std::string& verb) {
  if (endsWith(verb, "ie")) return verb.substr(0, verb.size() - 2) + "ying";
  if (endsWith(verb, "ee") || endsWith(verb, "oe") || endsWith(verb, "ye") || verb == "be") return verb + "ing";
  if (endsWith(verb, "e") && verb.size() > 2) return verb.substr(0, verb.size() - 1) + "ing";
  if (doublesLastConsonant(verb)) return verb + verb.back() + "ing";
  return verb + "ing";
}

VerbForms verbForms(const std::string& verb, const std::vector<std::string>& listedForms, const WordCount& countOf) {
  VerbForms forms;
  // The two verbs whose present forms are irregular.
  if (verb == "be") return {"was", "been", "is", "being"};
  std::vector<std::string> pastLike;
  for (const auto& form : listedForms) {
    if (form == verb) continue;
    if (endsWith(form, "ing")) {
      if (forms.presentParticiple.empty()) forms.presentParticiple = form;
    } else if (verb == "have" && form == "has") {
      forms.third = form;
    } else if (std::find(pastLike.begin(), pastLike.end(), form) == pastLike.end()) {
      pastLike.push_back(form);
    }
  }
  if (pastLike.size() == 1) {
    const std::string& only = pastLike.front();
    if (pastFromBaseVowel(verb, only)) {
      forms.past = only;
      forms.participle = verb;
    } else if ((endsWith(only, "en") || endsWith(only, "wn")) && !looksLikeParticiple(verb)) {
      // beat/beaten, prove/proven: the past is not told by the list; leave it out.
      forms.participle = only;
      if (unchangedInPast(verb)) forms.past = verb;
    } else {
      forms.past = only;
      forms.participle = only;
    }
  } else if (pastLike.size() > 1) {
    for (const auto& form : pastLike) {
      bool participle = looksLikeParticiple(form);
      for (const auto& other : pastLike)
        if (aToU(other, form)) participle = true;
      if (participle) {
        if (forms.participle.empty()) forms.participle = form;
      } else if (forms.past.empty()) {
        forms.past = form;
      }
    }
    if (forms.past.empty() && forms.participle.empty()) forms.past = forms.participle = pastLike.front();
  } else {
    // Nothing listed but perhaps a doubled -ing (cutting, putting): the past is the base form.
    const bool doubledIng = !forms.presentParticiple.empty() && verb.size() >= 2 &&
                            forms.presentParticiple == verb + verb.back() + "ing";
    if (doubledIng || unchangedInPast(verb)) {
      forms.past = forms.participle = verb;
    } else {
      forms.past = forms.participle = regularPastTense(verb);
    }
  }
  // An old or British form the list gives for a regular verb yields to the regular one in use.
  if (!pastLike.empty() && countOf) {
    const std::string regular = regularPastTense(verb);
    const std::int64_t listed = std::max(forms.past.empty() ? 0 : countOf(forms.past),
                                         forms.participle.empty() ? 0 : countOf(forms.participle));
    if (const std::int64_t used = countOf(regular); used > 0 && used > 2 * listed) {
      forms.past = forms.participle = regular;
    }
  }
  if (forms.third.empty()) forms.third = regularThirdPerson(verb);
  if (forms.presentParticiple.empty()) forms.presentParticiple = regularPresentParticiple(verb);
  return forms;
}

ComparisonForms comparisonForms(const std::string& base, const std::vector<std::string>& listedForms) {
  ComparisonForms forms;
  for (const auto& form : listedForms) {
    if (form == base) continue;
    const bool superlative = endsWith(form, "est") || form == "best" || form == "worst" || form == "least" ||
                             form == "most" || form == "furthest" || form == "farthest";
    std::string& slot = superlative ? forms.superlative : forms.comparative;
    if (slot.empty()) slot = form;
  }
  return forms;
}

std::string exchangeText(const std::string& plural, const VerbForms& verb, const ComparisonForms& comparison) {
  std::string out;
  auto add = [&out](const char* code, const std::string& form) {
    if (form.empty()) return;
    if (!out.empty()) out += '/';
    out += code;
    out += ':';
    out += form;
  };
  add("s", plural);
  add("d", verb.past);
  add("p", verb.participle);
  add("3", verb.third);
  add("i", verb.presentParticiple);
  add("r", comparison.comparative);
  add("t", comparison.superlative);
  return out;
}

}  // namespace sonavi::service
