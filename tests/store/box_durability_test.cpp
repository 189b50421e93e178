// A writer killed with SIGKILL at random moments loses nothing it had
// reported as written, and its box is never recreated.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <unistd.h>

#include "models/record_adapters.h"
#include "store/box_store.h"
#include "support/temp_dir.h"

namespace sonavi {
namespace {

// Both the switch and the argument of child mode: when it is set, the program acts as the writer,
// and its value is the folder to write in.
constexpr const char* kChildEnv = "SONAVI_BOX_WRITER_DIR";

// Child mode: put records in a loop, reporting each completed put on stdout.
// Every put also rewrites "counter", so compaction runs again and again.
[[noreturn]] void runWriter(const char* dir) {
  BoxStore store;
  store.init(QString::fromLocal8Bit(dir));
  registerRecordAdapters(store.registry());
  Box* box = store.openBox(QStringLiteral("durable"));
  const Value counter = box->get(QStringLiteral("counter"));
  // Continues after the last stored counter, or at 0 in a new box. If the previous writer died
  // after storing 41 but before printing it, this one starts at 42 and k41 is already there.
  std::int64_t next = counter.isInt() ? counter.toInt() + 1 : 0;
  for (;;) {
    auto state = std::make_shared<PlaybackState>();
    state->folderId = QStringLiteral("k%1").arg(next);
    state->audioFileId = QStringLiteral("a");
    state->fileName = QStringLiteral("文件 %1.mp3").arg(next);
    state->position = next;
    // The record stands before the counter in the batch, so a stored counter of n implies that k0
    // to kn exist. A cut between the two leaves the old counter, and the next writer simply writes
    // the same record again.
    box->putAll({{state->folderId, Value(state)}, {QStringLiteral("counter"), Value(next)}});
    std::printf("%lld\n", static_cast<long long>(next));
    // Output into a pipe is buffered in blocks. Without the flush, finished puts would die
    // unreported with the process and the parent would check far fewer of them.
    std::fflush(stdout);
    ++next;
  }
}

// Runs during static initialisation, before main, so a child process turns into the writer and
// never starts the test runner.
const int childHook = [] {
  if (const char* dir = std::getenv(kChildEnv)) runWriter(dir);
  return 0;
}();

std::string selfPath() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  // readlink adds no terminating zero, so the string is built from the returned length. A failure
  // gives an empty path, which then stops the test at waitForStarted().
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

TEST(BoxDurability, KilledWriterLosesNoReportedPut) {
  (void)childHook;
  int argc = 1;
  char arg0[] = "test";
  char* argv[] = {arg0, nullptr};
  QCoreApplication app(argc, argv);
  test::TempDir dir;
  std::mt19937 random(20261215);
  // The shortest delays can kill the child before its first put, the longer ones in the middle of
  // appends and compactions.
  std::uniform_int_distribution<int> delayMs(1, 60);
  const int trials = 60;
  // Carried across all trials, so each trial checks again everything reported since the first one.
  // At -1 nothing was reported yet and the check loop does not run.
  long long lastReported = -1;
  int recoveries = 0;
  for (int trial = 0; trial < trials; ++trial) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildEnv, dir.path());
    child.setProcessEnvironment(env);
    child.setProgram(QString::fromStdString(selfPath()));
    child.start();
    ASSERT_TRUE(child.waitForStarted());
    QThread::msleep(static_cast<unsigned long>(delayMs(random)));
    child.kill();  // SIGKILL
    // The child must be gone before its output is read to the end and before its box is opened
    // here.
    child.waitForFinished();
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    for (const QByteArray& line : lines) {
      bool ok = false;
      const long long n = line.toLongLong(&ok);
      // The empty piece after the last line break does not parse as a number and is skipped.
      if (ok) lastReported = std::max(lastReported, n);
    }

    BoxStore store;
    store.init(dir.path());
    registerRecordAdapters(store.registry());
    testing::internal::CaptureStderr();
    Box* box = store.openBox(QStringLiteral("durable"));
    if (testing::internal::GetCapturedStderr().find("Recovering") != std::string::npos) ++recoveries;
    for (long long i = 0; i <= lastReported; ++i) {
      auto state = box->get(QStringLiteral("k%1").arg(i)).as<PlaybackState>();
      ASSERT_TRUE(state) << "trial " << trial << ": reported put " << i << " is missing";
      ASSERT_EQ(state->position, i);
    }
    const Value counter = box->get(QStringLiteral("counter"));
    if (lastReported >= 0) {
      ASSERT_TRUE(counter.isInt()) << "trial " << trial;
      // The counter may be ahead of the last report, as the kill can fall between the put and the
      // print, but it must never be behind.
      ASSERT_GE(counter.toInt(), lastReported);
    }
    // Closing gives up the lock, which the next child needs to open the same box.
    store.close();
  }
  std::printf("durability: %d trials, %lld puts reported and found, %d torn tails recovered\n", trials,
              lastReported + 1, recoveries);
  EXPECT_GT(lastReported, trials) << "the writer should have made progress";
}

}  // namespace
}  // namespace sonavi
