/*
 * Converts dictionary entries to and from JSON and unpacks two of their packed text fields for
 * display. Writing puts null in place of an empty optional, so the set of keys stays the same for
 * every entry. The display methods work from the stored text on each call and keep no result.
 */
#include "models/ecdict_entry.h"

#include <QStringList>

#include "utils/json_fields.h"

namespace sonavi {

namespace jf = json_fields;

EcdictEntry EcdictEntry::fromJson(const nlohmann::ordered_json& json) {
  jf::object(json, "EcdictEntry");
  EcdictEntry e;
  e.word = jf::text(json, "word");
  e.phonetic = jf::optText(json, "phonetic");
  e.definition = jf::optText(json, "definition");
  e.translation = jf::optText(json, "translation");
  e.pos = jf::optText(json, "pos");
  // No value becomes 0 here and is written back as 0, so for collins and oxford the difference is
  // lost, while bnc and frq keep it.
  e.collins = jf::optInteger(json, "collins").value_or(0);
  e.oxford = jf::optInteger(json, "oxford").value_or(0);
  e.tag = jf::optText(json, "tag");
  e.bnc = jf::optInteger(json, "bnc");
  e.frq = jf::optInteger(json, "frq");
  e.exchange = jf::optText(json, "exchange");
  e.detail = jf::optText(json, "detail");
  e.audio = jf::optText(json, "audio");
  e.matchedBy = jf::optText(json, "matchedBy");
  return e;
}

namespace {
nlohmann::ordered_json opt(const std::optional<QString>& v) {
  return v ? nlohmann::ordered_json(v->toStdString()) : nlohmann::ordered_json(nullptr);
}
nlohmann::ordered_json opt(const std::optional<std::int64_t>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}
}  // namespace

nlohmann::ordered_json EcdictEntry::toJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["word"] = word.toStdString();
  j["phonetic"] = opt(phonetic);
  j["definition"] = opt(definition);
  j["translation"] = opt(translation);
  j["pos"] = opt(pos);
  j["collins"] = collins;
  j["oxford"] = oxford;
  j["tag"] = opt(tag);
  j["bnc"] = opt(bnc);
  j["frq"] = opt(frq);
  j["exchange"] = opt(exchange);
  j["detail"] = opt(detail);
  j["audio"] = opt(audio);
  j["matchedBy"] = opt(matchedBy);
  return j;
}

std::optional<QString> EcdictEntry::displayTags() const {
  if (!tag) return std::nullopt;
  // Skipping empty parts absorbs repeated and outer spaces: "a  b " gives "a · b", and a tag of
  // spaces alone gives nothing.
  const QStringList parts = tag->split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (parts.isEmpty()) return std::nullopt;
  return parts.join(QStringLiteral(" · "));
}

// Splits at "/" and then at the first colon, and keeps the parts whose code has a label. For
// example "d:went/p:gone/0:go" gives went and gone under their labels, while code 0 has no label
// and is dropped.
std::vector<std::pair<QString, QString>> EcdictEntry::exchangeMap() const {
  static const std::pair<const char*, const char*> kLabels[] = {
      {"d", "过去式"}, {"p", "过去分词"}, {"3", "第三人称单数"}, {"i", "现在分词"}, {"s", "复数"}};
  std::vector<std::pair<QString, QString>> out;
  if (!exchange || exchange->isEmpty()) return out;
  for (const QString& part : exchange->split(QLatin1Char('/'))) {
    const qsizetype colon = part.indexOf(QLatin1Char(':'));
    if (colon < 0) continue;
    const QString code = part.left(colon);
    const QString form = part.mid(colon + 1);
    if (form.isEmpty()) continue;
    for (const auto& [c, label] : kLabels) {
      if (code != QLatin1String(c)) continue;
      const QString l = QString::fromUtf8(label);
      // A repeated code replaces the form but keeps the label's first place: "d:a/p:b/d:c" gives
      // c, then b.
      auto it = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == l; });
      if (it != out.end()) {
        it->second = form;
      } else {
        out.emplace_back(l, form);
      }
    }
  }
  return out;
}

}  // namespace sonavi
