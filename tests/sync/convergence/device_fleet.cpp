/*
 * Plays several devices of one account in a single test process. Syncs run as child processes on a
 * device's own data folder and clock, while logins and reads open that folder here through the
 * storage singletons, which serve one folder at a time. So open() closes the folder before it, and
 * each launch calls close() first, so that a child does not start on a folder still held here.
 * Both snapshots bring their records into one shape, table to key to wire JSON without deleted
 * records, so that a plain comparison of two snapshots shows where a device and the service
 * disagree.
 */
#include "device_fleet.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include "platform/data_protection.h"
#include "services/storage/hive_lifecycle_service.h"
#include "services/storage/storage_service.h"
#include "services/sync/sync_tables.h"
#include "services/sync/sync_wire.h"

namespace sonavi::test::convergence {

namespace {

const char* const kEmail = "learner@example.com";
// Preloaded only for devices whose clock offset is not 0. The path is the one of a Debian-style
// x86-64 system.
const char* const kFakeTimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

QString toolPath() {
  // A build of the tool other than this one (an older one, to see a fault it had) may be named.
  const QByteArray other = qgetenv("SONAVI_CONVERGENCE_TOOL");
  return other.isEmpty() ? QString::fromUtf8(SONAVI_TOOL_PATH) : QString::fromUtf8(other);
}

// Every device logs in to one address: the limits on login codes and devices
// are set for that.
std::vector<std::string> serviceArgs() {
  return {"--dev", "--device-limit", "50", "--code-sends-per-email", "1000", "--code-sends-per-client", "1000"};
}

// The key a record is filed under on both sides.
std::string keyOf(const std::string& table, const Json& record) {
  // Checked first so that the error names the table and shows the record; at() on something that
  // is no object would throw without either.
  if (!record.is_object()) throw std::runtime_error("a record of " + table + " is not an object: " + record.dump());
  if (table == "words") return record.at("word").get<std::string>();
  // A link has no id of its own: sentence "s1" and word "run" give "s1_run".
  if (table == "sentence_words")
    return record.at("sentenceId").get<std::string>() + "_" + record.at("word").get<std::string>();
  return record.at("id").get<std::string>();
}

// Each device makes its own default group at its first start, with its own
// creation time; a pulled newer copy leaves the local one.
Json comparable(const std::string& table, Json record) {
  // Both snapshots pass their records through here, so the field is missing on both sides. The
  // record is a copy, so the caller's stays whole.
  if (table == "groups" && record.value("id", "") == "default") record.erase("createdAt");
  return record;
}

}  // namespace

DeviceFleet::DeviceFleet(std::vector<std::int64_t> clockOffsets) {
  _service = std::make_unique<svc::ServiceProcess>(_serviceDir.path(), serviceArgs());
  // The second instance has a data folder of its own but is given the database and the objects
  // folder of the first, so both answer from the same data.
  if (svc::testsOnPostgres()) {
    auto args = serviceArgs();
    args.insert(args.end(), {"--db", svc::databaseFor(_serviceDir.path()), "--objects",
                             (_serviceDir.path() / "objects").string()});
    _second = std::make_unique<svc::ServiceProcess>(_secondDir.path(), args);
  }
  int n = 0;
  for (const std::int64_t offset : clockOffsets) {
    auto d = std::make_unique<Device>();
    d->clockOffset = offset;
    d->fingerprint = "convergence-device-" + std::to_string(++n);
    _devices.push_back(std::move(d));
  }
  // A login apart from those of the devices, with its own fingerprint, used by serviceSnapshot()
  // to read what the service holds.
  _observerToken = svc::loginAs(*_service, kEmail, "observer (Linux)", std::string("convergence-observer")).token;
}

// The folder open here is closed while it still exists: the devices' temporary folders are members
// and go only after this body has run.
DeviceFleet::~DeviceFleet() {
  close();
  if (_second) _second->terminate();
  if (_service) _service->terminate();
}

// With a second instance, devices 0 and 2 talk to the first one and device 1 to the second;
// without it every device uses the first.
svc::ServiceProcess& DeviceFleet::serviceOf(int device) { return _second && device % 2 == 1 ? *_second : *_service; }

// Leaves the device's folder open in the singletons until close(). The storage service comes last
// because it is handed the store that initHive() prepared.
void DeviceFleet::open(int device) {
  close();
  const QString dir = _devices[device]->dir.path();
  StorageService::instance().setDataProtection(createPlatformDataProtection(dir));
  HiveLifecycleService::instance().initHive(dir);
  StorageService::instance().init(HiveLifecycleService::instance().store());
  _open = true;
}

// May be called at any time: with nothing open it does nothing.
void DeviceFleet::close() {
  if (_open) HiveLifecycleService::instance().closeAll();
  _open = false;
}

namespace {

QProcessEnvironment clockFor(std::int64_t offsetSeconds) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (offsetSeconds != 0) {
    env.insert("LD_PRELOAD", kFakeTimeLibrary);
    // The sign makes it an offset from the real time and not a fixed moment: 3600 gives "+3600",
    // -90 gives "-90".
    env.insert("FAKETIME", QString::asprintf("%+lld", static_cast<long long>(offsetSeconds)));
    // Keeps the monotonic clock real, so that timers and timeouts in the child are not touched by
    // the offset.
    env.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
  }
  return env;
}

}  // namespace

ToolResult DeviceFleet::run(int device, const QStringList& args) { return runKilledAfter(device, args, -1); }

ToolResult DeviceFleet::runKilledAfter(int device, const QStringList& args, int milliseconds) {
  return runTogether({{device, args}}, milliseconds).at(0);
}

// Starts every process before it waits for the first, so that the runs overlap. Results come in
// the order of the given runs.
std::vector<ToolResult> DeviceFleet::runTogether(const std::vector<std::pair<int, QStringList>>& runs,
                                                 int killAfterMilliseconds) {
  close();
  std::vector<std::unique_ptr<QProcess>> processes;
  for (const auto& [device, given] : runs) {
    QStringList args = given;
    args << "--data-dir" << _devices[device]->dir.path();
    if (args.value(0) == QLatin1String("sync"))
      args << "--service-url" << QString::fromStdString(serviceOf(device).baseUrl());
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(clockFor(_devices[device]->clockOffset));
    p->start(toolPath(), args);
    processes.push_back(std::move(p));
  }
  std::vector<ToolResult> results(runs.size());
  for (std::size_t i = 0; i < processes.size(); ++i) {
    QProcess& p = *processes[i];
    ToolResult& r = results[i];
    if (!p.waitForStarted(10000)) {
      ADD_FAILURE() << "sonavi-tool did not start";
      // The result keeps its defaults: exit code -1, not killed, no output.
      continue;
    }
    if (killAfterMilliseconds >= 0 && !p.waitForFinished(killAfterMilliseconds)) {
      p.kill();
      r.killed = true;
    }
    // waitForFinished() also returns false for a process that has already ended, hence the look at
    // the state first.
    if (p.state() != QProcess::NotRunning && !p.waitForFinished(120000)) ADD_FAILURE() << "sonavi-tool did not end";
    // A killed process did not exit normally and so reports -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
  }
  return results;
}

ToolResult DeviceFleet::syncKilledAt(int device, const std::string& progress) {
  close();
  QProcess p;
  p.setProcessEnvironment(clockFor(_devices[device]->clockOffset));
  p.start(toolPath(), {"sync", "--data-dir", _devices[device]->dir.path(), "--service-url",
                       QString::fromStdString(serviceOf(device).baseUrl())});
  ToolResult r;
  if (!p.waitForStarted(10000)) {
    ADD_FAILURE() << "sonavi-tool did not start";
    return r;
  }
  // The run reports each table of each phase as it starts it, on standard error.
  QByteArray err;
  while (p.state() != QProcess::NotRunning && !r.killed) {
    // This waits on standard output, the default read channel, so text on standard error may be
    // noticed only when the 50 ms are over.
    p.waitForReadyRead(50);
    // Everything read so far is kept, so that a line arriving in two pieces is still found.
    err += p.readAllStandardError();
    // The name must begin a line and be followed by a space: "pull sentence" is not found in "pull
    // sentences 3". The second test is for the very first line, which has no line break before it.
    if (err.contains(QByteArray::fromStdString("\n" + progress + " ")) ||
        err.startsWith(QByteArray::fromStdString(progress + " "))) {
      p.kill();
      r.killed = true;
    }
  }
  if (p.state() != QProcess::NotRunning && !p.waitForFinished(120000)) ADD_FAILURE() << "sonavi-tool did not end";
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput().toStdString();
  r.err = (err + p.readAllStandardError()).toStdString();
  return r;
}

void DeviceFleet::login(int device) {
  const svc::Login l = svc::loginAs(serviceOf(device), kEmail, "PC-0" + std::to_string(device + 1) + " (Linux)",
                                    _devices[device]->fingerprint);
  // On failure this returns at once, before the device's folder is opened or its settings are
  // changed.
  ASSERT_FALSE(l.token.empty());
  open(device);
  auto& s = StorageService::instance();
  auto settings = s.getSettings();
  settings->token = QString::fromStdString(l.token);
  settings->userId = QString::fromStdString(l.userId);
  settings->deviceId = QString::fromStdString(l.deviceId);
  settings->userEmail = QString::fromLatin1(kEmail);
  settings->lastSyncAtByTable.reset();
  s.saveSettings(settings);
  // The login screen's own requests tell it how far this clock is off from
  // the service's, as every answer does; this login goes around the app.
  s.saveServiceClockOffset(-_devices[device]->clockOffset * 1000);
  close();
}

Json DeviceFleet::word(int device, const std::string& text) {
  open(device);
  const auto w = StorageService::instance().words().get(QString::fromStdString(text)).as<Word>();
  // Written out and parsed again to get Json's sorted keys. Unlike in snapshot(), a record marked
  // deleted is returned too.
  Json out = w ? Json::parse(sync_wire::toWire(*w).dump()) : Json();
  close();
  return out;
}

Snapshot DeviceFleet::snapshot(int device) {
  open(device);
  auto& s = StorageService::instance();
  Snapshot out;
  // The second argument is an empty pointer that only carries the record type.
  auto add = [&](const char* table, auto typeTag) {
    using T = typename decltype(typeTag)::element_type;
    auto& records = out[table];
    for (const auto& r : syncBox(s, QString::fromLatin1(table))->template objects<T>()) {
      // Types without this field have no deletion mark, so all their records are taken.
      if constexpr (requires { r->isDeleted; }) {
        if (r->isDeleted) continue;
      }
      Json wire = comparable(table, Json::parse(sync_wire::toWire(*r).dump()));
      const std::string key = keyOf(table, wire);
      records[key] = std::move(wire);
    }
  };
  // These must be the tables of kSyncTables, which serviceSnapshot() walks: a table is entered
  // even when empty, so one missing here would make the two snapshots differ.
  add("folders", std::shared_ptr<Folder>());
  add("audio_files", std::shared_ptr<AudioFile>());
  add("groups", std::shared_ptr<Group>());
  add("sentences", std::shared_ptr<Sentence>());
  add("words", std::shared_ptr<Word>());
  add("sentence_words", std::shared_ptr<SentenceWord>());
  add("review_histories", std::shared_ptr<ReviewHistory>());
  close();
  return out;
}

Snapshot DeviceFleet::serviceSnapshot() {
  svc::ApiSession api(*_service, _observerToken);
  Snapshot out;
  for (const auto& t : kSyncTables) {
    const std::string table = t.name;
    auto& records = out[table];
    // Without a last sync time the pull starts from the beginning. With 120 records the offsets
    // are 0, 50 and 100, and the third page ends the loop.
    for (int offset = 0;; offset += 50) {
      const auto answer = api.post("/api/sync/pull",
                                   {{"table", table}, {"lastSyncAt", nullptr}, {"offset", offset}, {"limit", 50}});
      if (!answer || answer->status != 200) {
        ADD_FAILURE() << "the service's pull of " << table << " failed";
        // Leaves only this table, with what was read so far; the other tables are still pulled.
        break;
      }
      const Json page = Json::parse(answer->body);
      for (const auto& r : page.value("records", Json::array())) {
        // The pull also hands out deletions. They are left out as in snapshot(), and a record
        // without the flag counts as live.
        if (r.value("isDeleted", false)) continue;
        const std::string key = keyOf(table, r);
        records[key] = comparable(table, r);
      }
      if (!page.value("hasMore", false)) break;
    }
  }
  return out;
}

}  // namespace sonavi::test::convergence
