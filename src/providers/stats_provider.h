#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <vector>

#include "services/storage/storage_service.h"

namespace sonavi {

// State holder created once by the window; emits changed() after every change.
// Holds the group filter and the heat-map range of the statistics screen and
// assembles the figures that screen and the review home show.
class StatsProvider : public QObject {
  Q_OBJECT

 public:
  explicit StatsProvider(QObject* parent = nullptr);

  // Keys "todayReviewCount", "dueCount", "totalWords", "totalSentences",
  // "wordMatureRate", "sentenceMatureRate", "streak", in this order.
  struct TodayOverview {
    std::int64_t todayReviewCount = 0;
    std::int64_t dueCount = 0;
    std::int64_t totalWords = 0;
    std::int64_t totalSentences = 0;  // sentences in the review pool
    double wordMatureRate = 0.0;
    double sentenceMatureRate = 0.0;
    std::int64_t streak = 0;
    bool operator==(const TodayOverview&) const = default;
  };
  struct MemoryDistribution {  // keys "word" and "sentence"
    StorageService::MemoryStateDistribution word;
    StorageService::MemoryStateDistribution sentence;
    bool operator==(const MemoryDistribution&) const = default;
  };
  struct AudioFileStatsEntry {  // "fileName" followed by the file's figures
    QString fileName;
    StorageService::AudioFileStats stats;
    bool operator==(const AudioFileStatsEntry&) const = default;
  };

  // All for the selected group (every group when none is selected).
  TodayOverview getTodayOverview() const;
  MemoryDistribution getMemoryDistribution() const;
  StorageService::DateCounts getReviewPrediction() const;
  // 365 days with the full-year range, else 90.
  StorageService::DateCounts getHeatmapData() const;

  bool isFullYearRange() const { return _fullYearRange; }
  void toggleHeatmapRange();

  // Listening time on this device (every group: it belongs to no review item).
  struct ListeningOverview {
    std::int64_t todayMillis = 0;
    std::int64_t weekMillis = 0;  // Monday to today
    bool operator==(const ListeningOverview&) const = default;
  };
  ListeningOverview getListeningOverview() const;
  // Whole minutes listened per day, over the heat map's range.
  StorageService::DateCounts getListeningHeatmapData() const;
  // Whether the heat map shows listening minutes instead of reviews.
  bool heatmapShowsListening() const { return _heatmapShowsListening; }
  void toggleHeatmapKind();
  // "0 分钟", "不到 1 分钟", "25 分钟", "1 小时 5 分钟".
  static QString listeningText(std::int64_t millis);

  const std::optional<QString>& selectedGroupId() const { return _selectedGroupId; }
  // Notifies only when the selection changes.
  void setSelectedGroupId(const std::optional<QString>& groupId);
  // Tells the listeners to ask for every figure again (the screen's refresh).
  void notifyListeners() { emit changed(); }

  // Not filtered by group.
  StorageService::FolderStats getFolderStats(const QString& folderId) const;
  // One entry per file of the folder, in play order.
  std::vector<AudioFileStatsEntry> getAudioFileStatsList(const QString& folderId) const;

 signals:
  void changed();

 private:
  StorageService& _storage;
  std::optional<QString> _selectedGroupId;
  bool _fullYearRange = false;
  bool _heatmapShowsListening = false;
};

}  // namespace sonavi
