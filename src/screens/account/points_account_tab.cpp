/*
 * Presents the point history of a BalanceProvider: balance, list, loading flags and filters are
 * read from it at each call, and its changed() is passed on as this object's own. Once the
 * component is complete, loadFromCache() picks between the filtered list already there, the local
 * copy and a first fetch; refreshing and scrolling start flows that await the provider. The filter
 * sheets answer with a row index, which chooseDateRange() or chooseType() turns back into a filter
 * on the provider.
 */
#include "screens/account/points_account_tab.h"

#include <QDate>
#include <QDebug>
#include <QTimer>
#include <QVariantMap>

#include "models/trans_type.h"
#include "utils/date_utils.h"

namespace sonavi {

namespace {

QString iconFor(const std::optional<TransType>& type) {
  if (!type) return QStringLiteral("help_outline");
  // There is no default case, so a compiler can warn when a new TransType has no icon. The return
  // below the switch serves a value that matches none of the cases.
  switch (*type) {
    case TransType::gift: return QStringLiteral("card_giftcard");
    case TransType::asr: return QStringLiteral("record_voice_over");
    case TransType::asrRefund: return QStringLiteral("undo");
    case TransType::purchase: return QStringLiteral("add_circle_outline");
    case TransType::refund: return QStringLiteral("remove_circle_outline");
  }
  return QStringLiteral("help_outline");
}

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

}  // namespace

PointsAccountTabState::PointsAccountTabState(QObject* parent) : ScreenState(parent) {}

void PointsAccountTabState::componentComplete() {
  ScreenState::componentComplete();
  // The zero timer puts the load off until control is back in the event loop. With this object as
  // its context, the call is dropped if the state is destroyed first.
  QTimer::singleShot(0, this, &PointsAccountTabState::loadFromCache);
}

void PointsAccountTabState::setBalanceProvider(BalanceProvider* provider) {
  if (_provider == provider) return;
  // Without this, changes of the former provider would still be passed on. A null provider is
  // allowed: the getters then give an empty list, a balance of 0 and the labels for no filter.
  if (_provider) disconnect(_provider, nullptr, this, nullptr);
  _provider = provider;
  if (provider) connect(provider, &BalanceProvider::changed, this, &PointsAccountTabState::changed);
  emit changed();
}

QObject* PointsAccountTabState::balanceProviderObject() const { return _provider; }
void PointsAccountTabState::setBalanceProviderObject(QObject* provider) {
  // An object of another type casts to null, which clears the provider.
  setBalanceProvider(qobject_cast<BalanceProvider*>(provider));
}

// A reload over a filled list keeps the list in view; the spinner stands alone only when there is
// nothing to show.
bool PointsAccountTabState::showSpinnerOnly() const { return isLoading() && isEmpty(); }

bool PointsAccountTabState::showErrorOnly() const {
  // Loading comes before an error left from an earlier try, so this and showSpinnerOnly() are
  // never true together.
  return !showSpinnerOnly() && _provider && _provider->error().has_value() && isEmpty();
}

QString PointsAccountTabState::balanceText() const { return QString::number(_provider ? _provider->balance() : 0); }

QString PointsAccountTabState::typeLabel() const {
  if (!_provider || !_provider->transTypeFilter()) return QStringLiteral("全部类型");
  return transTypeLabel(*_provider->transTypeFilter());
}

QVariantMap PointsAccountTabState::rowFor(const BalanceTransaction& t) {
  // Only a positive amount gets a plus sign: 50 becomes "+50", -20 keeps its own minus, and 0 is a
  // plain "0" in the second colour.
  const bool gained = t.transPoints > 0;
  const DateTime local = t.transDate.toLocal();
  const QString date = QStringLiteral("%1-%2-%3 %4:%5")
                           .arg(local.year())
                           .arg(twoDigits(local.month()), twoDigits(local.day()), twoDigits(local.hour()),
                                twoDigits(local.minute()));
  return {{QStringLiteral("icon"), iconFor(t.transType)},
          {QStringLiteral("label"), t.transType ? transTypeLabel(*t.transType) : kUnknownTransTypeLabel},
          {QStringLiteral("pointsText"),
           gained ? QStringLiteral("+%1").arg(t.transPoints) : QString::number(t.transPoints)},
          {QStringLiteral("pointsColor"), gained ? QStringLiteral("#58CC02") : QStringLiteral("#FF4B4B")},
          {QStringLiteral("note"), t.transNote.value_or(QString())},
          {QStringLiteral("dateText"), date},
          {QStringLiteral("balanceText"), QStringLiteral("余额 %1").arg(t.balanceAfter)}};
}

QVariantList PointsAccountTabState::rows() const {
  QVariantList list;
  if (!_provider) return list;
  for (const BalanceTransaction& t : _provider->transactions()) list.append(rowFor(t));
  return list;
}

QString PointsAccountTabState::dateRangeLabel() const {
  if (!_provider || !_provider->dateRange()) return QStringLiteral("全部时间");
  return _provider->dateRange()->label;
}

void PointsAccountTabState::loadFromCache() {
  if (!_provider) return;
  // A filter still set from the last visit: the provider's list is the
  // filtered one the labels name; the cache holds only the full history.
  if (_provider->dateRange() || _provider->transTypeFilter()) return;
  if (_provider->hasCachedTransactions()) {
    _provider->loadFromCache();
    return;
  }
  // Nothing kept for this account yet: load it now rather than show an empty
  // list. The first page carries the balance too.
  start(_runFirstLoad());
}

ScreenFlow<> PointsAccountTabState::_runFirstLoad() {
  QPointer<BalanceProvider> provider = _provider;
  if (!provider) co_return;
  try {
    // A failure ends in the log. What the view shows of it depends on the provider's error(),
    // which showErrorOnly() reads.
    co_await provider->fetchTransactions(true);
  } catch (const std::exception& e) {
    qDebug().noquote() << "PointsAccountTabState.firstLoad:" << e.what();
  }
}

void PointsAccountTabState::refresh() { start(refreshFlow()); }

ScreenFlow<> PointsAccountTabState::refreshFlow() {
  QPointer<BalanceProvider> provider = _provider;
  if (!provider) co_return;
  try {
    co_await provider->refresh();
  } catch (const std::exception& e) {
    qDebug().noquote() << "PointsAccountTabState.refresh:" << e.what();
  }
}

ScreenFlow<> PointsAccountTabState::_runLoadMore() {
  QPointer<BalanceProvider> provider = _provider;
  if (!provider) co_return;
  try {
    co_await provider->loadMore();
  } catch (const std::exception& e) {
    qDebug().noquote() << "PointsAccountTabState.loadMore:" << e.what();
  }
}

void PointsAccountTabState::onScroll(double position, double extent) {
  if (!_provider) return;
  // With an extent of 1000 the next page is asked for from position 800 on. If the extent is 200
  // or less, position 0 is already enough.
  if (position >= extent - kLoadMoreDistance) start(_runLoadMore());
}

std::vector<PointsAccountTabState::DateRangeOption> PointsAccountTabState::dateRangeOptions() {
  const DateTime now = AppDateUtils::localNow();
  const DateTime today = AppDateUtils::todayLocal();
  const int weekday = QDate(today.year(), today.month(), today.day()).dayOfWeek();  // 1 = Monday
  // Whole calendar days back from local midnights: across a change to or
  // from summer time a day is 23 or 25 hours long.
  const auto midnightBefore = [&today](int days) {
    // addDays() counts on the calendar and carries over months and years: one day before the first
    // of a month is the last day of the month before.
    const QDate date = QDate(today.year(), today.month(), today.day()).addDays(-days);
    return DateTime::local(date.year(), date.month(), date.day());
  };
  const DateTime yesterday = midnightBefore(1);
  // On a Wednesday, weekday is 3, so this week began 2 days back and last week 9 days back. On a
  // Monday it is 0 and 7, on a Sunday 6 and 13.
  const DateTime monday = midnightBefore(weekday - 1);
  const DateTime lastMonday = midnightBefore(weekday - 1 + 7);
  const DateTime monthStart = DateTime::local(today.year(), today.month(), 1);
  // January has no earlier month in its year, so it steps to December of the year before.
  const DateTime lastMonthStart = today.month() == 1 ? DateTime::local(today.year() - 1, 12, 1)
                                                     : DateTime::local(today.year(), today.month() - 1, 1);
  const DateTime yearStart = DateTime::local(today.year(), 1, 1);
  const DateTime lastYearStart = DateTime::local(today.year() - 1, 1, 1);
  using Range = BalanceProvider::DateRange;
  // Periods still running end at now; finished ones end one microsecond before the next begins, so
  // midnight itself lies in today's range and outside yesterday's. The labels must differ from
  // each other, because dateRangeSheetRows() finds the selected row by label.
  return {
      {QStringLiteral("全部时间"), std::nullopt},
      {QStringLiteral("今天"), Range{today, now, QStringLiteral("今天")}},
      {QStringLiteral("昨天"), Range{yesterday, today.addMicros(-1), QStringLiteral("昨天")}},
      {QStringLiteral("本周"), Range{monday, now, QStringLiteral("本周")}},
      {QStringLiteral("上周"), Range{lastMonday, monday.addMicros(-1), QStringLiteral("上周")}},
      {QStringLiteral("本月"), Range{monthStart, now, QStringLiteral("本月")}},
      {QStringLiteral("上月"), Range{lastMonthStart, monthStart.addMicros(-1), QStringLiteral("上月")}},
      {QStringLiteral("今年"), Range{yearStart, now, QStringLiteral("今年")}},
      {QStringLiteral("去年"), Range{lastYearStart, yearStart.addMicros(-1), QStringLiteral("去年")}},
  };
}

QVariantList PointsAccountTabState::dateRangeSheetRows() const {
  QVariantList list;
  for (const DateRangeOption& option : _shownDateOptions) {
    // Labels are compared instead of times: the range for today is rebuilt with a new end at each
    // opening and would no longer equal the one the provider holds.
    list.append(QVariantMap{{QStringLiteral("label"), option.label},
                            {QStringLiteral("selected"), option.label == dateRangeLabel()}});
  }
  return list;
}

QVariantList PointsAccountTabState::typeSheetRows() const {
  const std::optional<TransType> selected = _provider ? _provider->transTypeFilter() : std::nullopt;
  // The first row means no filter and moves the types down by one, so types[0] is row 1. Without a
  // provider this row is the selected one.
  QVariantList list{QVariantMap{{QStringLiteral("label"), QStringLiteral("全部类型")},
                                {QStringLiteral("selected"), !selected.has_value()}}};
  for (const TransTypeInfo& info : transTypes()) {
    list.append(QVariantMap{{QStringLiteral("label"), QString::fromUtf8(info.label)},
                            {QStringLiteral("selected"), selected == info.value}});
  }
  return list;
}

void PointsAccountTabState::chooseDateRange(int index) {
  // The index refers to the sheet as it was shown, so it is looked up in the stored options. A
  // list built anew could name other days if midnight had passed meanwhile.
  if (index < 0 || index >= static_cast<int>(_shownDateOptions.size())) return;
  const DateRangeOption option = _shownDateOptions[static_cast<std::size_t>(index)];
  if (_provider) _provider->setDateRange(option.range);
}

void PointsAccountTabState::chooseType(int index) {
  const auto& types = transTypes();
  // The upper bound is the size itself because of the extra first row: with five types, 0 to 5 are
  // valid and 5 means types[4].
  if (index < 0 || index > static_cast<int>(types.size())) return;
  if (!_provider) return;
  _provider->setTransTypeFilter(index == 0 ? std::nullopt
                                           : std::optional<TransType>(types[static_cast<std::size_t>(index - 1)].value));
}

ScreenFlow<> PointsAccountTabState::dateRangeDialogFlow() {
  DialogHost* host = dialogHost();
  if (!host) co_return;
  // Must be filled before dateRangeSheetRows(), which builds its rows from it; chooseDateRange()
  // needs the same list after the await.
  _shownDateOptions = dateRangeOptions();
  QVariantMap arguments;
  arguments.insert(QStringLiteral("rows"), dateRangeSheetRows());
  const QVariant chosen = co_await host->showDialog(QStringLiteral("PointsFilterSheet"), arguments);
  // A sheet closed without a choice gives an invalid variant. toInt() would turn that into 0, the
  // row for all dates, and the filter in force would be lost.
  if (!chosen.isValid()) co_return;
  chooseDateRange(chosen.toInt());
}

ScreenFlow<> PointsAccountTabState::typeFilterDialogFlow() {
  DialogHost* host = dialogHost();
  if (!host) co_return;
  QVariantMap arguments;
  arguments.insert(QStringLiteral("rows"), typeSheetRows());
  const QVariant chosen = co_await host->showDialog(QStringLiteral("PointsFilterSheet"), arguments);
  // As with the dates, 0 would remove the filter, so an invalid answer has to stop here.
  if (!chosen.isValid()) co_return;
  chooseType(chosen.toInt());
}

}  // namespace sonavi
