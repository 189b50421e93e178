/*
 * Builds a Sentence with starting review values for each cue that has text, keeping cue order, and
 * uses the text hash as the last part of its id.
 */
#include "services/subtitles/subtitle_import.h"

#include "utils/date_utils.h"

namespace sonavi {

std::int32_t stableTextHash(const QString& text) {
  // Unsigned, so overflow wraps modulo 2^32 instead of being undefined. "ab" gives 31 * 97 + 98 =
  // 3105; a sum of 2^31 or more comes out negative and puts a minus sign in the id.
  std::uint32_t h = 0;
  for (const QChar c : text) h = 31u * h + c.unicode();
  return static_cast<std::int32_t>(h);
}

std::vector<std::shared_ptr<Sentence>> sentencesFromSubtitles(const QList<SubtitleEntry>& entries,
                                                             const QString& audioFileId) {
  std::vector<std::shared_ptr<Sentence>> sentences;
  for (qsizetype i = 0; i < entries.size(); ++i) {
    const SubtitleEntry& entry = entries.at(i);
    const QString english = entry.text.trimmed();
    if (english.isEmpty()) continue;
    auto sentence = std::make_shared<Sentence>();
    // Many cues can be built within one millisecond, so the index is what keeps the ids of one
    // call apart.
    sentence->id = QStringLiteral("s_%1_%2_%3")
                       .arg(AppDateUtils::now().millis())
                       .arg(i)
                       .arg(stableTextHash(entry.text));
    sentence->audioFileId = audioFileId;
    sentence->startTime = entry.startTime;
    sentence->endTime = entry.endTime;
    sentence->englishText = english;
    sentence->chineseText = entry.translation ? entry.translation->trimmed() : QString();
    sentence->inReviewPool = false;
    sentence->interval = 1;
    sentence->easeFactor = 2.5;
    sentence->nextReview.reset();
    sentence->isDeleted = false;
    sentence->groupId = QStringLiteral("default");
    sentence->updatedAt = AppDateUtils::stampNow();
    sentences.push_back(std::move(sentence));
  }
  return sentences;
}

}  // namespace sonavi
