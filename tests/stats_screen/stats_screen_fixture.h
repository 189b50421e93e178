/*
 * Gives the statistics screen tests a page state wired to real providers and a scripted dialog
 * host, on top of the store and clock of the base fixture. A test first writes records through the
 * helpers, then calls open(), and then reads the page through small functions that flatten its
 * nested variant lists into strings and maps. Those readers use the current page, so they need
 * open() to have run.
 */
#pragma once

#include <QVariantList>
#include <QVariantMap>
#include <memory>

#include "audio/audio_test_support.h"
#include "models/folder.h"
#include "models/group.h"
#include "screens/stats/stats_page.h"
#include "providers/folder_provider.h"
#include "providers/stats_provider.h"
#include "stats/stats_fixture.h"
#include "support/fake_dialog_host.h"

namespace sonavi::test {

// The statistics screen over a temporary store with the clock fixed on a
// Wednesday, 2024-05-15 10:30 local time; the state is built by open().
class StatsScreenTest : public StatsTest {
 protected:
  void SetUp() override {
    StatsTest::SetUp();
    _stats = std::make_unique<StatsProvider>();
    _folders = std::make_unique<FolderProvider>();
  }
  void TearDown() override {
    // The page holds plain pointers to both providers and must go before them; the providers in
    // turn go before the base class takes down the store.
    _page.reset();
    _stats.reset();
    _folders.reset();
    StatsTest::TearDown();
  }

  // Can be called again to stand for a screen shown anew: the old page is destroyed, while the
  // providers and what they remember stay.
  StatsPageState& open() {
    _page = std::make_unique<StatsPageState>();
    _page->setDialogHost(&_host);
    _page->setStatsProvider(_stats.get());
    _page->setFolderProvider(_folders.get());
    return *_page;
  }

  std::shared_ptr<Group> group(const QString& id, const QString& name, const DateTime& createdAt,
                               bool deleted = false) {
    auto g = std::make_shared<Group>();
    g->id = id;
    g->name = name;
    g->createdAt = createdAt;
    g->isDeleted = deleted;
    storage().addGroup(g);
    return g;
  }
  std::shared_ptr<Folder> folder(const QString& id, const QString& name) {
    auto f = std::make_shared<Folder>();
    f->id = id;
    f->name = name;
    f->createdAt = AppDateUtils::now();
    storage().addFolder(f);
    return f;
  }

  // Overview values in display order: 复习进度, 单词总数, 句子总数, 单词掌握率, 句子掌握率.
  QStringList overviewValues() const {
    QStringList values;
    for (const QVariant& item : _page->overviewItems()) values << item.toMap().value("value").toString();
    return values;
  }
  // The counts of one memory chart (0 = words, 1 = sentences) and their shares.
  QStringList memoryTexts(int chart) const {
    QStringList texts;
    const QVariantList boxes = _page->memoryCharts().at(chart).toMap().value("boxes").toList();
    for (const QVariant& box : boxes) {
      const QVariantMap b = box.toMap();
      // Joined as count and share, for example "1/33%".
      texts << b.value("count").toString() + "/" + b.value("percentText").toString();
    }
    return texts;
  }
  QVariantMap forecast(int i) const { return _page->forecastRows().at(i).toMap(); }
  // Every day cell of the heat map, oldest first.
  QVariantList heatmapDays() const {
    QVariantList days;
    for (const QVariant& column : _page->heatmapWeeks()) {
      for (const QVariant& cell : column.toList()) {
        // Cells marked empty only pad the first and last week and carry no day.
        if (!cell.toMap().value("empty").toBool()) days << cell;
      }
    }
    return days;
  }
  // A date outside the shown range gives an empty map, whose "count" reads as 0 just like a day
  // without reviews. Check another field too when the presence of the day matters.
  QVariantMap heatmapDay(const QDate& date) const {
    for (const QVariant& day : heatmapDays()) {
      if (day.toMap().value("date").toString() == date.toString(Qt::ISODate)) return day.toMap();
    }
    return {};
  }

  // The page points at the members declared above it. Members are destroyed in reverse order, so
  // it goes first here as well.
  FakeDialogHost _host;
  std::unique_ptr<StatsProvider> _stats;
  std::unique_ptr<FolderProvider> _folders;
  std::unique_ptr<StatsPageState> _page;
};

}  // namespace sonavi::test
