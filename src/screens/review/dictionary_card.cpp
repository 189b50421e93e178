/*
 * Turns a dictionary entry into the key-value map the card binds to, and recovers such an entry
 * from the JSON stored as a word's meaning. A caller first runs the stored text through
 * entryFromMeaning() and, if that yields an entry, hands it to blocks(). Nothing is kept between
 * calls, and absent optional fields come out as empty text.
 */
#include "screens/review/dictionary_card.h"

#include <QStringList>
#include <QVariantList>
#include <algorithm>
#include <exception>

namespace sonavi {

QString DictionaryCardModel::withLineBreaks(const QString& text) {
  QString out = text;
  out.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  return out;
}

QVariantMap DictionaryCardModel::blocks(const EcdictEntry& entry) {
  const QString phonetic = entry.phonetic.value_or(QString());
  QVariantList forms;
  for (const auto& [label, form] : entry.exchangeMap()) forms.append(label + QStringLiteral(": ") + form);

  QStringList frequency;
  // A rank counts only from 1 up, so a stored 0 is left out like an absent one.
  if (entry.bnc && *entry.bnc >= 1) frequency << QStringLiteral("BNC #%1").arg(*entry.bnc);
  if (entry.frq && *entry.frq >= 1) frequency << QStringLiteral("FRQ #%1").arg(*entry.frq);

  return {
      {QStringLiteral("word"), entry.word},
      {QStringLiteral("phonetic"), phonetic.isEmpty() ? QString() : QStringLiteral("/") + phonetic + QStringLiteral("/")},
      {QStringLiteral("translation"), withLineBreaks(entry.translation.value_or(QString()))},
      {QStringLiteral("forms"), forms},
      {QStringLiteral("definition"), withLineBreaks(entry.definition.value_or(QString()))},
      {QStringLiteral("tags"), entry.displayTags().value_or(QString())},
      {QStringLiteral("collins"), static_cast<int>(std::clamp<std::int64_t>(entry.collins, 0, 5))},
      {QStringLiteral("oxford"), entry.oxford > 0},
      {QStringLiteral("frequency"), frequency.join(QStringLiteral("  |  "))},
  };
}

std::optional<EcdictEntry> DictionaryCardModel::entryFromMeaning(const std::optional<QString>& meaning) {
  if (!meaning || meaning->isEmpty()) return std::nullopt;
  try {
    const auto json = nlohmann::ordered_json::parse(meaning->toStdString());
    // Text such as 12 or [1] is valid JSON without being an entry; plain words make parse() throw
    // and end in the catch below.
    if (!json.is_object()) return std::nullopt;
    return EcdictEntry::fromJson(json);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace sonavi
