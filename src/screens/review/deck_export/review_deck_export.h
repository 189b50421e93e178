#pragma once

#include <QString>
#include <QtQml/qqmlregistration.h>
#include <atomic>
#include <memory>

#include "services/export/anki_deck_export.h"
#include "widgets/shared/file_picker.h"
#include "widgets/shared/screen_part.h"

namespace sonavi {

// The review tab's export of the pool as a deck for the flashcard program:
// the learner picks what goes in (the whole pool, one group, one folder's
// pooled sentences), where the file goes, and follows the clips being cut.
// The export belongs to the file the learner asked for, not to the screen:
// it runs to its end when the screen closes, and only its feedback is
// skipped then.
class ReviewDeckExport : public ScreenPart {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(bool running READ running NOTIFY exportChanged)
  Q_PROPERTY(QString status READ status NOTIFY exportChanged)
  Q_PROPERTY(int percent READ percent NOTIFY exportChanged)

 public:
  explicit ReviewDeckExport(ScreenState& screen);
  ~ReviewDeckExport() override;

  // The window's picker by default; tests give a scripted one.
  void setFilePicker(FilePicker* picker) { _picker = picker; }

  bool running() const { return _running; }
  // "正在导出 Anki 卡组：截取音频 3/14"; empty when no export runs.
  QString status() const { return _status; }
  int percent() const { return _percent; }

  Q_INVOKABLE void exportDeck() { start(exportFlow()); }
  Q_INVOKABLE void cancel();

  // The choices of the scope dialog: one map per choice (label, subtitle,
  // kind "all" | "group" | "folder", id), the whole pool first, then the
  // groups oldest first, then the folders in the library's order.
  static QVariantList scopeChoices();
  // "Sonavi 复习池.apkg" in the documents folder, or in the home folder.
  static QString suggestedPath(const QString& deckName);

  ScreenFlow<> exportFlow();

 signals:
  void exportChanged();

 private:
  FilePicker& _filePicker();

  FilePicker* _picker = nullptr;
  std::unique_ptr<FilePicker> _ownPicker;
  bool _running = false;
  QString _status;
  int _percent = 0;
  std::shared_ptr<std::atomic<bool>> _cancel;
};

}  // namespace sonavi
