#pragma once

#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

#include "screens/player/player_context.h"
#include "services/cloud/asr_service.h"
#include "widgets/shared/file_picker.h"
#include "widgets/shared/screen_part.h"

namespace sonavi {

// Where the player's sentences come from besides the stored ones: a subtitle
// file the user picks, or cloud recognition of the uploaded audio. Either
// replaces the file's sentences; the page shows them when that file is still
// the loaded one.
class PlayerSources : public ScreenPart {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(bool isRecognising READ isRecognising NOTIFY recognitionChanged)
  Q_PROPERTY(QString recognitionStatus READ recognitionStatus NOTIFY recognitionChanged)
  Q_PROPERTY(QString recognitionProgress READ recognitionProgress NOTIFY recognitionChanged)

 public:
  // Recognises an uploaded file in the cloud (AsrService.triggerAndPoll).
  using Recogniser = std::function<QCoro::Task<AsrResult>(QString objectKey, QString audioFileId,
                                                          AsrService::AttemptCallback onAttempt,
                                                          AsrService::ContinueCallback askContinue)>;

  PlayerSources(ScreenState& screen, PlayerContext& context);
  ~PlayerSources() override;

  // The window's picker by default; tests give fakes.
  void setFilePicker(FilePicker* picker) { _picker = picker; }
  void setRecogniser(Recogniser recogniser) { _recogniser = std::move(recogniser); }

  bool isRecognising() const { return _isRecognising; }
  QString recognitionStatus() const { return _recognitionStatus; }
  // How far the service is: "已识别 30 秒 / 共 35 秒", "排队中，前面还有 2 个任务"; empty until it says.
  QString recognitionProgress() const { return _recognitionProgress; }
  // The recognition dialog's line on what it costs, from the audio's length in milliseconds (0: unknown).
  static QString costLine(std::int64_t audioMs);

  Q_INVOKABLE void importSubtitle() { start(importSubtitleFlow()); }
  Q_INVOKABLE void recognise() { start(cloudAsrRecogniseFlow()); }

  // --- flows (public so tests can await them) ---
  ScreenFlow<> importSubtitleFlow();
  ScreenFlow<> cloudAsrRecogniseFlow();

 signals:
  void recognitionChanged();

 private:
  FilePicker& _filePicker();
  QCoro::Task<AsrResult> _recognise(QString objectKey, QString fileId, AsrService::AttemptCallback onAttempt,
                                    AsrService::ContinueCallback askContinue, AsrService::ProgressCallback onProgress);
  // The file's length in milliseconds, as precisely as it is known here (0: unknown).
  std::int64_t _audioMs(const AudioFile& file) const;
  ScreenFlow<> _showMessage(QString title, QString message, QString confirmText);

  PlayerContext& _context;
  FilePicker* _picker = nullptr;
  std::unique_ptr<FilePicker> _ownPicker;
  Recogniser _recogniser;
  bool _isRecognising = false;
  QString _recognitionStatus;
  QString _recognitionProgress;
};

}  // namespace sonavi
