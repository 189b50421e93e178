/*
 * Keeps each upload as a file in the objects folder and a row in the objects table. An upload
 * passes the size and quota checks, is written and synced under a temporary name, renamed into
 * place, and only then recorded, so a committed row points to bytes already in the folder. Reads
 * go through get, which checks the key's form and its owner; remove and info start from it too.
 * Quota use is summed from the rows, not from the folder.
 */
#include "objects/object_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "http/api_error.h"
#include "common/crypto.h"
#include "common/time_text.h"

namespace sonavi::service {

namespace {

// O_EXCL makes an existing path an error instead of overwriting it, and mode 0600 leaves the file
// to the service's own user. A failed write or sync removes the partial file before throwing.
void writeDurably(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  std::size_t written = 0;
  // One write may take fewer bytes than asked: if 6 of 10 are taken, the next call starts at
  // offset 6 with 4 left.
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close and unlink can change errno before the message is built.
      const int error = errno;
      ::close(fd);
      ::unlink(path.c_str());
      throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
    }
    written += static_cast<std::size_t>(n);
  }
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  if (!synced) {
    ::unlink(path.c_str());
    throw std::runtime_error("cannot sync " + path);
  }
}

// A rename changes the folder, not the file, so the folder needs its own fsync for the new name to
// survive a crash.
void syncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

ApiError noSuchObject() { return ApiError(404, "OBJECT_NOT_FOUND", "文件不存在", "no such object"); }

// Object keys are "obj_" and 32 hexadecimal digits; anything else names no object.
bool wellFormedKey(const std::string& key) {
  // 4 characters of prefix and 32 digits make 36. Upper case is refused below, and as only hex
  // digits pass, the file name cut from a key can hold no slash or dot.
  if (key.size() != 36 || key.rfind("obj_", 0) != 0) return false;
  for (std::size_t i = 4; i < key.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(key[i])) || std::isupper(static_cast<unsigned char>(key[i])))
      return false;
  return true;
}

}  // namespace

ObjectStore::ObjectStore(Database& db, std::string objectsDir, int64_t maxBytes, int64_t quotaBytes)
    : _db(db), _dir(std::move(objectsDir)), _maxBytes(maxBytes), _quotaBytes(quotaBytes) {
  std::filesystem::create_directories(_dir);
  Database::Transaction tx(_db);
  _db.exec(
      "CREATE TABLE IF NOT EXISTS objects (object_key TEXT PRIMARY KEY, account_id TEXT NOT NULL,"
      " file_name TEXT NOT NULL, folder_id TEXT, size BIGINT NOT NULL, md5 TEXT NOT NULL,"
      " created_at BIGINT NOT NULL)");
  tx.commit();
}

std::string ObjectStore::put(const std::string& accountId, const std::string& fileName, const std::string& folderId,
                             const std::string& bytes) {
  if (static_cast<int64_t>(bytes.size()) > _maxBytes)
    throw ApiError(413, "FILE_TOO_LARGE", "文件超过 10MB 限制，无法上传",
                   "the file is larger than " + std::to_string(_maxBytes) + " bytes");
  {
    // Checked before the bytes are written, and again where they are recorded.
    Database::Transaction tx(_db, {Database::accountKey(accountId)});
    _checkQuota(accountId, static_cast<int64_t>(bytes.size()));
  }
  const std::string hex = randomHex(16);
  const std::string key = "obj_" + hex;
  const std::string finalPath = _dir + "/" + hex;
  // The temporary file is in the same folder, so the rename stays within one file system and the
  // final name never shows half-written bytes.
  const std::string partPath = finalPath + ".part";
  writeDurably(partPath, bytes);
  if (std::rename(partPath.c_str(), finalPath.c_str()) != 0) {
    ::unlink(partPath.c_str());
    throw std::runtime_error("cannot store the object");
  }
  syncDirectory(_dir);
  // The first check's transaction has ended, so another upload of this account may have been
  // recorded since. If the second check or the insert throws, the file is removed again, as no row
  // would name it.
  try {
    Database::Transaction tx(_db, {Database::accountKey(accountId)});
    _checkQuota(accountId, static_cast<int64_t>(bytes.size()));
    _db.prepare("INSERT INTO objects (object_key, account_id, file_name, folder_id, size, md5, created_at)"
                " VALUES (?, ?, ?, ?, ?, ?, ?)")
        .bind(1, key)
        .bind(2, accountId)
        .bind(3, fileName)
        .bind(4, folderId)
        .bind(5, static_cast<int64_t>(bytes.size()))
        .bind(6, md5Hex(bytes))
        .bind(7, nowMs())
        .run();
    tx.commit();
  } catch (...) {
    ::unlink(finalPath.c_str());
    throw;
  }
  return key;
}

void ObjectStore::_checkQuota(const std::string& accountId, int64_t moreBytes) {
  auto st = _db.prepare("SELECT COALESCE(SUM(size), 0) FROM objects WHERE account_id = ?");
  st.bind(1, accountId);
  st.step();
  const int64_t used = st.integer(0);
  // Subtracting avoids an overflow of used plus moreBytes. With a quota of 100 and 70 used, 30
  // more bytes fit exactly and 31 are refused.
  if (moreBytes > _quotaBytes - used)
    throw ApiError(413, "QUOTA_EXCEEDED", "云端存储空间已满",
                   "the account stores " + std::to_string(used) + " of its " + std::to_string(_quotaBytes) +
                       " bytes; " + std::to_string(moreBytes) + " more do not fit");
}

StoredObject ObjectStore::get(const std::string& accountId, const std::string& objectKey) {
  if (!wellFormedKey(objectKey)) throw noSuchObject();
  Database::Transaction tx(_db, {});
  auto st = _db.prepare(
      "SELECT file_name, size, md5, created_at FROM objects WHERE object_key = ? AND account_id = ?");
  st.bind(1, objectKey).bind(2, accountId);
  if (!st.step()) throw noSuchObject();
  // The file name is the key without its four-character "obj_" prefix, matching the path that put
  // renamed to.
  return StoredObject{objectKey, _dir + "/" + objectKey.substr(4), st.text(0), st.integer(1), st.text(2),
                      st.integer(3)};
}

void ObjectStore::remove(const std::string& accountId, const std::string& objectKey) {
  // Throws 404 before anything is deleted when the key is unknown or another account's; it also
  // supplies the path needed once the row is gone.
  const StoredObject object = get(accountId, objectKey);
  Database::Transaction tx(_db, {Database::accountKey(accountId)});
  _db.prepare("DELETE FROM objects WHERE object_key = ? AND account_id = ?").bind(1, objectKey).bind(2, accountId).run();
  // The row goes first: a crash between the two steps leaves an unlisted file, not a row whose
  // bytes are missing.
  tx.commit();
  ::unlink(object.path.c_str());
}

Json ObjectStore::info(const std::string& accountId, const std::string& objectKey) {
  // The storage path that get also returns is left out of the answer.
  const StoredObject object = get(accountId, objectKey);
  Json out;
  out["objectKey"] = object.objectKey;
  out["fileSize"] = object.size;
  out["md5"] = object.md5;
  out["fileName"] = object.fileName;
  out["createdAt"] = formatApiTime(object.createdAt);
  return out;
}

}  // namespace sonavi::service
