/*
 * Loads a single QML window holding the shared controls and works them with mouse events sent to
 * that window. Results are read in three ways: click counters kept as window properties,
 * properties of named child items, and pixels of a grabbed image. Each test builds its own engine
 * and window, so counters start at zero and no hover or focus carries over. Pauses between an
 * action and its check leave time for animations to finish, except where a test wants the halfway
 * state.
 */
#include <gtest/gtest.h>

#include "quick_find.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include "widgets/frame/design_system/app_fonts.h"

namespace sonavi {
namespace {

// The five shared controls side by side in a window of their own.
const char* kGallery = R"(
import QtQuick
import QtQuick.Controls
import Sonavi
ApplicationWindow {
    visible: true; width: 760; height: 600; color: AppTheme.background
    property int primaryClicks: 0
    property int loadingClicks: 0
    property int disabledClicks: 0
    property int cardTaps: 0
    property int underSnackClicks: 0
    Column {
        x: 24; y: 24; width: 320; spacing: 20
        AppPrimaryButton { objectName: "primary"; width: parent.width; text: "开始复习"; icon: "play_arrow"
                           onClicked: primaryClicks++ }
        AppPrimaryButton { objectName: "loading"; width: parent.width; text: "上传"; isLoading: true
                           onClicked: loadingClicks++ }
        AppPrimaryButton { objectName: "disabled"; width: parent.width; text: "登录"; enabled: false
                           onClicked: disabledClicks++ }
        AppCard { objectName: "plainCard"; width: parent.width; height: 64
            AppText { text: "普通卡片"; textStyle: AppTextStyles.h4 } }
        AppCard { objectName: "clickableCard"; width: parent.width; height: 64; clickable: true
                  onTapped: cardTaps++
            AppText { text: "可点击的卡片"; textStyle: AppTextStyles.bodyMedium } }
        AppTextField { objectName: "emailField"; width: parent.width; label: "邮箱" }
        AppCard { objectName: "highlightedCard"; width: parent.width; height: 64; isHighlighted: true
            AppText { text: "选中的卡片"; textStyle: AppTextStyles.bodySecondary } }
    }
    Grid {
        x: 380; y: 24; columns: 2; spacing: 24
        PercentageProgressRing { objectName: "ring999"; progress: 0.999 }
        PercentageProgressRing { objectName: "ring456"; progress: 0.456 }
        PercentageProgressRing { objectName: "ringOver"; progress: 1.2 }
        ProgressRing { objectName: "ringNegative"; progress: -0.5
            AppText { anchors.centerIn: parent; text: "今日"; textStyle: AppTextStyles.h2 } }
    }
    Column {
        x: 380; y: 320; width: 320; spacing: 16
        AppSlider { objectName: "slider"; width: parent.width; from: 0; to: 10; value: 5 }
        Row {
            spacing: 24
            AppSwitch { objectName: "switchOn"; checked: true }
            AppSwitch { objectName: "switchOff" }
        }
    }
    AppPrimaryButton { objectName: "underSnack"; x: 380; y: 480; width: 320; text: "保存"
                       onClicked: underSnackClicks++ }
    SnackBar { objectName: "snack"; x: 380; y: 470; z: 10 }
}
)";

using test::findIn;

class ControlsTest : public ::testing::Test {
 protected:
  // The order matters: fonts and style must be in place before loadData() creates the controls. A
  // fatal failure here makes the test framework skip the test body, so tests can use _window
  // without checking it.
  void SetUp() override {
    AppFonts::load();
    // A Qt Quick Controls style has to be chosen before the first QML that imports the controls is
    // loaded. The guard leaves a style that is already set alone, which is also the case when a
    // later test in the same process gets here.
    if (QQuickStyle::name().isEmpty()) QQuickStyle::setStyle(QStringLiteral("Material"));
    _engine.addImportPath(QStringLiteral("qrc:/"));
    // The URL need not exist on disk. It is the base for relative paths in the inline QML and the
    // name shown in its error messages.
    _engine.loadData(kGallery, QUrl(QStringLiteral("file:///sonavi-test/Gallery.qml")));
    // A QML error does not throw; it just leaves the list of root objects empty.
    ASSERT_FALSE(_engine.rootObjects().isEmpty());
    _window = qobject_cast<QQuickWindow*>(_engine.rootObjects().first());
    ASSERT_NE(_window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(_window));
    QTest::qWait(1000);  // rings finish growing
  }
  // Records a failure with the missing name but still returns null, and the callers use the result
  // directly.
  QQuickItem* item(const QString& name) {
    QQuickItem* found = findIn(_window->contentItem(), name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
  }
  // Searches all descendants by object name and returns null without recording a failure. Parts
  // such as "buttonBackground" occur once per button, so the search has to start at the right
  // control.
  QQuickItem* child(QQuickItem* parent, const char* name) { return parent->findChild<QQuickItem*>(name); }
  // Gives the middle in scene coordinates, which the mouse functions expect. The primary button
  // starts at (24, 24) and is 320 by 48, so its centre is (184, 48).
  QPoint centre(QQuickItem* target) {
    return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
  }
  void click(QQuickItem* target) {
    QTest::mouseClick(_window, Qt::LeftButton, {}, centre(target));
    QTest::qWait(50);
  }
  // An unknown property name also reads as 0, so a check for zero clicks proves something only if
  // the name matches a property of the gallery window.
  int counter(const char* name) { return _window->property(name).toInt(); }

  QQmlApplicationEngine _engine;
  // Borrowed: the engine owns the root object and destroys it along with itself.
  QQuickWindow* _window = nullptr;
};

TEST_F(ControlsTest, PrimaryButtonClicksHoversAndSinks) {
  QQuickItem* button = item("primary");
  EXPECT_EQ(button->height(), 48);
  EXPECT_EQ(child(button, "buttonBackground")->property("color").value<QColor>(), QColor("#58CC02"));
  QTest::mouseMove(_window, centre(button));
  // Lets the colour and shadow transitions end, since the checks below want the final values.
  QTest::qWait(300);
  EXPECT_TRUE(button->property("isHovered").toBool());
  EXPECT_EQ(child(button, "buttonBackground")->property("color").value<QColor>(), QColor("#4CAD01"));
  EXPECT_DOUBLE_EQ(child(button, "hoverShadow")->property("opacity").toDouble(), 1.0);
  // Press and release are sent separately so that isPressed can be read in between. Both happen at
  // the same point and together count as one click.
  QTest::mousePress(_window, Qt::LeftButton, {}, centre(button));
  EXPECT_TRUE(button->property("isPressed").toBool());
  QTest::mouseRelease(_window, Qt::LeftButton, {}, centre(button));
  EXPECT_FALSE(button->property("isPressed").toBool());
  EXPECT_EQ(counter("primaryClicks"), 1);
  // Saving does not create directories, so the folder must exist first; mkpath() also succeeds
  // when it is already there.
  QDir().mkpath(QStringLiteral(SONAVI_SCREENSHOT_DIR));
  EXPECT_TRUE(_window->grabWindow().save(QStringLiteral(SONAVI_SCREENSHOT_DIR "/controls.png")));
}

TEST_F(ControlsTest, SlidersAndSwitchesWearTheThemeGreen) {
  const QImage image = _window->grabWindow();
  ASSERT_FALSE(image.isNull());
  const QColor green("#58CC02");
  // Reads one pixel at a point given in the item's own coordinates. The grabbed image is in device
  // pixels, hence the scaling: at a ratio of 2, scene point (100, 50) is image pixel (200, 100).
  auto pixel = [&](QQuickItem* target, QPointF at) {
    const QPointF p = target->mapToScene(at) * _window->devicePixelRatio();
    return QColor(image.pixel(p.toPoint())).rgb();
  };
  auto within = [](QQuickItem* target) { return QPointF(target->width() / 2, target->height() / 2); };

  QQuickItem* slider = item("slider");
  auto* handle = slider->property("handle").value<QQuickItem*>();
  auto* track = slider->property("background").value<QQuickItem*>();
  ASSERT_TRUE(handle && track);
  EXPECT_EQ(pixel(handle, within(handle)), green.rgb()) << "the handle";
  // The value 5 on a range of 0 to 10 puts the handle halfway. On a track 300 wide, the sample at
  // 75 lies in the travelled part and the one at 225 beyond the handle.
  EXPECT_EQ(pixel(track, QPointF(track->width() / 4, track->height() / 2)), green.rgb()) << "the travelled track";
  EXPECT_NE(pixel(track, QPointF(track->width() * 3 / 4, track->height() / 2)), green.rgb()) << "the rest";

  auto* on = item("switchOn")->property("indicator").value<QQuickItem*>();
  auto* off = item("switchOff")->property("indicator").value<QQuickItem*>();
  ASSERT_TRUE(on && off);
  // Beside the knob: the knob sits right when on, left when off.
  EXPECT_EQ(pixel(on, QPointF(8, on->height() / 2)), green.rgb());
  EXPECT_NE(pixel(off, QPointF(off->width() - 8, off->height() / 2)), green.rgb());
  // QColor built from a number ignores its alpha bits and is opaque, so the value without alpha
  // compares equal to an opaque pixel.
  EXPECT_EQ(pixel(off, QPointF(off->width() - 8, off->height() / 2)), QColor(0xE5E5E5).rgb());
}

TEST_F(ControlsTest, ASnackBarLetsClicksThroughToTheButtonUnderIt) {
  QQuickItem* snack = item("snack");
  QQuickItem* button = item("underSnack");
  // Functions written in QML take their arguments as QVariant, so both must be passed as that type
  // or the call finds no match. The 4000 is far longer than the waits below, so the message is
  // still up when the click arrives and its end can be put down to the click.
  QMetaObject::invokeMethod(snack, "show", Q_ARG(QVariant, QStringLiteral("已保存")), Q_ARG(QVariant, 4000));
  QTest::qWait(300);
  ASSERT_TRUE(snack->property("shown").toBool());
  const QRectF covered = snack->mapRectToScene(QRectF(0, 0, snack->width(), snack->height()));
  // Without this overlap the click would reach the button anyway and prove nothing about the
  // message letting it through.
  ASSERT_TRUE(covered.contains(QPointF(centre(button)))) << "the message lies over the button";
  click(button);
  EXPECT_EQ(counter("underSnackClicks"), 1);
  EXPECT_FALSE(snack->property("shown").toBool()) << "and the click dismissed it";
}

TEST_F(ControlsTest, LoadingAndDisabledButtonsIgnoreClicks) {
  QQuickItem* loading = item("loading");
  click(loading);
  EXPECT_EQ(counter("loadingClicks"), 0);
  EXPECT_TRUE(child(loading, "loadingIndicator")->isVisible());

  QQuickItem* disabled = item("disabled");
  click(disabled);
  EXPECT_EQ(counter("disabledClicks"), 0);
  EXPECT_EQ(child(disabled, "buttonBackground")->property("color").value<QColor>(), QColor("#E5E5E5"));
  EXPECT_FALSE(child(disabled, "hoverShadow")->isVisible());
  // The idle button has the indicator as well, merely hidden, so the loading check above cannot
  // pass just because the item exists.
  EXPECT_FALSE(child(item("primary"), "loadingIndicator")->isVisible());
}

TEST_F(ControlsTest, CardsReactOnlyWhenClickable) {
  QQuickItem* plain = item("plainCard");
  QTest::mouseMove(_window, centre(plain));
  QTest::qWait(100);
  EXPECT_FALSE(plain->property("isHovered").toBool());

  QQuickItem* clickable = item("clickableCard");
  QTest::mouseMove(_window, centre(clickable));
  QTest::qWait(300);
  EXPECT_TRUE(clickable->property("isHovered").toBool());
  click(clickable);
  EXPECT_EQ(counter("cardTaps"), 1);

  QQuickItem* highlighted = child(item("highlightedCard"), "cardBackground");
  // The border is a grouped property, an object of its own, so its width is read in two steps.
  EXPECT_EQ(highlighted->property("border").value<QObject*>()->property("width").toInt(), 2);
}

TEST_F(ControlsTest, TextFieldBorderFollowsFocusAndError) {
  QQuickItem* field = item("emailField");
  // Reads the colour the background is drawn with at this moment, whereas borderColor is the
  // colour the field is heading for. That is why borderColor is checked straight after a change
  // and border() only after a pause.
  auto border = [&] {
    return child(field, "textFieldBackground")->property("border").value<QObject*>()->property("color").value<QColor>();
  };
  EXPECT_EQ(border(), QColor("#E5E5E5"));
  click(field);
  EXPECT_TRUE(field->hasActiveFocus());
  EXPECT_EQ(field->property("borderColor").value<QColor>(), QColor("#58CC02"));
  // The field still has focus here, so the red shows that an error takes precedence over the focus
  // green.
  field->setProperty("hasError", true);
  EXPECT_EQ(field->property("borderColor").value<QColor>(), QColor("#FF4B4B"));
  QTest::qWait(300);
  EXPECT_EQ(border(), QColor("#FF4B4B"));
}

TEST_F(ControlsTest, RingsShowTheirShareAndPercentage) {
  struct Case {
    const char* name;
    const char* label;
    double share;
  };
  // Labels are cut, not rounded: 0.999 gives 99% and 0.456 gives 45%. Above one the two values
  // part: 1.2 is labelled 120%, but the arc stops at a full circle, 1.0.
  for (const Case& c : {Case{"ring999", "99%", 0.999}, Case{"ring456", "45%", 0.456}, Case{"ringOver", "120%", 1.0}}) {
    QQuickItem* ring = item(c.name);
    EXPECT_EQ(child(ring, "percentageLabel")->property("text").toString(), c.label) << c.name;
    EXPECT_NEAR(ring->property("shownShare").toDouble(), c.share, 1e-6) << c.name;
    EXPECT_EQ(ring->width(), 120);
  }
  // The lower end is held too: -0.5 draws no arc.
  EXPECT_DOUBLE_EQ(item("ringNegative")->property("shownShare").toDouble(), 0.0);

  // A new value moves the arc from where it is.
  QQuickItem* ring = item("ring456");
  ring->setProperty("progress", 0.8);
  QTest::qWait(100);
  // After 100 ms the share must lie strictly between the old and the new value. An arc that jumped
  // would read 0.8 already, and one restarted from zero could still be below 0.456.
  const double midway = ring->property("shownShare").toDouble();
  EXPECT_GT(midway, 0.456);
  EXPECT_LT(midway, 0.8);
  QTest::qWait(900);
  EXPECT_NEAR(ring->property("shownShare").toDouble(), 0.8, 1e-6);
}

}  // namespace
}  // namespace sonavi
