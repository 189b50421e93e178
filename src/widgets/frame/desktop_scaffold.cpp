/*
 * Keeps the navigation state of the desktop frame and tells the QML side how to follow it. Each
 * tab has a lasting stack of page values, while routes are only counted and belong to the
 * navigator on screen. A change updates the state first and then sends signals: a small step is
 * announced as a push or a pop, and a larger one asks QML to rebuild from currentPages(). Every
 * page passes through _qmlPage(), which settles its URL and properties.
 */
#include "widgets/frame/desktop_scaffold.h"

#include <QDebug>
#include <QFile>

namespace sonavi {

QVariantMap PageSpec::toVariant() const {
  return {{QStringLiteral("component"), component}, {QStringLiteral("properties"), properties}};
}

const std::array<TabSpec, DesktopScaffoldState::kTabCount>& DesktopScaffoldState::tabs() {
  static const std::array<TabSpec, kTabCount> table = {{
      {{QStringLiteral("资料库"), QStringLiteral("library_music"), QStringLiteral("library_music")},
       QStringLiteral("AudioLibraryTab")},
      {{QStringLiteral("复习"), QStringLiteral("replay"), QStringLiteral("replay")}, QStringLiteral("ReviewPage")},
      {{QStringLiteral("统计"), QStringLiteral("bar_chart"), QStringLiteral("bar_chart")}, QStringLiteral("StatsPage")},
      {{QStringLiteral("同步"), QStringLiteral("cloud"), QStringLiteral("cloud")}, QStringLiteral("SyncPage")},
      {{QStringLiteral("设置"), QStringLiteral("settings"), QStringLiteral("settings")}, QStringLiteral("SettingsPage")},
  }};
  return table;
}

// at() checks the range: a negative index becomes a huge size_t in the cast and throws
// std::out_of_range like one that is too large.
PageSpec DesktopScaffoldState::rootPage(int index) { return PageSpec{tabs().at(static_cast<std::size_t>(index)).rootPage, {}}; }

bool DesktopScaffoldState::isPendingScreen(const QString& component) {
  if (component == QStringLiteral("PlaceholderPage")) return true;
  for (const TabSpec& tab : tabs()) {
    if (tab.rootPage == component) return true;
  }
  return false;
}

DesktopScaffoldState::DesktopScaffoldState(QObject* parent) : QObject(parent) {
  // Shared by all instances, so no two navigators get the same key: the first state takes 1 to 5,
  // the next 6 to 10.
  static int nextKey = 1;
  for (int i = 0; i < kTabCount; ++i) {
    // Each stack starts with its root page, and maybePop() never removes it, so a stack is never
    // empty.
    _tabPageStacks[static_cast<std::size_t>(i)] = {rootPage(i)};
    _navigatorKeys[static_cast<std::size_t>(i)] = nextKey++;
  }
}

QVariantList DesktopScaffoldState::navItemsVariant() const {
  QVariantList list;
  for (const TabSpec& tab : tabs()) {
    const NavItem& item = tab.navItem;
    list.append(QVariantMap{{QStringLiteral("label"), item.label},
                            {QStringLiteral("icon"), item.icon},
                            {QStringLiteral("activeIcon"), item.activeIcon}});
  }
  return list;
}

int DesktopScaffoldState::depthOf(int index) const {
  if (index < 0 || index >= kTabCount) return 0;
  return static_cast<int>(_tabPageStacks[static_cast<std::size_t>(index)].size());
}

QList<PageSpec> DesktopScaffoldState::stackOf(int index) const {
  if (index < 0 || index >= kTabCount) return {};
  return _tabPageStacks[static_cast<std::size_t>(index)];
}

void DesktopScaffoldState::_onTabSelected(int index) { _setIndex(index); }

void DesktopScaffoldState::switchToTab(int index) { _setIndex(index); }

void DesktopScaffoldState::_setIndex(int index) {
  if (index < 0 || index >= kTabCount) {
    qDebug().noquote() << "DesktopScaffoldState.switchToTab: no tab" << index;
    return;
  }
  // Selecting the shown tab changes nothing: its navigator stays as it is.
  if (index == _currentIndex) return;
  // The hidden tab's navigator goes away with the routes pushed on it.
  _currentIndex = index;
  // The count belongs to the navigator being dropped. The page stacks stay, so coming back to a
  // tab shows its pages again but not its routes.
  _routeCount = 0;
  // Both fields are set before the first signal, so a handler that reads the state sees the new
  // tab with no routes.
  emit currentIndexChanged();
  emit stackChanged();
  emit rebuildRequested();
}

void DesktopScaffoldState::pushSubPage(const PageSpec& page) {
  auto& stack = _tabPageStacks[static_cast<std::size_t>(_currentIndex)];
  if (_routeCount > 0) {
    // A page pushed while a route is on top goes above the route's stack
    // position; rebuild so the navigator matches the stack again.
    stack.append(page);
    // The rebuild uses currentPages(), which holds no routes, so the open ones disappear. With two
    // pages and one route, the result is three pages and no route. pagePushed is not sent, as the
    // rebuild already includes the new page.
    _routeCount = 0;
    emit stackChanged();
    emit rebuildRequested();
    return;
  }
  stack.append(page);
  emit stackChanged();
  const QVariantMap built = _qmlPage(page);
  emit pagePushed(built.value(QStringLiteral("url")).toString(), built.value(QStringLiteral("properties")).toMap());
}

void DesktopScaffoldState::pushSubPage(const QString& component, const QVariantMap& properties) {
  pushSubPage(PageSpec{component, properties});
}

void DesktopScaffoldState::pushRoute(const PageSpec& route) {
  // Only the number is kept, so a route cannot be restored after a rebuild.
  ++_routeCount;
  emit stackChanged();
  const QVariantMap built = _qmlPage(route);
  emit routePushed(built.value(QStringLiteral("url")).toString(), built.value(QStringLiteral("properties")).toMap());
}

void DesktopScaffoldState::pushRoute(const QString& component, const QVariantMap& properties) {
  pushRoute(PageSpec{component, properties});
}

// Routes lie above the stack and go first: with two pages and one route, the first call closes the
// route, the second the upper page, and the third returns false.
bool DesktopScaffoldState::maybePop() {
  if (_routeCount > 0) {
    --_routeCount;
    emit stackChanged();
    emit topPopped();
    return true;
  }
  auto& stack = _tabPageStacks[static_cast<std::size_t>(_currentIndex)];
  if (stack.size() < 2) return false;
  stack.removeLast();
  emit stackChanged();
  emit topPopped();
  return true;
}

bool DesktopScaffoldState::closePage(const QString& component, const QVariant& result) {
  const bool popped = maybePop();
  // Sent even when nothing could be popped; the return value alone tells the two cases apart.
  emit pageClosed(component, result);
  return popped;
}

QVariantList DesktopScaffoldState::currentPages() const {
  QVariantList pages;
  for (const PageSpec& page : _tabPageStacks[static_cast<std::size_t>(_currentIndex)]) {
    pages.append(_qmlPage(page));
  }
  return pages;
}

QVariantMap DesktopScaffoldState::_qmlPage(const PageSpec& page) const {
  const QUrl url = pageUrl(page.component);
  QVariantMap properties = page.properties;
  // The placeholder stands in for another view, so that view's properties are replaced by a title.
  // A PlaceholderPage asked for by name keeps its own properties.
  if (url == placeholderUrl() && page.component != QStringLiteral("PlaceholderPage")) {
    properties = {{QStringLiteral("title"), navItem(_currentIndex).label}};
  }
  return {{QStringLiteral("url"), url.toString()}, {QStringLiteral("properties"), properties}};
}

QUrl DesktopScaffoldState::placeholderUrl() { return QUrl(QStringLiteral("qrc:/Sonavi/PlaceholderPage.qml")); }

QUrl DesktopScaffoldState::pageUrl(const QString& component) {
  const QString path = QStringLiteral(":/Sonavi/") + component + QStringLiteral(".qml");
  // QFile wants the ":/" form and QML the "qrc:/" form; putting "qrc" in front of the path turns
  // one into the other.
  if (!component.isEmpty() && QFile::exists(path)) return QUrl(QStringLiteral("qrc") + path);
  // An empty name lands here too and is logged, since it is no tab's root page.
  if (!isPendingScreen(component)) qDebug().noquote() << "[DesktopScaffold] unknown page:" << component;
  return placeholderUrl();
}

}  // namespace sonavi
