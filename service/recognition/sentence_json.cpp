/*
 * Copies a timed sentence and its words into the JSON of the answer; Json keeps insertion order,
 * so the keys come out in the order set here.
 */
#include "recognition/sentence_json.h"

namespace sonavi::service {

Json sentenceJson(const TimedSentence& sentence) {
  Json item;
  item["text"] = sentence.text;
  item["startTime"] = sentence.startMs;
  item["endTime"] = sentence.endMs;
  Json words = Json::array();
  for (const TimedWord& word : sentence.words) {
    Json w;
    w["text"] = word.text;
    w["startTime"] = word.startMs;
    w["endTime"] = word.endMs;
    words.push_back(std::move(w));
  }
  item["words"] = std::move(words);
  return item;
}

}  // namespace sonavi::service
