#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "heard_sound.h"
#include "platform/mpv_audio_player.h"
#include "platform/voice/qt_voice_backend.h"
#include "player_fixture.h"
#include "voice_test_support.h"

namespace sonavi::test {

// The player screen over the real player, libmpv playing to this program's
// PulseAudio server, whose sink is what the test hears (SinkCapture).
//
// The folder's files are made of sine tones, one tone a sentence, every
// tone of every file at a pitch of its own, so that what is heard tells
// which sentence of which file played, from where, and at what speed.
class ByEarTest : public PlayerTest {
 protected:
  // Each file: 0.4 s of silence, sentence A (a 2.8 s tone), 0.8 s of
  // silence, sentence B (a 2.8 s tone), 0.6 s of silence. A sentence's
  // times take 0.25 s of the silence on either side of its tone, so that it
  // lasts 3.3 s, longer than the shortest sentence that is not one with the
  // next (the setting's default, 3 s).
  static constexpr double kToneMs = 2800;
  static constexpr double kAStartMs = 400;
  static constexpr double kBStartMs = 4000;
  static constexpr double kMarginMs = 250;
  static double hzA(int file) { return 300 + 150 * file; }
  static double hzB(int file) { return hzA(file) + 75; }

  static void SetUpTestSuite() { initAudioEngine(); }
  void SetUp() override {
    server = &pulseServer();
    registerQtVoiceBackend();
    PlayerTest::SetUp();
    _player = nullptr;
    _audio.reset();
    _audioService = std::make_unique<AudioService>(
        std::make_unique<MpvAudioPlayer>(MpvAudioPlayer::Options{QStringLiteral("pulse")}));
    _audio = std::make_unique<AudioProvider>(*_audioService);
  }

  // Adds `count` files of two sentences each to the folder, in play order.
  void addToneFiles(int count) {
    for (int i = 0; i < count; ++i) {
      const QString name = QStringLiteral("lesson%1.wav").arg(i + 1);
      const QString path = _media.filePath(name);
      const QString a = _media.filePath(QStringLiteral("a%1.wav").arg(i));
      const QString b = _media.filePath(QStringLiteral("b%1.wav").arg(i));
      silence(_media.filePath("lead.wav"), "0.4");
      silence(_media.filePath("gap.wav"), "0.8");
      silence(_media.filePath("tail.wav"), "0.6");
      tone(a, hzA(i));
      tone(b, hzB(i));
      runTool(QStringLiteral("sox"), {_media.filePath("lead.wav"), a, _media.filePath("gap.wav"), b,
                                      _media.filePath("tail.wav"), path});
      auto file = addFile(_folder->id, name, 7, StorageType::external, path);
      addTimed(file->id, QStringLiteral("f%1a").arg(i), kAStartMs - kMarginMs, kAStartMs + kToneMs + kMarginMs,
               QStringLiteral("Sentence A of lesson %1").arg(i + 1));
      addTimed(file->id, QStringLiteral("f%1b").arg(i), kBStartMs - kMarginMs, kBStartMs + kToneMs + kMarginMs,
               QStringLiteral("Sentence B of lesson %1").arg(i + 1));
      files.push_back(file);
    }
  }

  // Runs the event loop until `count` sounds have been heard and the last
  // one has ended (nothing for quietMs after it), or timeoutMs passes.
  std::vector<HeardSound> hear(SinkCapture& capture, std::size_t count, int timeoutMs, double quietMs = 700) {
    std::vector<HeardSound> sounds;
    spinUntil(
        [&] {
          const QByteArray& samples = capture.samples();
          sounds = heardSounds(samples);
          if (sounds.size() < count) return false;
          const double capturedMs = static_cast<double>(samples.size()) / 32.0;
          const HeardSound& last = sounds[count - 1];
          return sounds.size() > count || capturedMs - (last.startMs + last.lengthMs) > quietMs;
        },
        timeoutMs);
    std::printf("[by ear] heard:\n%s\n", describe(sounds).c_str());
    return sounds;
  }

  PulseServer* server = nullptr;
  QTemporaryDir _media;
  std::vector<std::shared_ptr<AudioFile>> files;

 private:
  static void silence(const QString& path, const char* seconds) {
    runTool(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                    QStringLiteral("-c"), QStringLiteral("1"), path, QStringLiteral("trim"),
                                    QStringLiteral("0"), QString::fromLatin1(seconds)});
  }
  static void tone(const QString& path, double hz) {
    runTool(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                    QStringLiteral("-c"), QStringLiteral("1"), path, QStringLiteral("synth"),
                                    QString::number(kToneMs / 1000), QStringLiteral("sine"), QString::number(hz),
                                    QStringLiteral("vol"), QStringLiteral("0.5")});
  }
};

}  // namespace sonavi::test
