// Uploaded audio objects. The bytes live in the objects folder under a generated name only (the
// client's file name is kept as a plain value); each object belongs to the account that uploaded
// it, and every other account is told it does not exist. An account stores at most its quota of
// bytes (413 QUOTA_EXCEEDED).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/database.h"
#include "http/json_fields.h"

namespace sonavi::service {

struct StoredObject {
  std::string objectKey;
  std::string path;
  std::string fileName;
  int64_t size = 0;
  std::string md5;
  int64_t createdAt = 0;
};

class ObjectStore {
 public:
  ObjectStore(Database& db, std::string objectsDir, int64_t maxBytes, int64_t quotaBytes);

  int64_t maxBytes() const { return _maxBytes; }
  // 413 when the bytes are above the object limit or do not fit the account's quota. Writes the
  // bytes durably, then records them; returns the object key.
  std::string put(const std::string& accountId, const std::string& fileName, const std::string& folderId,
                  const std::string& bytes);
  // 404 for an unknown key and for another account's key.
  StoredObject get(const std::string& accountId, const std::string& objectKey);
  // Removes an object of this account (its record and its bytes).
  void remove(const std::string& accountId, const std::string& objectKey);
  // {"objectKey", "fileSize", "md5", "fileName", "createdAt"}
  Json info(const std::string& accountId, const std::string& objectKey);

 private:
  // Inside a Transaction.
  void _checkQuota(const std::string& accountId, int64_t moreBytes);

  Database& _db;
  std::string _dir;
  int64_t _maxBytes;
  int64_t _quotaBytes;
};

}  // namespace sonavi::service
