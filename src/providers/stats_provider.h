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
};

}  // namespace sonavi
