/*
 * Maps sentence ids to recording files in one folder under the data directory, and file names back
 * to ids. Paths are built only from ids that pass a strict character check, and the cleanup reads
 * names through the same check, so both directions agree on what belongs to a sentence. Nothing is
 * cached: each call asks the file system.
 */
#include "services/audio/sentence_recordings.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sonavi {

namespace {

const QString kFolder = QStringLiteral("recordings");
const QString kSuffix = QStringLiteral(".wav");

// The sentence a file in the folder belongs to: "<id>.wav", or
// "<id>.wav.<anything>" for the temporary file of a recording being made.
std::optional<QString> ownerOf(const QString& fileName) {
  const qsizetype at = fileName.indexOf(kSuffix);
  // Covers both no suffix (-1) and a name that starts with it (0), which would leave an empty id.
  if (at <= 0) return std::nullopt;
  const qsizetype after = at + kSuffix.size();
  // "s1.wav.tmp" has a dot after the suffix and belongs to s1; "s1.wave" has an "e" there and
  // belongs to nobody.
  if (after != fileName.size() && fileName.at(after) != QLatin1Char('.')) return std::nullopt;
  QString id = fileName.left(at);
  if (!SentenceRecordings::isPlainId(id)) return std::nullopt;
  return id;
}

}  // namespace

SentenceRecordings::SentenceRecordings(QString dataDirectory) : _dataDirectory(std::move(dataDirectory)) {}

// Allows ASCII letters, digits, "-" and "_" only. With no dot or slash possible, an id can't lead
// out of the folder or contain the suffix that ownerOf searches for.
bool SentenceRecordings::isPlainId(const QString& sentenceId) {
  if (sentenceId.isEmpty() || sentenceId.size() > kMaxIdLength) return false;
  for (const QChar c : sentenceId) {
    const char16_t u = c.unicode();
    const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '_';
    if (!plain) return false;
  }
  return true;
}

QString SentenceRecordings::directory() const { return QDir(_dataDirectory).filePath(kFolder); }

std::optional<QString> SentenceRecordings::pathFor(const QString& sentenceId) const {
  if (!isPlainId(sentenceId)) return std::nullopt;
  return QDir(directory()).filePath(sentenceId + kSuffix);
}

bool SentenceRecordings::has(const QString& sentenceId) const {
  const auto path = pathFor(sentenceId);
  return path && QFileInfo(*path).isFile();
}

// False means either that there was nothing to remove or that removal failed; only the failure is
// logged. Temporary files of the same id are left to removeUnless.
bool SentenceRecordings::remove(const QString& sentenceId) {
  const auto path = pathFor(sentenceId);
  if (!path || !QFileInfo(*path).isFile()) return false;
  if (!QFile::remove(*path)) {
    qDebug().noquote() << "[SentenceRecordings] cannot remove" << *path;
    return false;
  }
  return true;
}

int SentenceRecordings::removeFor(const QStringList& sentenceIds) {
  int removed = 0;
  for (const QString& id : sentenceIds) removed += remove(id) ? 1 : 0;
  return removed;
}

// Deletes the files, temporary ones included, whose owner isLive denies, so the predicate must
// already know every sentence to be kept. Files with names ownerOf can't read stay untouched, and
// a missing folder gives 0.
int SentenceRecordings::removeUnless(const std::function<bool(const QString&)>& isLive) {
  const QDir dir(directory());
  if (!dir.exists()) return 0;
  int removed = 0;
  const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo& file : files) {
    const std::optional<QString> owner = ownerOf(file.fileName());
    if (!owner || isLive(*owner)) continue;
    if (QFile::remove(file.absoluteFilePath())) {
      ++removed;
    } else {
      qDebug().noquote() << "[SentenceRecordings] cannot remove" << file.absoluteFilePath();
    }
  }
  return removed;
}

}  // namespace sonavi
