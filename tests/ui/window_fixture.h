/*
 * Starts the complete application window over a temporary data directory for each test and offers
 * helpers to find items, send mouse input and take screenshots. SetUp() opens the store, runs the
 * migrations and only then loads the window; TearDown() takes this apart from the window down to
 * the store. The storage, store and path services are process-wide, so each test has to close and
 * reset them for the next. Input helpers let the event loop run after each action, since QML
 * reacts asynchronously.
 */
#pragma once

#include <gtest/gtest.h>
#include "quick_find.h"
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>
#include "models/app_settings.h"
#include "widgets/frame/lirnel_app.h"
#include "platform/secretbox_protection.h"
#include "services/cloud/cloud_paths.h"
#include "services/storage/hive_lifecycle_service.h"
#include "services/storage/storage_service.h"
#include "startup/migrations.h"
#include "support/temp_dir.h"
#include "widgets/shared/app_lifecycle.h"
#include "widgets/shared/qml_dialog_host.h"
#include "widgets/shared/screen_state.h"
#include "widgets/frame/desktop_scaffold.h"
#include "widgets/frame/design_system/feedback/confirm_dialog.h"

namespace sonavi {

using test::findIn;

// The directory is a string literal supplied by the build, which is why it can be joined to "/" at
// compile time. mkpath() succeeds when the directory already exists.
inline QString screenshotPath(const QString& name) {
  QDir().mkpath(QStringLiteral(SONAVI_SCREENSHOT_DIR));
  return QStringLiteral(SONAVI_SCREENSHOT_DIR "/") + name + QStringLiteral(".png");
}

// A test that starts the real window over a temporary data directory, with
// the store opened as the start sequence opens it.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // What the cloud services fetch stays below the temporary directory too.
    CloudPaths::setDocumentsDirectory(_dir.path());
    // The key lives in the temporary directory, so protected values are readable only within this
    // test.
    const QString keyFile = _dir.file(QStringLiteral("token.key"));
    StorageService::instance().setDataProtection(SecretboxProtection::withKeyFile(keyFile));
    auto& hive = HiveLifecycleService::instance();
    hive.initHive(_dir.path());
    StorageService::instance().init(hive.store());
    // The migrations run before the shell exists, so its state holders first see the store in its
    // current form.
    runMigrations(*hive.store().box(QStringLiteral("app_migration")));

    // The fixture keeps this pointer to report lifecycle states to the shell.
    _lifecycle = new LifecycleSource;
    _shell = std::make_unique<LirnelApp>(_lifecycle);
    _engine = std::make_unique<QQmlApplicationEngine>();
    _window = _shell->load(*_engine);
    // A fatal failure here skips the test body, but TearDown() still runs; resetting an empty
    // pointer does nothing.
    ASSERT_NE(_window, nullptr);
    resize(1200, 800);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(_window));
  }

  // The engine goes first because its QML uses objects of the shell as context properties, then
  // the shell, and last the boxes they read from.
  void TearDown() override {
    _engine.reset();
    _shell.reset();
    HiveLifecycleService::instance().closeAll();
    CloudPaths::setDocumentsDirectory(QString());
  }

  void resize(int w, int h) {
    _window->resize(w, h);
    QTest::qWait(50);
  }

  QQuickItem* item(const QString& name) {
    QQuickItem* root = _window->contentItem()->parentItem() ? _window->contentItem()->parentItem() : _window->contentItem();
    return findIn(root, name);
  }
  // Records a failure without ending the test and returns null; click() turns that null into a
  // failure of its own.
  QQuickItem* require(const QString& name) {
    QQuickItem* found = item(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
  }
  QQuickItem* navigator() { return require(QStringLiteral("tabNavigator")); }
  int navigatorDepth() { return navigator()->property("depth").toInt(); }
  QString shownTitle() {
    auto* top = navigator()->property("currentItem").value<QQuickItem*>();
    return top ? top->property("title").toString() : QString();
  }

  // The event goes to the window at the item's centre, so whatever lies on top there receives it,
  // just as for a user. A 40 by 20 item is hit at its local (20, 10).
  void click(QQuickItem* target) {
    ASSERT_NE(target, nullptr);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(_window, Qt::LeftButton, {}, centre.toPoint());
    QTest::qWait(50);
  }
  void hover(QQuickItem* target) {
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseMove(_window, centre.toPoint());
    QTest::qWait(300);  // past the 100 ms colour animation
  }
  void settle(int ms = 600) { QTest::qWait(ms); }
  // Saving also fails the test when the window could not be rendered.
  void screenshot(const QString& name) {
    const QImage image = _window->grabWindow();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(screenshotPath(name)));
  }

  // Declared first and so destroyed last, after the objects that use files in it.
  test::TempDir _dir;
  LifecycleSource* _lifecycle = nullptr;
  std::unique_ptr<LirnelApp> _shell;
  std::unique_ptr<QQmlApplicationEngine> _engine;
  QQuickWindow* _window = nullptr;
};

}  // namespace sonavi
