// Records in the wire form of each sync table, for the sync tests.
#pragma once

#include <string>

#include "service_process.h"

namespace sonavi::service::test {

// Counts seconds from 07:00:00 on one fixed day: at(100) gives "2024-05-06T07:01:40.000Z". The
// hour never moves, so keep second from 0 to 3599 and millis from 0 to 999. Within that range the
// text has a fixed width and sorts like the times.
inline std::string at(int second, int millis = 0) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "2024-05-06T07:%02d:%02d.%03dZ", second / 60, second % 60, millis);
  return buffer;
}

inline Json folder(const std::string& id, const std::string& name, const std::string& updatedAt,
                   bool deleted = false) {
  // The wire form test compares dumps of what these builders return with dumps of what comes back,
  // so a field added or retyped here must be one the service returns unchanged.
  return {{"id", id},       {"name", name},        {"sortOrder", 0}, {"createdAt", "2024-05-06T07:00:00.000Z"},
          {"updatedAt", updatedAt}, {"isDeleted", deleted}};
}

inline Json audioFile(const std::string& id, const std::string& folderId, const std::string& updatedAt) {
  // duration has to be a whole number: the shape test below pushes 1.5 and expects a refusal.
  return {{"id", id},
          {"folderId", folderId},
          {"fileName", id + ".mp3"},
          {"duration", 61},
          {"isProcessed", true},
          {"objectKey", nullptr},
          {"sortOrder", 2},
          {"createdAt", "2024-05-06T07:00:00.000Z"},
          {"updatedAt", updatedAt},
          {"isDeleted", false}};
}

inline Json sentence(const std::string& id, const std::string& audioFileId, const std::string& updatedAt) {
  // The times carry decimals on purpose. 2250.0 dumps with its ".0", so a service that answered
  // with 2250 would fail the wire form test.
  return {{"id", id},          {"audioFileId", audioFileId}, {"groupId", "default"},      {"startTime", 1500.5},
          {"endTime", 2250.0}, {"englishText", "Hello."},    {"chineseText", "你好。"},    {"inReviewPool", true},
          {"interval", 1},     {"easeFactor", 2.5},          {"nextReview", nullptr},     {"updatedAt", updatedAt},
          {"isDeleted", false}};
}

inline Json word(const std::string& text, const std::string& updatedAt, int interval = 1, double ease = 2.5,
                 const std::string& nextReview = "2024-05-10T00:00:00.000Z", const std::string& meaning = "m") {
  // nextReview is always a string here, because the service refuses null for a word, though it
  // takes null for a sentence.
  return {{"word", text},          {"groupId", "default"},   {"meaning", meaning},    {"interval", interval},
          {"easeFactor", ease},    {"nextReview", nextReview}, {"updatedAt", updatedAt}, {"isDeleted", false}};
}

inline Json group(const std::string& id, const std::string& updatedAt) {
  return {{"id", id},
          {"name", "Group " + id},
          {"isDefault", false},
          {"createdAt", "2024-05-06T07:00:00.000Z"},
          {"updatedAt", updatedAt},
          {"isDeleted", false}};
}

inline Json link(const std::string& sentenceId, const std::string& text, const std::string& addedAt) {
  // A link has no id, updatedAt or isDeleted; sentence and word together tell links apart.
  return {{"sentenceId", sentenceId}, {"word", text}, {"addedAt", addedAt}};
}

inline Json history(const std::string& id, const std::string& itemType, const std::string& itemId,
                    const std::string& reviewedAt, const std::string& groupId = "default") {
  // Log entries have no isDeleted, so read that field with value() and a default.
  return {{"id", id},           {"itemType", itemType},     {"itemId", itemId},          {"rating", "good"},
          {"reviewedAt", reviewedAt}, {"intervalBefore", 1}, {"intervalAfter", 3},       {"easeFactorBefore", 2.5},
          {"easeFactorAfter", 2.6}, {"groupId", groupId}};
}

// The record as a deletion pushed at that time.
inline Json deleted(Json record, const std::string& updatedAt) {
  // The record is taken by value, so the caller's copy stays live and can be pushed again.
  record["isDeleted"] = true;
  record["updatedAt"] = updatedAt;
  return record;
}

}  // namespace sonavi::service::test
