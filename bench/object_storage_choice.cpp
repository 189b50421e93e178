// Where uploaded audio could live when several services share a PostgreSQL database: as files in
// a folder every service mounts (how the service stores them: written, synced, renamed, read
// whole), or as bytea values in the database itself (inserted in a committed transaction, read
// whole). Prints the time to store and to read one object of each size, both ways, and how many
// bytes the database writes to its log per stored byte.
//
// Usage: object_storage_choice POSTGRES_URL FOLDER [ROUNDS]
// bench/object_storage starts a PostgreSQL server for it and removes everything afterwards.
#include <fcntl.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed time in fractional milliseconds on the steady clock, which a change of the system time
// does not disturb.
double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sorts its own copy, so the caller's order stays. With an even count it returns the upper of the
// two middle values: 1, 2, 3, 4 gives 3. The list must not be empty, which main ensures by running
// at least one round.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void writeSynced(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  std::size_t written = 0;
  // One write may take only part of the bytes, so the loop goes on from where the last one
  // stopped.
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) throw std::runtime_error("cannot write " + path);
    written += static_cast<std::size_t>(n);
  }
  // Comes before the caller's rename, so the final name only appears once the contents have been
  // synced. The wait is part of the measured store time.
  if (::fsync(fd) != 0) throw std::runtime_error("cannot sync " + path);
  ::close(fd);
}

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

class Postgres {
 public:
  explicit Postgres(const std::string& url) : _conn(PQconnectdb(url.c_str())) {
    if (PQstatus(_conn) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(_conn));
  }
  ~Postgres() { PQfinish(_conn); }

  // Runs one statement and returns the first column of the first row, or an empty string when
  // there is no row or the value is NULL. PQexecParams accepts a single command per call, which is
  // why main sends BEGIN, INSERT and COMMIT separately. The binary flag applies to all parameters
  // at once.
  std::string value(const char* sql, std::vector<std::string> params = {}, bool binaryParams = false,
                    bool binaryResult = false) {
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const auto& p : params) {
      // Only pointers into params are kept, and params outlives the call. Text parameters are read
      // up to their zero byte and ignore the length; audio bytes can contain zeros, so they have
      // to go as binary.
      values.push_back(p.data());
      lengths.push_back(static_cast<int>(p.size()));
      formats.push_back(binaryParams ? 1 : 0);
    }
    PGresult* r = PQexecParams(_conn, sql, static_cast<int>(params.size()), nullptr, values.data(), lengths.data(),
                               formats.data(), binaryResult ? 1 : 0);
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      // The message belongs to the result, so it is copied before PQclear frees it.
      const std::string error = PQresultErrorMessage(r);
      PQclear(r);
      throw std::runtime_error(error);
    }
    std::string out;
    if (status == PGRES_TUPLES_OK && PQntuples(r) > 0)
      out.assign(PQgetvalue(r, 0, 0), static_cast<std::size_t>(PQgetlength(r, 0, 0)));
    PQclear(r);
    return out;
  }
  // The log position as a byte count from its origin, so two readings can be subtracted. It covers
  // the whole server: other activity between the readings is counted too.
  int64_t walPosition() {
    return std::stoll(value("SELECT pg_wal_lsn_diff(pg_current_wal_lsn(), '0/0')::bigint"));
  }

 private:
  PGconn* _conn;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s POSTGRES_URL FOLDER [ROUNDS]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[2];
  // A ROUNDS that is not a number reads as 0 and is raised to 1.
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 15;
  std::filesystem::create_directories(folder);
  try {
    Postgres db(argv[1]);
    // Rows of an earlier run stay in an existing table, and the same keys would then break the
    // primary key and end the run.
    db.value("CREATE TABLE IF NOT EXISTS object_bytes (object_key TEXT PRIMARY KEY, bytes BYTEA NOT NULL)");
    // Audio does not compress: random bytes, so neither way gains from compression.
    std::mt19937_64 random(7);
    std::printf("%-9s | %-28s | %-28s | %s\n", "object", "folder: store / read (ms)", "bytea: store / read (ms)",
                "database log bytes per stored byte");
    std::printf("----------|------------------------------|------------------------------|-----------\n");
    for (const std::size_t size : {std::size_t(100) << 10, std::size_t(1) << 20, std::size_t(5) << 20,
                                   std::size_t(10) << 20}) {
      std::string bytes(size, '\0');
      for (auto& c : bytes) c = static_cast<char>(random());
      std::vector<double> fileStore, fileRead, dbStore, dbRead;
      int64_t logBytes = 0;
      for (int i = 0; i < rounds; ++i) {
        const std::string key = "obj_" + std::to_string(size) + "_" + std::to_string(i);
        auto start = Clock::now();
        // Written in the target folder itself, because a rename cannot cross file systems.
        const std::string part = folder + "/." + key + ".part";
        writeSynced(part, bytes);
        std::filesystem::rename(part, folder + "/" + key);
        fileStore.push_back(msSince(start));
        start = Clock::now();
        if (readWhole(folder + "/" + key).size() != size) throw std::runtime_error("short file read");
        fileRead.push_back(msSince(start));

        // Read outside the timed stretch, as is the second reading, so the queries do not add to
        // the store time.
        const int64_t before = db.walPosition();
        start = Clock::now();
        db.value("BEGIN");
        db.value("INSERT INTO object_bytes (object_key, bytes) VALUES ($1, $2)", {key, bytes}, true);
        db.value("COMMIT");
        dbStore.push_back(msSince(start));
        logBytes += db.walPosition() - before;
        start = Clock::now();
        // Asks for the binary result: the default text form of bytea is hexadecimal, more than
        // twice as long, and would fail the size check.
        if (db.value("SELECT bytes FROM object_bytes WHERE object_key = $1", {key}, false, true).size() != size)
          throw std::runtime_error("short bytea read");
        dbRead.push_back(msSince(start));
      }
      char label[16];
      std::snprintf(label, sizeof label, size < (1u << 20) ? "%zu KiB" : "%zu MiB",
                    size < (1u << 20) ? size >> 10 : size >> 20);
      // Times are medians, but the log figure is an average over all rounds: 1.10 means 110 log
      // bytes for 100 stored ones.
      std::printf("%-9s | %12.2f / %-13.2f | %12.2f / %-13.2f | %.2f\n", label, median(fileStore), median(fileRead),
                  median(dbStore), median(dbRead), static_cast<double>(logBytes) / (double(size) * rounds));
    }
    std::printf("(medians of %d rounds each)\n", rounds);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "object_storage_choice: %s\n", e.what());
    return 1;
  }
  return 0;
}
