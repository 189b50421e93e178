#pragma once

#include <memory>
#include <nlohmann/json.hpp>

#include "api_fixture.h"
#include "models/record_adapters.h"
#include "support/fixed_clock.h"

namespace sonavi::test {

using Json = nlohmann::ordered_json;

inline DateTime at(int day, int hour = 0) { return DateTime::utc(2026, 3, day, hour); }
inline std::string api(const DateTime& t) { return AppDateUtils::toApiString(t).toStdString(); }

// Records with the fields the sync tests care about.
std::shared_ptr<Folder> makeFolder(const QString& id, const DateTime& updated, bool deleted = false);
std::shared_ptr<AudioFile> makeFile(const QString& id, const QString& folderId, const DateTime& updated,
                                    bool deleted = false);
std::shared_ptr<Sentence> makeSentence(const QString& id, const QString& fileId, const DateTime& updated,
                                       bool deleted = false);
std::shared_ptr<Word> makeWord(const QString& word, const DateTime& updated, bool deleted = false);
std::shared_ptr<Group> makeGroup(const QString& id, const DateTime& updated, bool deleted = false);
std::shared_ptr<SentenceWord> makeLink(const QString& sentenceId, const QString& word, const DateTime& added);
std::shared_ptr<ReviewHistory> makeLog(const QString& id, const QString& itemType, const QString& itemId,
                                       const DateTime& reviewed, const QString& groupId = QStringLiteral("default"));

// A logged-in store, a scripted server, a fixed clock.
class SyncTest : public ApiTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  void setWatermark(const QString& table, const QString& time);
  // As if every change made so far had reached the service.
  void acknowledgeAll();
  // The keys of one box with a change the service has not acknowledged.
  std::vector<QString> pendingKeys(const char* boxName);
  // The raw bytes of every box file of records, to tell that nothing was
  // written.
  QByteArray boxFiles() const;

  std::unique_ptr<FixedClock> _clock;
};

}  // namespace sonavi::test
