#pragma once

// The real engine: libmpv with the silent output (ao=null plays in real time),
// on short files made here with espeak-ng and sox.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

#include "audio_test_support.h"
#include "models/audio_file.h"
#include "platform/mpv_audio_player.h"
#include "support/store_fixture.h"

namespace sonavi::test {

inline void runTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  ASSERT_TRUE(p.waitForFinished(30000)) << program.toStdString();
  ASSERT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
}

// Files shared by the engine tests, made once per test suite.
struct Media {
  QTemporaryDir dir;
  QString tone1;    // 1.000 s sine, wav
  QString tone2;    // 2.000 s sine, wav
  QString tone05;   // 0.5 s
  QString speech;   // espeak-ng, about 2.3 s, wav
  QString speechMp3;
  QString empty;    // zero bytes, .mp3
  QString text;     // not audio, .mp3
  QString missing;  // does not exist
};

inline Media*& media() {
  static Media* m = nullptr;
  return m;
}

inline std::unique_ptr<AudioPlayer> silentPlayer() {
  return std::make_unique<MpvAudioPlayer>(MpvAudioPlayer::Options{QStringLiteral("null")});
}

class MpvEngineFixture : public StoreTest {
 public:
  static void SetUpTestSuite() {
    initAudioEngine();
    registerAudioPlayerBackend(&silentPlayer);
    auto* m = new Media;
    media() = m;
    auto path = [m](const char* name) { return m->dir.filePath(QString::fromLatin1(name)); };
    m->tone1 = path("tone1.wav");
    m->tone2 = path("tone2.wav");
    m->tone05 = path("tone05.wav");
    m->speech = path("speech.wav");
    m->speechMp3 = path("speech.mp3");
    m->empty = path("empty.mp3");
    m->text = path("notes.mp3");
    m->missing = path("missing.mp3");
    const QStringList tone{"-n", "-r", "22050", "-c", "1"};
    runTool("sox", tone + QStringList{m->tone1, "synth", "1.0", "sine", "440"});
    runTool("sox", tone + QStringList{m->tone2, "synth", "2.0", "sine", "660"});
    runTool("sox", tone + QStringList{m->tone05, "synth", "0.5", "sine", "550"});
    runTool("espeak-ng", {"-w", m->speech, "Hello there, this is the first sentence."});
    runTool("sox", {m->speech, m->speechMp3});
    QFile(m->empty).open(QIODevice::WriteOnly);
    QFile t(m->text);
    t.open(QIODevice::WriteOnly);
    t.write("this is a shopping list, not audio\n");
  }
  static void TearDownTestSuite() {
    delete media();
    media() = nullptr;
  }

 protected:
  const Media& files() const { return *media(); }
};

inline bool waitForState(AudioPlayer& p, ProcessingState s, int timeoutMs) {
  return spinUntil([&] { return p.playerState().processingState == s; }, timeoutMs);
}

// A record of the folder "F" for a file at `path`.
inline std::shared_ptr<AudioFile> folderFile(const QString& id, const QString& path) {
  auto f = std::make_shared<AudioFile>();
  f->id = id;
  f->folderId = QStringLiteral("F");
  f->filePath = path;
  f->fileName = id;
  return f;
}

}  // namespace sonavi::test
