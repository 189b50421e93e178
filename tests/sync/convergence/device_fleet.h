// Devices of one account, each a data folder driven with `sonavi-tool` as a
// child process (with a clock of its own through libfaketime), and the real
// service between them: one on SQLite, or two instances on one PostgreSQL
// database (the devices take turns).
#pragma once

#include <QStringList>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "service_process.h"
#include "support/temp_dir.h"

namespace sonavi::test::convergence {

namespace svc = sonavi::service::test;
using Json = nlohmann::json;  // keys sorted: two forms of one record compare equal

struct ToolResult {
  int exitCode = -1;
  bool killed = false;
  std::string out;
  std::string err;
};

// Every live record of every sync table, by table and key, in wire form.
using Snapshot = std::map<std::string, std::map<std::string, Json>>;

class DeviceFleet {
 public:
  // One clock offset (seconds, may be 0) per device.
  explicit DeviceFleet(std::vector<std::int64_t> clockOffsets);
  ~DeviceFleet();
  DeviceFleet(const DeviceFleet&) = delete;
  DeviceFleet& operator=(const DeviceFleet&) = delete;

  int size() const { return static_cast<int>(_devices.size()); }
  // Runs `sonavi-tool ARGS --data-dir DIR` on the device's clock (a sync
  // with the device's service as --service-url).
  ToolResult run(int device, const QStringList& args);
  // The same, killed with SIGKILL after the given time (unless it ended first).
  ToolResult runKilledAfter(int device, const QStringList& args, int milliseconds);
  // A sync killed with SIGKILL as soon as it reports the given progress
  // ("pull review_histories": it starts that table's pull), or not at all
  // when it never does.
  ToolResult syncKilledAt(int device, const std::string& progress);
  // Several runs at once, on different devices (each killed after the given
  // time when it is not negative).
  std::vector<ToolResult> runTogether(const std::vector<std::pair<int, QStringList>>& runs,
                                      int killAfterMilliseconds = -1);
  ToolResult sync(int device, bool full = false) {
    return run(device, full ? QStringList{"sync", "--full"} : QStringList{"sync"});
  }
  // Logs the device in as its own machine and stores the login as the login
  // screen does (every watermark forgotten).
  void login(int device);

  // The device's record of a word in wire form, or null when it holds none.
  Json word(int device, const std::string& text);
  Snapshot snapshot(int device);
  Snapshot serviceSnapshot();

 private:
  struct Device {
    TempDir dir;
    std::int64_t clockOffset = 0;
    std::string fingerprint;
  };
  svc::ServiceProcess& serviceOf(int device);
  void open(int device);
  void close();

  svc::TempDir _serviceDir;
  svc::TempDir _secondDir;
  std::unique_ptr<svc::ServiceProcess> _service;
  std::unique_ptr<svc::ServiceProcess> _second;
  std::vector<std::unique_ptr<Device>> _devices;
  std::string _observerToken;
  bool _open = false;
};

}  // namespace sonavi::test::convergence
