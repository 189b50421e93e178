/*
 * Checks which storage actions an observer runs when a lifecycle source reports a state. A report
 * passes from the source through the observer to a flush and a close action, which are small
 * lambdas at first and the real box store in the last test. Where both objects appear, the source
 * is declared first and so outlives the observer listening to it. One separate test pins the
 * mapping from Qt application states.
 */
#include <gtest/gtest.h>

#include "models/app_settings.h"
#include "platform/secretbox_protection.h"
#include "services/storage/storage_service.h"
#include "services/storage/hive_lifecycle_service.h"
#include "support/temp_dir.h"
#include "widgets/shared/app_lifecycle.h"
#include "widgets/shared/hive_lifecycle_observer.h"

namespace sonavi {
namespace {

struct Case {
  AppLifecycleState state;
  QStringList actions;
};

TEST(HiveLifecycleObserver, ReactsToEachLifecycleState) {
  const std::vector<Case> cases = {
      {AppLifecycle::Resumed, {}},
      {AppLifecycle::Inactive, {"flush"}},
      {AppLifecycle::Hidden, {"flush"}},
      {AppLifecycle::Paused, {"flush"}},
      {AppLifecycle::Detached, {"flush", "close"}},
  };
  // The action lists are compared in order, so Detached passes only if flush runs before close. A
  // fresh source and list per case keep one state's actions out of the next.
  for (const Case& c : cases) {
    LifecycleSource source;
    QStringList done;
    HiveLifecycleObserver observer(&source, {[&] { done << "flush"; }, [&] { done << "close"; }});
    source.report(c.state);
    EXPECT_EQ(done, c.actions) << static_cast<int>(c.state);
  }
}

TEST(HiveLifecycleObserver, StopsListeningWhenDestroyed) {
  LifecycleSource source;
  int flushes = 0;
  {
    HiveLifecycleObserver observer(&source, {[&] { ++flushes; }, {}});
    source.report(AppLifecycle::Hidden);
  }
  // The observer is gone but its source is still alive; a connection left behind would raise the
  // count to 2.
  source.report(AppLifecycle::Hidden);
  EXPECT_EQ(flushes, 1);
}

TEST(HiveLifecycleObserver, QtApplicationStatesMapToLifecycleStates) {
  EXPECT_EQ(GuiLifecycleSource::fromQt(Qt::ApplicationActive), AppLifecycle::Resumed);
  EXPECT_EQ(GuiLifecycleSource::fromQt(Qt::ApplicationInactive), AppLifecycle::Inactive);
  EXPECT_EQ(GuiLifecycleSource::fromQt(Qt::ApplicationHidden), AppLifecycle::Hidden);
  EXPECT_EQ(GuiLifecycleSource::fromQt(Qt::ApplicationSuspended), AppLifecycle::Paused);
}

// With the real store: switching away keeps the boxes open and their data on
// disk; detaching closes every box.
TEST(HiveLifecycleObserver, DetachedClosesTheApplicationsBoxes) {
  test::TempDir dir;
  const QString keyFile = dir.file("token.key");
  StorageService::instance().setDataProtection(SecretboxProtection::withKeyFile(keyFile));
  auto& hive = HiveLifecycleService::instance();
  hive.initHive(dir.path());
  LifecycleSource source;
  // With no actions passed in, the observer works on the real service, as the box checks below
  // show.
  HiveLifecycleObserver observer(&source);

  source.report(AppLifecycle::Inactive);
  source.report(AppLifecycle::Resumed);
  for (const QString& name : HiveLifecycleService::boxNames()) EXPECT_NE(hive.store().box(name), nullptr) << name.toStdString();

  source.report(AppLifecycle::Detached);
  for (const QString& name : HiveLifecycleService::boxNames()) EXPECT_EQ(hive.store().box(name), nullptr) << name.toStdString();
}

}  // namespace
}  // namespace sonavi
