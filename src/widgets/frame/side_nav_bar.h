#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <QtQml/qqmlregistration.h>

namespace sonavi {

// The side bar's footer: the product website, the support e-mail and the
// caption line, and opening them in the browser or the mail program.
class SideNavBarState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString website READ website CONSTANT)
  Q_PROPERTY(QString supportEmail READ supportEmail CONSTANT)
  Q_PROPERTY(QString websiteText READ websiteText CONSTANT)
  Q_PROPERTY(QString caption READ caption CONSTANT)

 public:
  using UrlOpener = std::function<bool(const QUrl&)>;

  explicit SideNavBarState(QObject* parent = nullptr);

  static QString website();
  static QString supportEmail();
  // The website as shown: without the scheme.
  static QString websiteText();
  static QString caption();

  Q_INVOKABLE void openWebsite() { _launchUrl(website()); }
  Q_INVOKABLE void openSupportMail() { _launchUrl(QStringLiteral("mailto:") + supportEmail()); }
  // Parses `url` and, when the system can open it, opens it; otherwise does nothing.
  Q_INVOKABLE void _launchUrl(const QString& url);

  // Replaces how URLs are opened (tests); an empty function restores the system's.
  static void setUrlOpener(UrlOpener opener);
};

}  // namespace sonavi
