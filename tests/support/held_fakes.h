#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QVariant>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "screens/library/audio_transfer.h"
#include "support/temp_dir.h"
#include "widgets/shared/dialog_host.h"
#include "widgets/shared/dialog_result.h"
#include "widgets/shared/file_picker.h"

namespace sonavi::test {

// Every wait the fakes below hold open, oldest first. Nothing they do ends
// by itself: the test answers each wait, and the waiting coroutine resumes
// from the event loop, as a real dialog, picker or transfer would.
class HeldWaits {
 public:
  struct Held {
    QString what;
    DialogResult result;
  };

  DialogResult hold(const QString& what) {
    DialogResult result;
    _held.push_back({what, result});
    return result;
  }
  bool empty() const { return _held.empty(); }
  std::size_t size() const { return _held.size(); }
  QString oldest() const { return _held.empty() ? QString() : _held.front().what; }
  // Answers the oldest wait named `what`; false when none is held.
  bool answerFirst(const QString& what, const QVariant& value) {
    for (auto it = _held.begin(); it != _held.end(); ++it) {
      if (it->what != what) continue;
      Held held = *it;
      _held.erase(it);
      held.result.complete(value);
      return true;
    }
    return false;
  }
  void answerOldest(const QVariant& value) {
    Held held = _held.front();
    _held.pop_front();
    held.result.complete(value);
  }

 private:
  std::deque<Held> _held;
};

// Runs the event loop until `done` holds or five seconds have passed.
inline bool pumpUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// Dialogs that stay open until answered: "confirm:<title>" or "dialog:<view>".
class HeldDialogHost : public DialogHost {
 public:
  explicit HeldDialogHost(HeldWaits& waits) : _waits(waits) {}
  int shown = 0;  // dialogs and snack bars

  QCoro::Task<std::optional<bool>> confirm(ConfirmRequest request) override {
    ++shown;
    const DialogResult answer = _waits.hold(QStringLiteral("confirm:") + request.title);
    co_return toConfirmAnswer(co_await answer);
  }
  QCoro::Task<QVariant> showDialog(QString dialog, QVariantMap arguments) override {
    Q_UNUSED(arguments);
    ++shown;
    const DialogResult answer = _waits.hold(QStringLiteral("dialog:") + dialog);
    co_return co_await answer;
  }
  void showSnackBar(const QString&, std::chrono::milliseconds) override { ++shown; }

 private:
  HeldWaits& _waits;
};

class HeldFilePicker : public FilePicker {
 public:
  explicit HeldFilePicker(HeldWaits& waits) : _waits(waits) {}
  QCoro::Task<QStringList> pickFiles(FilePickRequest request) override {
    Q_UNUSED(request);
    const DialogResult answer = _waits.hold(QStringLiteral("picker"));
    co_return (co_await answer).toStringList();
  }
  QCoro::Task<QString> pickSavePath(FileSaveRequest request) override {
    Q_UNUSED(request);
    const DialogResult answer = _waits.hold(QStringLiteral("save"));
    co_return (co_await answer).toString();
  }

 private:
  HeldWaits& _waits;
};

// Transfers that report progress before and after their wait, so a
// progress report can also arrive after the screen is gone. "info" answers
// a map (invalid = no such object), "md5" a text, "upload" the object key,
// "download" the bytes of the copy.
class HeldTransfer : public AudioTransfer {
 public:
  explicit HeldTransfer(HeldWaits& waits) : _waits(waits) {}
  QString downloadDir;

  QCoro::Task<std::optional<QVariantMap>> getFileInfo(QString objectKey) override {
    Q_UNUSED(objectKey);
    const DialogResult answer = _waits.hold(QStringLiteral("info"));
    const QVariant value = co_await answer;
    if (!value.isValid()) co_return std::nullopt;
    co_return value.toMap();
  }
  QCoro::Task<QString> getFileMd5(QString path) override {
    Q_UNUSED(path);
    const DialogResult answer = _waits.hold(QStringLiteral("md5"));
    co_return (co_await answer).toString();
  }
  QCoro::Task<QString> uploadAudio(QString path, QString folderId, Progress progress) override {
    Q_UNUSED(path);
    Q_UNUSED(folderId);
    progress(1, 4);
    const DialogResult answer = _waits.hold(QStringLiteral("upload"));
    const QString key = (co_await answer).toString();
    progress(4, 4);
    co_return key;
  }
  QCoro::Task<QString> downloadAudio(QString objectKey, QString folderName, QString audioFileId, QString fileName,
                                     Progress progress) override {
    Q_UNUSED(objectKey);
    Q_UNUSED(folderName);
    progress(1, 4);
    const DialogResult answer = _waits.hold(QStringLiteral("download"));
    const QByteArray bytes = (co_await answer).toByteArray();
    progress(4, 4);
    const QString path = downloadDir + QStringLiteral("/") + audioFileId + QStringLiteral("_") + fileName;
    writeAll(path, bytes);
    co_return path;
  }
  QString friendlyError(const std::exception& error) const override { return QString::fromUtf8(error.what()); }

 private:
  HeldWaits& _waits;
};

}  // namespace sonavi::test
