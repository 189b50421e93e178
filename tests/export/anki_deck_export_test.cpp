// The deck export, checked where it matters: the flashcard program's own
// library imports the package (a virtual environment made by scripts/setup;
// the test fails when it is missing), and the clips it holds are the spans
// of the sentences, cut from a real file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

#include "models/audio_file.h"
#include "models/ecdict_entry.h"
#include "models/folder.h"
#include "models/group.h"
#include "models/sentence.h"
#include "models/sentence_word.h"
#include "models/word.h"
#include "services/cloud/cloud_paths.h"
#include "services/cloud/ecdict_service.h"
#include "services/export/anki_deck_export.h"
#include "support/await_task.h"
#include "support/store_fixture.h"
#include "utils/app_exception.h"

namespace sonavi::test {
namespace {

using json = nlohmann::json;

// Runs a program to its end and returns its standard output. A failed start, a timeout, a crash
// and a non-zero exit code share one path: a non-fatal test failure that quotes standard error,
// then an empty array. The test goes on after that, so a caller that parses the output has to cope
// with an empty result.
QByteArray run(const QString& program, const QStringList& arguments, int timeoutMs = 60000) {
  QProcess p;
  p.start(program, arguments);
  // The exit status is tested before the exit code because Qt defines the code only for a normal
  // exit. waitForFinished() also returns false when the program could not start.
  if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << ' ' << arguments.join(' ').toStdString() << " failed: "
                  << p.readAllStandardError().toStdString();
    return {};
  }
  return p.readAllStandardOutput();
}

// soxi -D prints the length in seconds with a line break, which trimmed() takes off. If the
// program fails, the empty output converts to 0, which lies outside the caller's tolerance.
double soxSeconds(const QString& path) { return run(QStringLiteral("soxi"), {QStringLiteral("-D"), path}).trimmed().toDouble(); }

// The interpreter of the environment scripts/anki-check makes.
QString ankiPython() {
  // SONAVI_SPEECH_HOME is taken as it is, while XDG_CACHE_HOME gets "/sonavi" appended. With the
  // first unset and XDG_CACHE_HOME=/tmp/c the result is /tmp/c/sonavi/anki-venv/bin/python. A
  // variable that is set but empty counts as unset.
  const QByteArray moved = qgetenv("SONAVI_SPEECH_HOME");
  QString home = QString::fromLocal8Bit(moved);
  if (home.isEmpty()) {
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    home = (cache.isEmpty() ? QDir::homePath() + QStringLiteral("/.cache") : QString::fromLocal8Bit(cache)) +
           QStringLiteral("/sonavi");
  }
  return home + QStringLiteral("/anki-venv/bin/python");
}

// What differs from one test sentence to the next. The tests fill it by position in braces, so a
// change in the order of the fields has to reach them too.
struct SentenceCase {
  QString english;
  QString chinese;
  bool pooled;
  QString group;
};

// Makes real audio with espeak-ng and sox and stores records that point at it, so that an export
// has something to cut. Both programs must be found on the PATH.
class AnkiDeckExportTest : public StoreTest {
 protected:
  // The base class goes first, since the directory and the storage used below come from it.
  void SetUp() override {
    StoreTest::SetUp();
    CloudPaths::setDocumentsDirectory(_dir.path());
    auto g = std::make_shared<Group>();
    g->id = QStringLiteral("group_travel");
    g->name = QStringLiteral("旅行");
    g->createdAt = AppDateUtils::now();
    storage().addGroup(g);
  }

  // A spoken file of `count` one-second slots: slot i holds "number i".
  QString makeAudio(const QString& name, int count) {
    // One second of silence, mono at 22050 Hz. sox joins files only when their rate and channel
    // count agree, so this has to match what espeak-ng writes.
    const QString silence = _dir.file(name + QStringLiteral("_gap.wav"));
    run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("22050"),
                                QStringLiteral("-c"), QStringLiteral("1"), silence, QStringLiteral("trim"),
                                QStringLiteral("0"), QStringLiteral("1")});
    QStringList slotFiles;
    for (int i = 0; i < count; ++i) {
      const QString word = _dir.file(QStringLiteral("%1_%2.wav").arg(name).arg(i));
      // The spoken numbers count from one: slot 0 says "number 1", in line with the text "Number
      // 1" that fillPool() gives the sentence of slot 0.
      run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), word, QStringLiteral("number %1").arg(i + 1)});
      const QString slot = _dir.file(QStringLiteral("%1_slot%2.wav").arg(name).arg(i));
      // Each slot is exactly one second: the word, padded, then cut.
      run(QStringLiteral("sox"), {word, silence, slot, QStringLiteral("trim"), QStringLiteral("0"), QStringLiteral("1")});
      slotFiles << slot;
    }
    const QString mp3 = _dir.file(name + QStringLiteral(".mp3"));
    // Several inputs before one output make sox play them end to end, so slot i begins at i
    // seconds in the MP3.
    run(QStringLiteral("sox"), slotFiles + QStringList{mp3});
    return mp3;
  }

  // Stores a folder with one audio file in it. The path is only recorded, so it may name a file
  // that does not exist, which the test of uncuttable clips makes use of.
  void addFolderWithFile(const QString& folderId, const QString& fileId, const QString& path) {
    auto f = std::make_shared<Folder>();
    f->id = folderId;
    f->name = QStringLiteral("听力 ") + folderId;
    f->createdAt = AppDateUtils::now();
    storage().addFolder(f);
    auto a = std::make_shared<AudioFile>();
    a->id = fileId;
    a->folderId = folderId;
    a->filePath = path;
    a->fileName = QFileInfo(path).fileName();
    // The same recorded length for every file, whatever the audio really lasts. A sentence can
    // therefore lie within the recorded 20 and still be past the end of the sound.
    a->duration = 20;
    a->createdAt = AppDateUtils::now();
    storage().addAudioFile(a);
  }

  // Builds a sentence without storing it; the caller hands it to addSentences(). The id comes from
  // the file and the slot, and the clip names expected below contain it: slot 3 of file_a is
  // s_file_a_3, with the clip sonavi_s_file_a_3.mp3.
  std::shared_ptr<Sentence> sentence(const QString& fileId, int slot, const SentenceCase& c) {
    auto s = std::make_shared<Sentence>();
    s->id = QStringLiteral("s_%1_%2").arg(fileId).arg(slot);
    s->audioFileId = fileId;
    // Slot 3 runs from 3000 to 3800 ms. Stopping 200 ms before the next slot makes a clip of the
    // whole slot distinguishable from one of the sentence.
    s->startTime = slot * 1000.0;
    s->endTime = slot * 1000.0 + 800.0;
    s->englishText = c.english;
    s->chineseText = c.chinese;
    s->inReviewPool = c.pooled;
    s->groupId = c.group;
    if (c.pooled) s->nextReview = AppDateUtils::now();
    return s;
  }

  // Stores a word and links it to a sentence. The export takes the example sentence from that
  // link, while the word's group is its own and need not be that of the sentence.
  void addWord(const QString& text, const std::optional<QString>& meaning, const QString& group,
               const QString& fromSentence) {
    auto w = std::make_shared<Word>();
    w->word = text;
    w->meaning = meaning;
    w->groupId = group;
    w->nextReview = AppDateUtils::now();
    storage().addWord(w);
    auto link = std::make_shared<SentenceWord>();
    link->sentenceId = fromSentence;
    link->word = text;
    link->addedAt = AppDateUtils::now();
    storage().addSentenceWord(link);
  }

  // The JSON form of a meaning, from which the export fills separate phonetic and translation
  // fields. A meaning can also be plain text, as "more" has below.
  static QString entryJson(const QString& word, const QString& phonetic, const QString& translation) {
    EcdictEntry e;
    e.word = word;
    e.phonetic = phonetic;
    e.translation = translation;
    return QString::fromStdString(e.toJson().dump());
  }

  // 14 pooled sentences with clips in two folders (two of them in the group
  // 旅行), two outside the pool, and six words: a deck of 20 cards.
  void fillPool() {
    const QString a = makeAudio(QStringLiteral("a"), 12);
    const QString b = makeAudio(QStringLiteral("b"), 4);
    addFolderWithFile(QStringLiteral("folder_a"), QStringLiteral("file_a"), a);
    addFolderWithFile(QStringLiteral("folder_b"), QStringLiteral("file_b"), b);
    std::vector<std::shared_ptr<Sentence>> sentences;
    for (int i = 0; i < 12; ++i) {
      // Sentences 0 to 10 of file_a are pooled and 11 is not; with three of the four in file_b
      // that makes 14. The markup in the English text is there to see it escaped.
      const bool pooled = i < 11;
      sentences.push_back(sentence(QStringLiteral("file_a"), i,
                                   {QStringLiteral("Number %1 <b>& more</b>").arg(i + 1),
                                    QStringLiteral("第 %1 句").arg(i + 1), pooled,
                                    i < 2 ? QStringLiteral("group_travel") : Group::kDefaultId}));
    }
    for (int i = 0; i < 4; ++i) {
      // The line break in the Chinese text is a real newline, which has to arrive in the note as a
      // <br>.
      sentences.push_back(sentence(QStringLiteral("file_b"), i,
                                   {QStringLiteral("Number %1").arg(i + 1), QStringLiteral("乙 %1\n第二行").arg(i + 1),
                                    i < 3, Group::kDefaultId}));
    }
    storage().addSentences(sentences);
    // The doubled backslash puts the two characters \n into the translation, not a newline. The
    // export has to turn these into <br> as well.
    addWord(QStringLiteral("number"), entryJson(QStringLiteral("number"), QStringLiteral("'nʌmbə"),
                                                QStringLiteral("n. 数字\\nv. 编号")),
            QStringLiteral("group_travel"), QStringLiteral("s_file_a_0"));
    addWord(QStringLiteral("more"), QStringLiteral("更多"), Group::kDefaultId, QStringLiteral("s_file_a_1"));
    // These are linked to a sentence of folder_b, yet the folder scope is expected to hold no
    // words: a link alone does not bring a word into a folder's deck.
    for (const QString& w : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"), QStringLiteral("four")}) {
      addWord(w, entryJson(w, QStringLiteral("x"), QStringLiteral("数")), Group::kDefaultId, QStringLiteral("s_file_b_0"));
    }
    // The cached pronunciation of "number".
    QDir().mkpath(QFileInfo(EcdictService::pronunciationPath(QStringLiteral("number"))).path());
    const QString spoken = _dir.file(QStringLiteral("number.wav"));
    run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), spoken, QStringLiteral("number")});
    // sox picks the output format by the extension of the path. It does not create directories,
    // hence the mkpath() above.
    run(QStringLiteral("sox"), {spoken, EcdictService::pronunciationPath(QStringLiteral("number"))});
  }

  // Imports the package into a profile inside the test's directory and returns what the script
  // reports as JSON. If the script fails, run() has recorded the failure and an empty object comes
  // back.
  json importWithAnki(const QString& package) {
    const QString python = ankiPython();
    // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(QFileInfo(python).isExecutable())
        << python.toStdString() << " is missing: run scripts/setup (scripts/anki-check) to make it";
    const QString work = _dir.file(QStringLiteral("anki_profile"));
    QDir().mkpath(work);
    const QByteArray out =
        run(python, {QStringLiteral(SONAVI_EXPORT_TEST_DIR "/import_apkg.py"), package, work}, 120000);
    return out.isEmpty() ? json::object() : json::parse(out.toStdString());
  }
};

TEST_F(AnkiDeckExportTest, AnkiImportsTheWholePoolWithClipsFieldsAndPronunciation) {
  fillPool();
  const AnkiExportPlan plan = AnkiDeckExport::plan(storage(), AnkiExportScope::everything());
  ASSERT_EQ(plan.sentenceNotes, 14);
  ASSERT_EQ(plan.wordNotes, 6);
  std::vector<AnkiExportProgress> seen;
  const QString out = _dir.file(QStringLiteral("deck.apkg"));
  // The last argument is the cancel flag; null means that this run cannot be cancelled.
  const AnkiExportOutcome outcome =
      await(AnkiDeckExport::run(plan, out, [&](const AnkiExportProgress& p) { seen.push_back(p); }, nullptr));
  EXPECT_EQ(outcome.clips, 14);
  EXPECT_TRUE(outcome.clipFailures.isEmpty()) << outcome.clipFailures.join('\n').toStdString();
  ASSERT_FALSE(seen.empty());
  // Progress counts the clips, not the notes: it ends at 14 although the deck has 20 cards.
  EXPECT_EQ(seen.back().done, 14);
  EXPECT_EQ(seen.back().total, 14);
  EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral(".part")));

  const json deck = importWithAnki(out);
  // Stops here if the import gave nothing, since reading a missing key of a const json object is
  // undefined behaviour.
  ASSERT_TRUE(deck.contains("notes")) << deck.dump();
  EXPECT_EQ(deck["imported"], 20);
  EXPECT_EQ(deck["notes"].size(), 20u);
  EXPECT_TRUE(deck["missing_media"].empty()) << deck["missing_media"].dump();
  std::set<std::string> media(deck["media"].begin(), deck["media"].end());
  EXPECT_EQ(media.size(), 15u);  // 14 clips and one pronunciation

  int sentences = 0;
  int words = 0;
  for (const auto& note : deck["notes"]) {
    EXPECT_EQ(note["cards"], 1) << "one-way: one card per note";
    EXPECT_EQ(note["deck"], "Sonavi 复习池");
    const auto& f = note["fields"];
    if (note["type"] == "Sonavi 句子") {
      ++sentences;
      const std::string sound = f["音频"];
      // rfind() with position 0 tests whether the string starts with the prefix, without searching
      // further.
      ASSERT_EQ(sound.rfind("[sound:", 0), 0u) << sound;
      // Takes off the seven characters of "[sound:" and the closing bracket. "[sound:a.mp3]" has
      // 13 characters, so 5 are taken from position 7: "a.mp3".
      const std::string name = sound.substr(7, sound.size() - 8);
      ASSERT_TRUE(media.count(name)) << name;
      // The clip is the sentence's 800 ms, re-encoded, not the whole file.
      const double seconds = soxSeconds(QString::fromStdString(std::string(deck["media_dir"]) + "/" + name));
      // MP3 is stored in whole frames with padding, so the length is not exact. The range of 0.68
      // to 0.92 s still rules out the full one-second slot.
      EXPECT_NEAR(seconds, 0.8, 0.12) << name;
      if (name == "sonavi_s_file_a_3.mp3") {
        EXPECT_EQ(f["英文"], "Number 4 &lt;b&gt;&amp; more&lt;/b&gt;");
        EXPECT_EQ(f["中文"], "第 4 句");
      }
      if (name == "sonavi_s_file_b_1.mp3") {
        EXPECT_EQ(f["中文"], "乙 2<br>第二行");
      }
    } else {
      ASSERT_EQ(note["type"], "Sonavi 单词");
      ++words;
      // The word notes are told apart by their text, so their order in the deck does not matter.
      // This one has every field filled: its meaning is entry JSON, its pronunciation is cached
      // and its link leads to the first sentence of file_a.
      if (f["单词"] == "number") {
        EXPECT_EQ(f["音标"], "'nʌmbə");
        EXPECT_EQ(f["释义"], "n. 数字<br>v. 编号");
        EXPECT_EQ(f["发音"], "[sound:sonavi_word_number.mp3]");
        EXPECT_TRUE(media.count("sonavi_word_number.mp3"));
        EXPECT_EQ(f["例句"], "Number 1 &lt;b&gt;&amp; more&lt;/b&gt;");
        EXPECT_EQ(f["例句翻译"], "第 1 句");
      } else if (f["单词"] == "more") {
        EXPECT_EQ(f["释义"], "更多") << "a plain-text meaning is kept as it is";
        EXPECT_EQ(f["音标"], "");
        EXPECT_EQ(f["发音"], "") << "no pronunciation cached";
        EXPECT_EQ(f["例句"], "Number 2 &lt;b&gt;&amp; more&lt;/b&gt;");
      }
    }
  }
  // The total of 20 was checked above; this pins how it splits between the two note types.
  EXPECT_EQ(sentences, 14);
  EXPECT_EQ(words, 6);
}

TEST_F(AnkiDeckExportTest, ScopesTakeTheirPartOfThePool) {
  fillPool();
  struct Case {
    const char* name;
    AnkiExportScope scope;
    int sentences;
    int words;
    QString deckName;
  };
  // The group rows divide the pool: 2 + 12 sentences and 1 + 5 words give the 14 and 6 of "all".
  // The 12 are sentences 2 to 10 of file_a and three of file_b. An unknown folder gives an empty
  // plan, not an error, and its id stands in for the name.
  const std::vector<Case> cases = {
      {"all", AnkiExportScope::everything(), 14, 6, QStringLiteral("Sonavi 复习池")},
      {"group", AnkiExportScope::ofGroup(QStringLiteral("group_travel")), 2, 1, QStringLiteral("Sonavi · 旅行")},
      {"default group", AnkiExportScope::ofGroup(Group::kDefaultId), 12, 5, QStringLiteral("Sonavi · default")},
      {"folder", AnkiExportScope::ofFolder(QStringLiteral("folder_b")), 3, 0, QStringLiteral("Sonavi · 听力 folder_b")},
      {"unknown folder", AnkiExportScope::ofFolder(QStringLiteral("nope")), 0, 0, QStringLiteral("Sonavi · nope")},
  };
  // The scope sheet's counts, from one pass, agree with the plans.
  const AnkiDeckExport::ScopeCounts counts = AnkiDeckExport::countScopes(storage());
  EXPECT_EQ(counts.all.sentences, 14);
  EXPECT_EQ(counts.all.words, 6);
  EXPECT_EQ(counts.byGroup.at(QStringLiteral("group_travel")).sentences, 2);
  EXPECT_EQ(counts.byGroup.at(QStringLiteral("group_travel")).words, 1);
  EXPECT_EQ(counts.byGroup.at(Group::kDefaultId).sentences, 12);
  EXPECT_EQ(counts.byFolder.at(QStringLiteral("folder_b")).sentences, 3);
  // A folder that does not exist has no entry at all, so count() is used here; at() would throw.
  EXPECT_EQ(counts.byFolder.count(QStringLiteral("nope")), 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AnkiExportPlan plan = AnkiDeckExport::plan(storage(), c.scope);
    EXPECT_EQ(plan.sentenceNotes, c.sentences);
    EXPECT_EQ(plan.wordNotes, c.words);
    // Clips belong to sentences. A word adds a note but no clip, even when it has a pronunciation.
    EXPECT_EQ(plan.clips.size(), std::size_t(c.sentences));
    EXPECT_EQ(plan.package.notes.size(), std::size_t(c.sentences + c.words));
    // SetUp() names only the travel group, so the name in the default row is just a marker that
    // skips this check.
    if (c.deckName != QStringLiteral("Sonavi · default")) {
      EXPECT_EQ(plan.package.deckName, c.deckName);
    }
  }
}

TEST_F(AnkiDeckExportTest, MediaNamesAreSafeAndTheSameInEveryExport) {
  // A word whose text is no file name: its pronunciation gets a name from
  // the text's hash, fixed across runs, so a second import finds the file.
  const QString pronunciation = EcdictService::pronunciationPath(QStringLiteral("don't"));
  QDir().mkpath(QFileInfo(pronunciation).path());
  // Only the plan is made here and no export runs, so the bytes need not be playable audio.
  writeAll(pronunciation, "ID3 spoken");
  auto w = std::make_shared<Word>();
  w->word = QStringLiteral("don't");
  w->nextReview = AppDateUtils::now();
  storage().addWord(w);
  const AnkiExportPlan plan = AnkiDeckExport::plan(storage(), AnkiExportScope::everything());
  ASSERT_EQ(plan.package.media.size(), 1u);
  // The apostrophe becomes an underscore and a 12-digit hash follows. The full name is written out
  // so that a change to the naming scheme fails here, since a deck imported earlier would hold the
  // file under the old name.
  EXPECT_EQ(plan.package.media[0].name, QStringLiteral("sonavi_word_don_t_b0d1d894a4ae.mp3"));
  EXPECT_EQ(plan.package.notes[0].fields[3], QStringLiteral("[sound:sonavi_word_don_t_b0d1d894a4ae.mp3]"));
}

TEST_F(AnkiDeckExportTest, SentencesWhoseClipCannotBeCutKeepTheirCardWithoutAudio) {
  const QString a = makeAudio(QStringLiteral("a"), 2);
  addFolderWithFile(QStringLiteral("folder_a"), QStringLiteral("file_a"), a);
  addFolderWithFile(QStringLiteral("folder_gone"), QStringLiteral("file_gone"), _dir.file(QStringLiteral("gone.mp3")));
  // One sentence for each outcome: a clip that can be cut, a span from 9.0 to 9.8 s in a
  // two-second file, and an audio file that is not there.
  auto inside = sentence(QStringLiteral("file_a"), 0, {QStringLiteral("Fine"), QStringLiteral("好"), true, Group::kDefaultId});
  // Past the end of the two-second file: nothing to cut.
  auto past = sentence(QStringLiteral("file_a"), 9, {QStringLiteral("Late"), QStringLiteral("晚"), true, Group::kDefaultId});
  auto missing = sentence(QStringLiteral("file_gone"), 0, {QStringLiteral("Gone"), QStringLiteral("无"), true, Group::kDefaultId});
  storage().addSentences({inside, past, missing});

  const AnkiExportPlan plan = AnkiDeckExport::plan(storage(), AnkiExportScope::everything());
  // Only the missing file is known when the plan is made. The span past the end shows up when the
  // clip is cut, so it is counted in clipFailures instead.
  EXPECT_EQ(plan.sentencesWithoutAudio, 1);
  const QString out = _dir.file(QStringLiteral("deck.apkg"));
  const AnkiExportOutcome outcome = await(AnkiDeckExport::run(plan, out, nullptr, nullptr));
  EXPECT_EQ(outcome.clips, 1);
  ASSERT_EQ(outcome.clipFailures.size(), 1);
  EXPECT_TRUE(outcome.clipFailures[0].contains(QStringLiteral("9.0"))) << outcome.clipFailures[0].toStdString();

  const json deck = importWithAnki(out);
  ASSERT_EQ(deck["notes"].size(), 3u) << deck.dump();
  EXPECT_TRUE(deck["missing_media"].empty()) << deck["missing_media"].dump();
  EXPECT_EQ(deck["media"].size(), 1u);
  for (const auto& note : deck["notes"]) {
    // All three cards must be there, and just the one whose clip was cut may have a sound field
    // that is not empty.
    const bool withAudio = note["fields"]["英文"] == "Fine";
    EXPECT_EQ(std::string(note["fields"]["音频"]).empty(), !withAudio) << note.dump();
  }
}

TEST_F(AnkiDeckExportTest, AnEmptyPoolIsAnErrorAndLeavesNoFile) {
  const AnkiExportPlan plan = AnkiDeckExport::plan(storage(), AnkiExportScope::everything());
  const QString out = _dir.file(QStringLiteral("deck.apkg"));
  try {
    await(AnkiDeckExport::run(plan, out, nullptr, nullptr));
    // Without this the test would pass if run() returned normally. FAIL() returns from the test
    // and throws nothing by default, so the handler below does not catch it.
    FAIL() << "an empty deck was written";
  } catch (const AppException& e) {
    EXPECT_TRUE(e.message().contains(QStringLiteral("没有可导出的卡片"))) << e.message().toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(out));
  EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral(".part")));
}

TEST_F(AnkiDeckExportTest, ACancelledExportLeavesTheChosenFileAsItWas) {
  fillPool();
  const QString out = _dir.file(QStringLiteral("deck.apkg"));
  writeAll(out, "earlier deck");
  // Atomic and shared, as the export works on another thread while the progress callback sets the
  // flag.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  const AnkiExportPlan plan = AnkiDeckExport::plan(storage(), AnkiExportScope::everything());
  // The first progress report sets the flag, so the cancellation arrives after the export has
  // started. It is reported in the outcome and not thrown, unlike the empty pool.
  const AnkiExportOutcome outcome =
      await(AnkiDeckExport::run(plan, out, [&](const AnkiExportProgress&) { cancel->store(true); }, cancel));
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_EQ(readAll(out), QByteArray("earlier deck"));
  EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral(".part")));
}

}  // namespace
}  // namespace sonavi::test
