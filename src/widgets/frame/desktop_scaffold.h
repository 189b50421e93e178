#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <array>
#include <QtQml/qqmlregistration.h>

namespace sonavi {

// One page of a tab's stack: the QML view to build (qrc:/Sonavi/<component>.qml)
// and the properties it is built with. Pages are values, so a hidden tab's
// screens are rebuilt from them when the tab is shown again.
struct PageSpec {
  QString component;
  QVariantMap properties;

  QVariantMap toVariant() const;
  bool operator==(const PageSpec& other) const = default;
};

// A tab of the side bar: label, icon when not selected, icon when selected.
struct NavItem {
  QString label;
  QString icon;        // Material icon name, outlined face
  QString activeIcon;  // Material icon name, filled face
};

// One row of the tab table: what the side bar shows and the tab's root page.
struct TabSpec {
  NavItem navItem;
  QString rootPage;  // component of qrc:/Sonavi/<rootPage>.qml
};

// The desktop frame's state: the shown tab, one page stack per tab, and the
// routes pushed directly on the shown tab's navigator. The QML scaffold
// reflects it; screens navigate only through it.
class DesktopScaffoldState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("created by the window")
  Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
  Q_PROPERTY(int navigatorKey READ navigatorKey NOTIFY currentIndexChanged)
  Q_PROPERTY(QVariantList navItems READ navItemsVariant CONSTANT)
  Q_PROPERTY(int depth READ depth NOTIFY stackChanged)
  Q_PROPERTY(int routeCount READ routeCount NOTIFY stackChanged)

 public:
  static constexpr int kTabCount = 5;
  // The five tabs, in side bar order.
  static const std::array<TabSpec, kTabCount>& tabs();
  static const NavItem& navItem(int index) { return tabs().at(static_cast<std::size_t>(index)).navItem; }
  // The root page of each tab.
  static PageSpec rootPage(int index);
  // Pages that may still show as a placeholder: screens whose view is not
  // built yet. Any other name without a view is an error.
  static bool isPendingScreen(const QString& component);

  explicit DesktopScaffoldState(QObject* parent = nullptr);

  int currentIndex() const { return _currentIndex; }
  int navigatorKey() const { return _navigatorKeys[static_cast<std::size_t>(_currentIndex)]; }
  QVariantList navItemsVariant() const;
  // Pages of the current tab's stack / of any tab.
  int depth() const { return depthOf(_currentIndex); }
  int depthOf(int index) const;
  QList<PageSpec> stackOf(int index) const;
  int routeCount() const { return _routeCount; }

  // Called by the side bar.
  Q_INVOKABLE void _onTabSelected(int index);
  // Called by screens (the settings screen's sync entry switches to tab 3).
  Q_INVOKABLE void switchToTab(int index);
  // Appends a page to the current tab's stack and shows it on top.
  void pushSubPage(const PageSpec& page);
  Q_INVOKABLE void pushSubPage(const QString& component, const QVariantMap& properties = {});
  // Pushes a route directly on the shown tab's navigator (the player screen):
  // it closes the usual way and never enters the tab's stack.
  void pushRoute(const PageSpec& route);
  Q_INVOKABLE void pushRoute(const QString& component, const QVariantMap& properties = {});
  // A page asks to go back: closes the topmost route, else the last page of
  // the stack. Refused (returns false) on a tab's root page.
  Q_INVOKABLE bool maybePop();
  // A page closes itself with a result for the screen that opened it
  // (the login page with true): goes back, then announces pageClosed.
  Q_INVOKABLE bool closePage(const QString& component, const QVariant& result);

  // What QML builds: the current tab's pages, bottom first.
  Q_INVOKABLE QVariantList currentPages() const;
  // The QML file of a page; a screen not built yet shows a placeholder page
  // titled with its tab's label. A name that is neither a view nor a pending
  // screen is logged as "[DesktopScaffold] unknown page" and shows the placeholder.
  Q_INVOKABLE static QUrl pageUrl(const QString& component);
  static QUrl placeholderUrl();

 signals:
  void currentIndexChanged();
  // The current tab's view must be built again from currentPages().
  void rebuildRequested();
  void pagePushed(const QString& url, const QVariantMap& properties);
  void routePushed(const QString& url, const QVariantMap& properties);
  void topPopped();
  void pageClosed(const QString& component, const QVariant& result);
  void stackChanged();

 private:
  void _setIndex(int index);
  // The url and properties QML builds a page with.
  QVariantMap _qmlPage(const PageSpec& page) const;

  int _currentIndex = 0;
  std::array<QList<PageSpec>, kTabCount> _tabPageStacks;
  std::array<int, kTabCount> _navigatorKeys{};
  int _routeCount = 0;  // routes on the shown tab's navigator, above its stack
};

}  // namespace sonavi
