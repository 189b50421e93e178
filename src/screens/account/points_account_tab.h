#pragma once

#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "models/balance_transaction.h"
#include "providers/balance_provider.h"
#include "widgets/shared/screen_state.h"

namespace sonavi {

// The body of the points account page: the balance, the filters and the
// transaction history of the window's BalanceProvider. Shows the cached
// history first and asks the service on a refresh, a retry, a filter
// change, a scroll near the end of the list, or an open with nothing
// cached. The filter labels name the provider's filters, so a page opened
// again shows the filters its list is under.
class PointsAccountTabState : public ScreenState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* balanceProvider READ balanceProviderObject WRITE setBalanceProviderObject NOTIFY changed)
  Q_PROPERTY(bool showSpinnerOnly READ showSpinnerOnly NOTIFY changed)
  Q_PROPERTY(bool showErrorOnly READ showErrorOnly NOTIFY changed)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
  Q_PROPERTY(bool isLoadingMore READ isLoadingMore NOTIFY changed)
  Q_PROPERTY(QString balanceText READ balanceText NOTIFY changed)
  Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  Q_PROPERTY(QString dateRangeLabel READ dateRangeLabel NOTIFY changed)
  Q_PROPERTY(QString typeLabel READ typeLabel NOTIFY changed)

 public:
  // Within this distance of the end of the list, the next page is asked for.
  static constexpr double kLoadMoreDistance = 200;

  struct DateRangeOption {
    QString label;
    std::optional<BalanceProvider::DateRange> range;  // none: every date
  };

  explicit PointsAccountTabState(QObject* parent = nullptr);

  BalanceProvider* balanceProvider() const { return _provider; }
  void setBalanceProvider(BalanceProvider* provider);
  QObject* balanceProviderObject() const;
  void setBalanceProviderObject(QObject* provider);

  bool showSpinnerOnly() const;
  bool showErrorOnly() const;
  bool isLoading() const { return _provider && _provider->isLoading(); }
  bool isLoadingMore() const { return _provider && _provider->isLoadingMore(); }
  QString balanceText() const;
  bool isEmpty() const { return !_provider || _provider->transactions().empty(); }
  // One map per entry: icon, label, pointsText, pointsColor, note, dateText, balanceText.
  QVariantList rows() const;
  // The chosen date filter's name, or "全部时间".
  QString dateRangeLabel() const;
  // The type filter's label, or "全部类型".
  QString typeLabel() const;

  // Reads the local copy, or asks the service when there is none; the view
  // calls it after its first frame. Under a filter the provider's list stays.
  Q_INVOKABLE void loadFromCache();
  Q_INVOKABLE void refresh();
  // The list's scroll position changed.
  Q_INVOKABLE void onScroll(double position, double extent);
  Q_INVOKABLE void showDateRangeDialog() { start(dateRangeDialogFlow()); }
  Q_INVOKABLE void showTypeFilterDialog() { start(typeFilterDialogFlow()); }
  // A choice in the sheets: the option's index.
  void chooseDateRange(int index);
  void chooseType(int index);

  ScreenFlow<> refreshFlow();
  ScreenFlow<> dateRangeDialogFlow();
  ScreenFlow<> typeFilterDialogFlow();

  // The date filters from the local clock now: "全部时间", "今天", "昨天", "本周",
  // "上周", "本月", "上月", "今年", "去年".
  static std::vector<DateRangeOption> dateRangeOptions();
  static QVariantMap rowFor(const BalanceTransaction& transaction);
  // The sheets' rows: label and selected.
  QVariantList dateRangeSheetRows() const;
  QVariantList typeSheetRows() const;

  void componentComplete() override;

 signals:
  void changed();

 private:
  ScreenFlow<> _runLoadMore();
  ScreenFlow<> _runFirstLoad();

  QPointer<BalanceProvider> _provider;
  // The options of the open date sheet, built when it opened.
  std::vector<DateRangeOption> _shownDateOptions;
};

}  // namespace sonavi
