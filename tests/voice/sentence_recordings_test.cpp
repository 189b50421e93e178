// Where the learner's recordings of sentences live, and their clean-up.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "services/audio/sentence_recordings.h"
#include "support/temp_dir.h"
#include "voice_test_support.h"

namespace sonavi::test {
namespace {

// GoogleTest builds a new fixture for each test, so every test starts with an empty recordings
// folder in a temporary directory of its own.
class SentenceRecordingsTest : public ::testing::Test {
 protected:
  // Building SentenceRecordings does not create its folder (the last test in this file relies on
  // that), so the fixture makes it before put() writes there.
  void SetUp() override { QDir().mkpath(recordings.directory()); }
  // Joins the name to the folder by hand, not through pathFor(), so a test can also place files
  // that no plain id leads to, such as "a.b.wav" or ".hidden". The content is no real WAV; the
  // tests look only at names and existence.
  QString put(const QString& name, const QByteArray& bytes = "RIFF") {
    const QString path = recordings.directory() + QLatin1Char('/') + name;
    writeAll(path, bytes);
    return path;
  }

  TempDir dir;
  // Declared after `dir`, because members are initialised in declaration order and this one needs
  // the directory's path.
  SentenceRecordings recordings{dir.path()};
};

TEST_F(SentenceRecordingsTest, OnlyAPlainIdNamesAFileInTheRecordingsFolder) {
  // Files an id that climbs out would name: none of them is ever touched.
  writeAll(dir.file(QStringLiteral("x.wav")), "outside");
  writeAll(dir.file(QStringLiteral("recordings.wav")), "outside");
  // Lies inside the folder under just the name the refused id "a.b" would give, so has() and
  // remove() must answer false because of the id, not because a file is missing.
  put(QStringLiteral("a.b.wav"));
  // The longest allowed id and one a single character longer pin the limit from both sides. The
  // empty id counts as not plain too; joined blindly it would name ".wav".
  const struct {
    QString id;
    bool plain;
  } cases[] = {
      {QStringLiteral("s1"), true},
      {QStringLiteral("4f0c2b1e-9a7d-4c1b-8e2f-1234567890ab"), true},
      {QStringLiteral("A_b-9"), true},
      {QString(SentenceRecordings::kMaxIdLength, QLatin1Char('a')), true},
      {QString(), false},
      {QStringLiteral("../x"), false},
      {QStringLiteral(".."), false},
      {QStringLiteral("a/b"), false},
      {QStringLiteral("a\\b"), false},
      {QStringLiteral("a.b"), false},
      {dir.file(QStringLiteral("x")), false},
      {QStringLiteral("C:x"), false},
      {QStringLiteral(" s1"), false},
      {QStringLiteral("句子"), false},
      {QString(SentenceRecordings::kMaxIdLength + 1, QLatin1Char('a')), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id.toStdString());
    EXPECT_EQ(SentenceRecordings::isPlainId(c.id), c.plain);
    const auto path = recordings.pathFor(c.id);
    // An ASSERT, since the path is dereferenced below when the id is plain.
    ASSERT_EQ(path.has_value(), c.plain);
    if (c.plain) {
      EXPECT_EQ(*path, dir.path() + QStringLiteral("/recordings/") + c.id + QStringLiteral(".wav"));
    } else {
      EXPECT_FALSE(recordings.has(c.id));
      EXPECT_FALSE(recordings.remove(c.id));
    }
  }
  EXPECT_EQ(readAll(dir.file(QStringLiteral("x.wav"))), "outside");
  EXPECT_EQ(readAll(dir.file(QStringLiteral("recordings.wav"))), "outside");
  EXPECT_TRUE(QFileInfo::exists(recordings.directory() + QStringLiteral("/a.b.wav")));
}

// remove() reports whether it deleted something: false before the file exists, true once, false
// again. The second recording shows that only the named one goes.
TEST_F(SentenceRecordingsTest, ARecordingIsThereUntilRemoved) {
  EXPECT_FALSE(recordings.has(QStringLiteral("s1")));
  EXPECT_FALSE(recordings.remove(QStringLiteral("s1")));
  put(QStringLiteral("s1.wav"));
  put(QStringLiteral("s2.wav"));
  EXPECT_TRUE(recordings.has(QStringLiteral("s1")));
  EXPECT_TRUE(recordings.remove(QStringLiteral("s1")));
  EXPECT_FALSE(recordings.has(QStringLiteral("s1")));
  EXPECT_FALSE(recordings.remove(QStringLiteral("s1")));
  EXPECT_TRUE(recordings.has(QStringLiteral("s2")));
}

TEST_F(SentenceRecordingsTest, AFolderOfThatNameIsNoRecording) {
  QDir().mkpath(recordings.directory() + QStringLiteral("/s1.wav"));
  EXPECT_FALSE(recordings.has(QStringLiteral("s1")));
  EXPECT_FALSE(recordings.remove(QStringLiteral("s1")));
  // The predicate keeps no id at all, so the folder survives only because it is not a file.
  EXPECT_EQ(recordings.removeUnless([](const QString&) { return false; }), 0);
  EXPECT_TRUE(QFileInfo(recordings.directory() + QStringLiteral("/s1.wav")).isDir());
}

TEST_F(SentenceRecordingsTest, RemovingForDeletedSentencesTakesOnlyTheirRecordings) {
  put(QStringLiteral("s1.wav"));
  put(QStringLiteral("s2.wav"));
  put(QStringLiteral("s3.wav"));
  // The count is of files deleted, not ids given: s1 and s3 make 2, "../s2" is no plain id and s4
  // has no file. That s2.wav stays shows that a path is not cut down to its last part.
  EXPECT_EQ(recordings.removeFor({QStringLiteral("s1"), QStringLiteral("../s2"), QStringLiteral("s3"),
                                  QStringLiteral("s4")}),
            2);
  EXPECT_EQ(filesIn(recordings.directory()), QStringList{QStringLiteral("s2.wav")});
}

TEST_F(SentenceRecordingsTest, RemovingAllButTheLiveKeepsTheirRecordingsAndOneInProgress) {
  put(QStringLiteral("live.wav"));
  put(QStringLiteral("live.wav.Ab12Cd"));  // being recorded
  put(QStringLiteral("other.wav"));
  put(QStringLiteral("gone.wav"));
  put(QStringLiteral("gone.wav.Xy34Zw"));  // left by a recording cut off
  put(QStringLiteral("live.wavx"));
  put(QStringLiteral("notes.txt"));
  put(QStringLiteral(".hidden"));
  QDir().mkpath(recordings.directory() + QStringLiteral("/folder"));

  const QSet<QString> live = {QStringLiteral("live"), QStringLiteral("other"), QStringLiteral("absent")};
  // The 2 are gone.wav and its leftover gone.wav.Xy34Zw. A temporary file goes by the id before
  // ".wav.", so live.wav.Ab12Cd stays with its live sentence.
  EXPECT_EQ(recordings.removeUnless([&](const QString& id) { return live.contains(id); }), 2);
  // What is not named as a recording is not ours to remove.
  EXPECT_EQ(filesIn(recordings.directory()),
            (QStringList{QStringLiteral(".hidden"), QStringLiteral("live.wav"), QStringLiteral("live.wav.Ab12Cd"),
                         QStringLiteral("live.wavx"), QStringLiteral("notes.txt"), QStringLiteral("other.wav")}));
  // filesIn() lists no directories, so the folder needs a check of its own.
  EXPECT_TRUE(QFileInfo(recordings.directory() + QStringLiteral("/folder")).isDir());
}

// Does without the fixture, whose SetUp() would make the folder. A missing folder counts as an
// empty one, and none of these calls may create it.
TEST(SentenceRecordingsWithoutFolderTest, NothingIsThereAndNothingToRemove) {
  TempDir dir;
  SentenceRecordings recordings(dir.path());
  EXPECT_FALSE(recordings.has(QStringLiteral("s1")));
  EXPECT_EQ(recordings.removeUnless([](const QString&) { return false; }), 0);
  EXPECT_EQ(recordings.removeFor({QStringLiteral("s1")}), 0);
  EXPECT_FALSE(QFileInfo::exists(recordings.directory()));
}

}  // namespace
}  // namespace sonavi::test
