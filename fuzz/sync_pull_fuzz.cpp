// Feeds arbitrary JSON to the receiving side of sync as one pulled page of
// one table (the first byte picks the table, the rest is the page's text).
// A page may be taken or refused with JsonTypeError; a refused page must
// leave every record as it was, in memory and on disk. Anything else is a
// finding.
#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "models/app_settings.h"
#include "services/cloud/cloud_paths.h"
#include "services/storage/hive_lifecycle_service.h"
#include "services/storage/storage_service.h"
#include "services/sync/sync_merge.h"
#include "services/sync/sync_tables.h"
#include "services/sync/sync_wire.h"
#include "store/box.h"
#include "utils/json_fields.h"

namespace {

using namespace sonavi;
using Json = sync_wire::Json;

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

struct Store {
  QTemporaryDir dir;
  std::unique_ptr<HiveLifecycleService> hive;
  int runs = 0;

  void open() {
    if (hive) hive->closeAll();
    QDir(dir.path()).removeRecursively();
    QDir().mkpath(dir.path());
    hive = std::make_unique<HiveLifecycleService>();
    hive->initHive(dir.path());
    StorageService::instance().init(hive->store());
    CloudPaths::setDocumentsDirectory(dir.path());
    seed();
  }

  // A few records in every table for pulled pages to meet.
  void seed() {
    auto& s = StorageService::instance();
    const DateTime t = DateTime::utc(2026, 3, 5);
    auto folder = std::make_shared<Folder>();
    folder->id = "f1";
    folder->name = "f";
    folder->updatedAt = t;
    s.addFolder(folder);
    auto file = std::make_shared<AudioFile>();
    file->id = "a1";
    file->folderId = "f1";
    file->updatedAt = t;
    s.addAudioFile(file);
    auto sentence = std::make_shared<Sentence>();
    sentence->id = "s1";
    sentence->audioFileId = "a1";
    sentence->updatedAt = t;
    s.addSentences({sentence});
    auto word = std::make_shared<Word>();
    word->word = "run";
    word->groupId = "g1";
    word->updatedAt = t;
    s.addWord(word);
    auto group = std::make_shared<Group>();
    group->id = "g1";
    group->updatedAt = t;
    s.addGroup(group);
    auto link = std::make_shared<SentenceWord>();
    link->sentenceId = "s1";
    link->word = "run";
    s.addSentenceWord(link);
    auto log = std::make_shared<ReviewHistory>();
    log->id = "h1";
    log->itemType = "word";
    log->itemId = "run";
    log->groupId = "g1";
    s.addReviewHistory(log);
  }
};

// Every record of every table as its wire text plus what never travels,
// with each box's change stamp: equal texts mean nothing changed.
std::string state() {
  auto& s = StorageService::instance();
  std::string out;
  for (const auto& t : kSyncTables) {
    Box* box = syncBox(s, QString::fromLatin1(t.name));
    out += std::to_string(box->changeStamp()) + ':' + std::to_string(box->fileEnd()) + ';';
  }
  for (const auto& r : s.folders().objects<Folder>()) out += sync_wire::toWire(*r).dump();
  for (const auto& r : s.audioFiles().objects<AudioFile>()) {
    out += sync_wire::toWire(*r).dump() + r->filePath.toStdString() + char('0' + int(r->storageType));
  }
  for (const auto& r : s.groups().objects<Group>()) out += sync_wire::toWire(*r).dump();
  for (const auto& r : s.sentences().objects<Sentence>()) out += sync_wire::toWire(*r).dump();
  for (const auto& r : s.words().objects<Word>()) out += sync_wire::toWire(*r).dump();
  for (const auto& r : s.sentenceWords().objects<SentenceWord>()) out += sync_wire::toWire(*r).dump();
  for (const auto& r : s.reviewHistory().objects<ReviewHistory>()) {
    out += sync_wire::toWire(*r).dump() + (r->isDeleted ? "d" : "l");
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Store* store = [] {
    qInstallMessageHandler(quiet);
    auto* s = new Store;
    s->open();
    return s;
  }();
  if (size < 1) return 0;
  const QString table = QString::fromLatin1(kSyncTables[data[0] % kSyncTables.size()].name);
  const Json page = Json::parse(data + 1, data + size, nullptr, false);
  if (page.is_discarded()) return 0;
  // Keeps the store small: start again from the seed now and then.
  if (++store->runs % 500 == 0) store->open();

  const std::string before = state();
  try {
    SyncMerge(StorageService::instance()).mergePage(table, page);
  } catch (const JsonTypeError&) {
    if (state() != before) __builtin_trap();  // a refused page changed records
  }
  return 0;
}
