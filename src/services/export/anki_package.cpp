/*
 * Builds an importable flashcard deck in two stages: a SQLite collection written to a work
 * directory, then a zip holding that collection, the media files and a map from entry numbers to
 * media names. writeAnkiPackage drives both; writeCollection fills the database from an
 * AnkiPackage, with helpers producing the note types, decks and options that sit as JSON text in
 * the single col row. The deck id chosen there ties note types, deck entry and cards together.
 * Failures surface as AppException, and the SQLite handles belong to smart pointers, so a throw
 * releases them. ankiFieldText turns text into field HTML, and plainText reduces such HTML to text
 * again for sorting and checksums.
 */
#include "services/export/anki_package.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <memory>

#include "services/export/zip_writer.h"
#include "utils/app_exception.h"

namespace sonavi {

namespace {

using json = nlohmann::ordered_json;

// writeCollection writes the map keys for the default deck and its options as the literal "1", so
// changing this id or the config id means changing those keys too.
constexpr std::int64_t kDefaultDeckId = 1;
constexpr std::int64_t kDefaultConfigId = 1;
constexpr int kSchemaVersion = 11;
// Joins a note's fields into the flds column. Field text must not contain this character, or the
// note would split into more fields than its type has.
constexpr char kFieldSeparator = '\x1f';

// The INSERT statements name no columns, so their values depend on this column order. sfld is
// declared integer but receives text: SQLite's type affinity stores text that looks like a number
// as a number and keeps other text as it is.
const char* const kSchema = R"sql(
CREATE TABLE col (id integer PRIMARY KEY, crt integer NOT NULL, mod integer NOT NULL, scm integer NOT NULL,
  ver integer NOT NULL, dty integer NOT NULL, usn integer NOT NULL, ls integer NOT NULL, conf text NOT NULL,
  models text NOT NULL, decks text NOT NULL, dconf text NOT NULL, tags text NOT NULL);
CREATE TABLE notes (id integer PRIMARY KEY, guid text NOT NULL, mid integer NOT NULL, mod integer NOT NULL,
  usn integer NOT NULL, tags text NOT NULL, flds text NOT NULL, sfld integer NOT NULL, csum integer NOT NULL,
  flags integer NOT NULL, data text NOT NULL);
CREATE TABLE cards (id integer PRIMARY KEY, nid integer NOT NULL, did integer NOT NULL, ord integer NOT NULL,
  mod integer NOT NULL, usn integer NOT NULL, type integer NOT NULL, queue integer NOT NULL, due integer NOT NULL,
  ivl integer NOT NULL, factor integer NOT NULL, reps integer NOT NULL, lapses integer NOT NULL,
  left integer NOT NULL, odue integer NOT NULL, odid integer NOT NULL, flags integer NOT NULL, data text NOT NULL);
CREATE TABLE revlog (id integer PRIMARY KEY, cid integer NOT NULL, usn integer NOT NULL, ease integer NOT NULL,
  ivl integer NOT NULL, lastIvl integer NOT NULL, factor integer NOT NULL, time integer NOT NULL,
  type integer NOT NULL);
CREATE TABLE graves (usn integer NOT NULL, oid integer NOT NULL, type integer NOT NULL);
CREATE INDEX ix_notes_usn ON notes (usn);
CREATE INDEX ix_cards_usn ON cards (usn);
CREATE INDEX ix_revlog_usn ON revlog (usn);
CREATE INDEX ix_cards_nid ON cards (nid);
CREATE INDEX ix_cards_sched ON cards (did, queue, due);
CREATE INDEX ix_revlog_cid ON revlog (cid);
CREATE INDEX ix_notes_csum ON notes (csum);
)sql";

// sqlite3_close refuses to close a connection that still has unfinalized statements, so a
// Statement has to go before its Db. Declaring the Db first gives that order when an exception
// unwinds the scope.
struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Reads the connection's latest error, so call it before another call on the same connection can
// replace that error.
[[noreturn]] void fail(sqlite3* db, const char* what) {
  throw AppException(QStringLiteral("写入卡组数据库失败（%1）: %2")
                         .arg(QLatin1String(what), QString::fromUtf8(sqlite3_errmsg(db))));
}

void exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(db, "exec");
}

// On failure SQLite leaves the statement pointer null, so there is nothing to finalize when fail
// throws.
Statement prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) fail(db, "prepare");
  return Statement(s);
}

// SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is needed because callers pass
// temporaries that are gone before step runs. An empty QByteArray still yields a non-null pointer,
// so it is bound as empty text and not as NULL, which the NOT NULL columns would refuse.
void bindText(sqlite3_stmt* s, int index, const QByteArray& text) {
  sqlite3_bind_text(s, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// Runs one insert and readies the statement for the next row. Clearing the bindings means a
// parameter forgotten later arrives as NULL and not as the previous row's value.
void step(sqlite3* db, sqlite3_stmt* s) {
  if (sqlite3_step(s) != SQLITE_DONE) fail(db, "insert");
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
}

// The sort field as the program compares it: without tags and sound references.
QString plainText(const QString& html) {
  static const QRegularExpression sound(QStringLiteral("\\[sound:[^\\]]*\\]"));
  static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
  QString text = html;
  text.replace(sound, QString());
  // Becomes a space before the general tag removal, so that "one<br>two" gives "one two" and not
  // "onetwo".
  text.replace(QStringLiteral("<br>"), QStringLiteral(" "));
  // Tags go before the entities are decoded; otherwise escaped text such as "&lt;b&gt;" would turn
  // into a tag and be lost.
  text.replace(tag, QString());
  text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
  text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
  text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
  text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
  // The ampersand is decoded last. "&amp;lt;" stands for the literal text "&lt;" and ends as that;
  // decoding it first would leave "&lt;" for the earlier step to turn into "<".
  text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  return text.trimmed();
}

// The first 8 hex digits of the SHA-1 of the plain sort field, as a number:
// how duplicates are found.
std::int64_t fieldChecksum(const QString& plain) {
  const QByteArray sha = QCryptographicHash::hash(plain.toUtf8(), QCryptographicHash::Sha1);
  std::int64_t v = 0;
  // Takes the first four bytes, highest first: 01 02 03 04 gives 0x01020304, or 16909060. The cast
  // to unsigned matters where char is signed, since a byte of 0x80 or more would otherwise set all
  // the upper bits.
  for (int i = 0; i < 4; ++i) v = (v << 8) | std::uint8_t(sha[i]);
  return v;
}

// Describes one note type with a single template. The "ord" of each field is its index in
// type.fields, the same order in which a note's fields are joined. Empty lists are spelled
// json::array() because empty braces would not produce an array.
json noteTypeJson(const AnkiNoteType& type, std::int64_t deckId, std::int64_t modSeconds) {
  json fields = json::array();
  for (int i = 0; i < type.fields.size(); ++i) {
    fields.push_back({{"name", type.fields[i].toStdString()}, {"ord", i}, {"sticky", false}, {"rtl", false},
                      {"font", "Arial"}, {"size", 20}, {"media", json::array()}});
  }
  json templates = json::array();
  templates.push_back({{"name", "Card 1"},
                       {"ord", 0},
                       {"qfmt", type.questionFormat.toStdString()},
                       {"afmt", type.answerFormat.toStdString()},
                       {"bqfmt", ""},
                       {"bafmt", ""},
                       {"did", nullptr},
                       {"bfont", ""},
                       {"bsize", 0}});
  // "sortf" 0 names the first field as the sort field, which is also the one writeCollection
  // passes to plainText; the two must change together. The "id" has to equal both the key in the
  // models map and the mid of the notes.
  return {{"id", type.id},
          {"name", type.name.toStdString()},
          {"type", 0},
          {"mod", modSeconds},
          {"usn", -1},
          {"sortf", 0},
          {"did", deckId},
          {"tmpls", templates},
          {"flds", fields},
          {"css", type.css.toStdString()},
          {"latexPre", "\\documentclass[12pt]{article}\n\\special{papersize=3in,5in}\n\\usepackage[utf8]{inputenc}\n"
                       "\\usepackage{amssymb,amsmath}\n\\pagestyle{empty}\n\\setlength{\\parindent}{0in}\n"
                       "\\begin{document}\n"},
          {"latexPost", "\\end{document}"},
          {"latexsvg", false},
          {"req", json::array({json::array({0, "any", json::array({0})})})},
          {"tags", json::array()},
          {"vers", json::array()}};
}

// The {0, 0} pairs become JSON arrays, since a brace list turns into an object only when its
// elements are pairs that start with a string.
json deckJson(std::int64_t id, const QString& name, std::int64_t modSeconds) {
  return {{"id", id},
          {"mod", modSeconds},
          {"name", name.toStdString()},
          {"usn", -1},
          {"lrnToday", {0, 0}},
          {"revToday", {0, 0}},
          {"newToday", {0, 0}},
          {"timeToday", {0, 0}},
          {"collapsed", false},
          {"browserCollapsed", false},
          {"desc", ""},
          {"dyn", 0},
          {"conf", kDefaultConfigId},
          {"extendNew", 0},
          {"extendRev", 0}};
}

// Both decks point to this entry through their "conf" value, so its id must match the key it gets
// in dconf.
json deckConfigJson() {
  return {{"id", kDefaultConfigId},
          {"mod", 0},
          {"name", "Default"},
          {"usn", 0},
          {"maxTaken", 60},
          {"autoplay", true},
          {"timer", 0},
          {"replayq", true},
          {"dyn", false},
          {"new",
           {{"bury", false},
            {"delays", {1.0, 10.0}},
            {"initialFactor", 2500},
            {"ints", {1, 4, 0}},
            {"order", 1},
            {"perDay", 20}}},
          {"rev", {{"bury", false}, {"ease4", 1.3}, {"ivlFct", 1.0}, {"maxIvl", 36500}, {"perDay", 200},
                   {"hardFactor", 1.2}}},
          {"lapse", {{"delays", {10.0}}, {"leechAction", 1}, {"leechFails", 8}, {"minInt", 1}, {"mult", 0.0}}}};
}

// Returns the name unchanged or throws. "clip_1.mp3" passes, while "a/b.mp3" and ".hidden" are
// refused, so a media name cannot carry a directory part.
QString safeMediaName(const QString& name) {
  static const QRegularExpression ok(QStringLiteral("^[A-Za-z0-9._-]+$"));
  if (!ok.match(name).hasMatch() || name.startsWith(QLatin1Char('.'))) {
    throw AppException(QStringLiteral("媒体文件名无效: ") + name);
  }
  return name;
}

void writeCollection(const AnkiPackage& package, const QString& dbPath) {
  // A database left over from an earlier run would make the CREATE TABLE statements fail.
  QFile::remove(dbPath);
  sqlite3* raw = nullptr;
  if (sqlite3_open(dbPath.toUtf8().constData(), &raw) != SQLITE_OK) {
    // sqlite3_open usually hands back a connection even when it fails, and that one has to be
    // closed as well.
    Db closer(raw);
    throw AppException(QStringLiteral("无法创建卡组数据库: ") + dbPath);
  }
  Db db(raw);
  exec(db.get(), kSchema);
  // One transaction covers all rows, which spares a disk sync per insert. If a note is refused
  // below, the throw closes the connection before COMMIT and the rows are rolled back.
  exec(db.get(), "BEGIN");

  // A single clock reading feeds the deck id and the note ids, which keeps them apart: if it were
  // 1000, the deck would be 1000 and three notes 1001, 1002 and 1003.
  const std::int64_t nowMs = QDateTime::currentMSecsSinceEpoch();
  const std::int64_t nowSeconds = nowMs / 1000;
  const std::int64_t deckId = nowMs;

  json models = json::object();
  // The type's id is the key, so ids must differ within a package; a repeated id would overwrite
  // the earlier type.
  for (const AnkiNoteType& type : package.noteTypes) models[std::to_string(type.id)] = noteTypeJson(type, deckId, nowSeconds);
  json decks = json::object();
  decks["1"] = deckJson(kDefaultDeckId, QStringLiteral("Default"), nowSeconds);
  decks[std::to_string(deckId)] = deckJson(deckId, package.deckName, nowSeconds);
  json dconf = json::object();
  dconf["1"] = deckConfigJson();
  // "nextPos" continues after the positions given out below: three notes take 1 to 3, leaving 4.
  // "curModel" is null when the package has no note types.
  const json conf = {{"nextPos", std::int64_t(package.notes.size()) + 1}, {"estTimes", true},
                     {"activeDecks", {deckId}}, {"sortType", "noteFld"}, {"timeLim", 0},
                     {"sortBackwards", false}, {"addToCur", true}, {"curDeck", deckId},
                     {"newBump", true}, {"newSpread", 0}, {"dueCounts", true},
                     {"curModel", package.noteTypes.empty() ? json(nullptr) : json(package.noteTypes[0].id)},
                     {"collapseTime", 1200}};
  // Day 0 of the collection: today's local midnight.
  const std::int64_t created = QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch();

  {
    Statement col = prepare(db.get(), "INSERT INTO col VALUES (1, ?, ?, ?, ?, 0, 0, 0, ?, ?, ?, ?, '{}')");
    sqlite3_bind_int64(col.get(), 1, created);
    sqlite3_bind_int64(col.get(), 2, nowMs);
    sqlite3_bind_int64(col.get(), 3, nowMs);
    sqlite3_bind_int(col.get(), 4, kSchemaVersion);
    bindText(col.get(), 5, QByteArray::fromStdString(conf.dump()));
    bindText(col.get(), 6, QByteArray::fromStdString(models.dump()));
    bindText(col.get(), 7, QByteArray::fromStdString(decks.dump()));
    bindText(col.get(), 8, QByteArray::fromStdString(dconf.dump()));
    step(db.get(), col.get());
  }

  Statement note = prepare(db.get(), "INSERT INTO notes VALUES (?, ?, ?, ?, -1, ?, ?, ?, ?, 0, '')");
  Statement card =
      prepare(db.get(), "INSERT INTO cards VALUES (?, ?, ?, 0, ?, -1, 0, 0, ?, 0, 0, 0, 0, 0, 0, 0, 0, '')");
  std::int64_t position = 1;
  for (const AnkiNote& n : package.notes) {
    // Checked before indexing. Together with the field count check below, it keeps a note from
    // pointing at a missing type or carrying fields that its type does not define.
    if (n.noteType >= package.noteTypes.size()) throw AppException(QStringLiteral("卡片的笔记类型无效"));
    const AnkiNoteType& type = package.noteTypes[n.noteType];
    if (n.fields.size() != type.fields.size()) throw AppException(QStringLiteral("卡片的字段数与笔记类型不符"));
    // Note and card ids are creation times in milliseconds, one apart.
    const std::int64_t id = nowMs + position;
    const QString sortField = plainText(n.fields.value(0));
    QStringList tags;
    // Spaces separate tags in the column, so one inside a tag becomes an underscore: "unit 3" is
    // stored as "unit_3".
    for (const QString& t : n.tags) tags << QString(t).replace(QLatin1Char(' '), QLatin1Char('_'));
    sqlite3_bind_int64(note.get(), 1, id);
    bindText(note.get(), 2, n.guid.toUtf8());
    sqlite3_bind_int64(note.get(), 3, type.id);
    sqlite3_bind_int64(note.get(), 4, nowSeconds);
    // The list has a space at both ends as well as between tags, so "a" and "b" become " a b ". No
    // tags gives empty text.
    bindText(note.get(), 5, tags.isEmpty() ? QByteArray() : (" " + tags.join(QLatin1Char(' ')) + " ").toUtf8());
    bindText(note.get(), 6, n.fields.join(QLatin1Char(kFieldSeparator)).toUtf8());
    bindText(note.get(), 7, sortField.toUtf8());
    sqlite3_bind_int64(note.get(), 8, fieldChecksum(sortField));
    step(db.get(), note.get());

    // The card reuses the note's id, which cannot clash because the tables are separate. Its due
    // value is the position, so new cards follow the order of package.notes.
    sqlite3_bind_int64(card.get(), 1, id);
    sqlite3_bind_int64(card.get(), 2, id);
    sqlite3_bind_int64(card.get(), 3, deckId);
    sqlite3_bind_int64(card.get(), 4, nowSeconds);
    sqlite3_bind_int64(card.get(), 5, position);
    step(db.get(), card.get());
    ++position;
  }
  // Both statements are finalized here, ahead of the commit and of the connection closing at the
  // end of the function.
  note.reset();
  card.reset();
  exec(db.get(), "COMMIT");
}

}  // namespace

QString ankiFieldText(const QString& text) {
  // Escaping comes first, or the <br> tags added next would be escaped too. "\r\n" is replaced
  // before "\n" so that no carriage return stays behind: "a<b\r\nc" becomes "a&lt;b<br>c".
  QString html = text.toHtmlEscaped();
  html.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
  html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  return html;
}

void writeAnkiPackage(const AnkiPackage& package, const QString& workDirectory, const QString& outPath) {
  const QString dbPath = QDir(workDirectory).filePath(QStringLiteral("collection.anki2"));
  // The database is complete before ZipWriter truncates outPath, so a failure in this step leaves
  // a file already there untouched.
  writeCollection(package, dbPath);

  ZipWriter zip(outPath);
  QFile db(dbPath);
  if (!db.open(QIODevice::ReadOnly)) throw AppException(QStringLiteral("无法读取卡组数据库: ") + dbPath);
  zip.addEntry(QStringLiteral("collection.anki2"), db.readAll());
  // Closed before removal because Windows does not delete a file that is still open.
  db.close();
  QFile::remove(dbPath);

  // The media map: zip entry "0" is the file the fields call by its name.
  json map = json::object();
  int index = 0;
  for (const AnkiMediaFile& m : package.media) {
    QFile file(m.path);
    if (!file.open(QIODevice::ReadOnly)) throw AppException(QStringLiteral("无法读取媒体文件: ") + m.path);
    // Entries are numbered in the order of package.media: two files become "0" and "1", and the
    // map ties those numbers to their names. The map can only be written after the loop has filled
    // it.
    const QString key = QString::number(index++);
    zip.addEntry(key, file.readAll());
    map[key.toStdString()] = safeMediaName(m.name).toStdString();
  }
  zip.addEntry(QStringLiteral("media"), QByteArray::fromStdString(map.dump()));
  zip.finish();
}

}  // namespace sonavi
