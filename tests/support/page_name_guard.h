#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QtMessageHandler>

namespace sonavi::test {

// Turns the scaffold's "[DesktopScaffold] unknown page" log line into a test
// failure, so a page name without a view never passes silently. A test that
// checks the line itself opens an ExpectUnknownPage scope.
class PageNameGuard {
 public:
  static void install() { previous() = qInstallMessageHandler(&PageNameGuard::handler); }

  class ExpectUnknownPage {
   public:
    ExpectUnknownPage() {
      ++expecting();
      seen().clear();
    }
    ~ExpectUnknownPage() { --expecting(); }
    const QStringList& lines() const { return seen(); }
  };

 private:
  static QtMessageHandler& previous() {
    static QtMessageHandler handler = nullptr;
    return handler;
  }
  static int& expecting() {
    static int count = 0;
    return count;
  }
  static QStringList& seen() {
    static QStringList lines;
    return lines;
  }
  static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QStringLiteral("[DesktopScaffold] unknown page"))) {
      if (expecting() > 0) {
        seen().append(message);
      } else {
        ADD_FAILURE() << message.toStdString();
      }
    }
    if (previous()) previous()(type, context, message);
  }
};

}  // namespace sonavi::test
