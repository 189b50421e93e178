/*
 * Supplies the side bar's footer texts from build-time macros and opens its links. Both open
 * actions go through _launchUrl(), which checks the address and then uses either the replacement
 * opener or the desktop's own.
 */
#include "widgets/frame/side_nav_bar.h"

#include <QDebug>
#include <QDesktopServices>

namespace sonavi {

namespace {

// One opener for the whole process: setting it affects every SideNavBarState.
SideNavBarState::UrlOpener& urlOpener() {
  static SideNavBarState::UrlOpener opener;
  return opener;
}

}  // namespace

SideNavBarState::SideNavBarState(QObject* parent) : QObject(parent) {}

QString SideNavBarState::website() { return QStringLiteral(SONAVI_WEBSITE); }

QString SideNavBarState::supportEmail() { return QStringLiteral(SONAVI_SUPPORT_EMAIL); }

QString SideNavBarState::websiteText() {
  QString text = website();
  for (const auto* scheme : {"https://", "http://"}) {
    if (text.startsWith(QLatin1String(scheme))) text = text.mid(static_cast<int>(qstrlen(scheme)));
  }
  // Only one trailing slash is removed; a path after the host stays.
  if (text.endsWith(QLatin1Char('/'))) text.chop(1);
  return text;
}

QString SideNavBarState::caption() {
  return QStringLiteral("Sonavi %1 · 逐句精听英语").arg(QStringLiteral(SONAVI_VERSION));
}

void SideNavBarState::_launchUrl(const QString& url) {
  const QUrl parsed(url, QUrl::StrictMode);
  // Strict parsing rejects malformed text instead of repairing it, and text without a scheme is
  // dropped silently. Only a failed opening is logged.
  if (!parsed.isValid() || parsed.scheme().isEmpty()) return;
  const bool opened = urlOpener() ? urlOpener()(parsed) : QDesktopServices::openUrl(parsed);
  if (!opened) qDebug().noquote() << "SideNavBar._launchUrl: cannot open" << parsed.toString();
}

void SideNavBarState::setUrlOpener(UrlOpener opener) { urlOpener() = std::move(opener); }

}  // namespace sonavi
