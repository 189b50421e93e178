#include "convergence_run.h"

#include <map>
#include <random>
#include <set>
#include <sstream>

#include <QFile>

#include "device_fleet.h"

namespace sonavi::test::convergence {

namespace {

const std::vector<std::string> kWords{"apple", "olive", "pear", "plum"};

QString writeMedia(const TempDir& dir, const char* name, const char* text) {
  const QString path = dir.file(QString::fromLatin1(name));
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(text) < 0) throw std::runtime_error("cannot write " + path.toStdString());
  return path;
}

// A version of a record that an operation made, in the real order of the
// operations.
struct Made {
  int operation;
  int device;
  Json record;  // the device's record right after the operation
};

struct FolderModel {
  std::vector<std::string> names;  // every name it was given, in order
  bool deleted = false;
  // Files go only into folders that are never deleted: a file added to a
  // folder another device deletes at the same time is a case of its own.
  bool kept = false;
};

// A sentence: the versions operations made, and whether one removed it from
// the pool (which deletes it for good, whatever came after).
struct SentenceModel {
  std::vector<Made> made;
  bool removed = false;
};

class Checker {
 public:
  explicit Checker(const RunOptions& o) : _o(o), _rng(o.seed) {
    std::vector<std::int64_t> offsets;
    for (int d = 0; d < o.devices; ++d)
      offsets.push_back(o.maxClockOffset == 0 ? 0 : pick(-o.maxClockOffset, o.maxClockOffset));
    _fleet = std::make_unique<DeviceFleet>(offsets);
    std::ostringstream clocks;
    clocks << "seed " << o.seed << ", clocks off by";
    for (auto s : offsets) clocks << ' ' << s << " s";
    _out.operations.push_back(clocks.str());
  }

  RunOutcome run() {
    try {
      runAndCompare();
    } catch (const std::exception& e) {
      problem(std::string("the checker stopped: ") + e.what());
    }
    return std::move(_out);
  }

 private:
  void runAndCompare() {
    for (int d = 0; d < _fleet->size(); ++d) _fleet->login(d);
    for (int i = 0; i < _o.operations; ++i) step(i);
    // Every device syncs twice: the first round brings every change to the
    // service, the second every change to every device.
    for (int round = 0; round < 2; ++round) {
      for (int d = 0; d < _fleet->size(); ++d) {
        const ToolResult r = _fleet->sync(d);
        note(d, round == 0 ? "final sync 1" : "final sync 2", r);
        if (r.exitCode != 0) problem("device " + name(d) + ": a final sync failed: " + r.err);
      }
    }
    compare();
  }

  std::int64_t pick(std::int64_t lo, std::int64_t hi) { return std::uniform_int_distribution<std::int64_t>(lo, hi)(_rng); }
  static std::string name(int d) { return std::string(1, static_cast<char>('A' + d)); }
  void problem(std::string text) { _out.problems.push_back(std::move(text)); }
  void note(int d, const std::string& what, const ToolResult& r) {
    std::string line = name(d) + ": " + what + (r.killed ? " (killed)" : "") + " -> " + std::to_string(r.exitCode);
    // The answer: the first line of the output, or the last of the errors.
    std::string text = r.exitCode == 0 ? r.out.substr(0, r.out.find('\n')) : r.err;
    if (r.exitCode != 0) {
      while (!text.empty() && text.back() == '\n') text.pop_back();
      text = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    }
    if (!text.empty()) line += ": " + text;
    _out.operations.push_back(line);
  }

  // A word for an operation on device d: mostly one the operation applies to
  // there (one in the pool to rate or remove, one not in it to add).
  std::string chooseWord(const Snapshot& device, bool live) {
    std::vector<std::string> fitting;
    for (const auto& w : kWords)
      if (device.at("words").count(w) > 0 == live) fitting.push_back(w);
    if (fitting.empty() || pick(0, 9) == 0) return kWords[pick(0, kWords.size() - 1)];
    return fitting[pick(0, fitting.size() - 1)];
  }

  void step(int i) {
    const int d = static_cast<int>(pick(0, _fleet->size() - 1));
    const auto kind = pick(0, 99);
    Snapshot before;
    std::string w;
    if (kind < 57 || (kind >= 86 && kind < 88)) {
      before = _fleet->snapshot(d);
      w = chooseWord(before, kind >= 22);
    }
    if (kind < 22) return wordOp(i, d, before, w, {"word", "add", QString::fromStdString(w)}, "add " + w);
    if (kind < 47) {
      const QString rating = QString::number(pick(1, 4));
      return wordOp(i, d, before, w, {"word", "rate", QString::fromStdString(w), rating}, "rate " + w + " " + rating.toStdString());
    }
    if (kind < 57) return wordOp(i, d, before, w, {"word", "remove", QString::fromStdString(w)}, "remove " + w);
    if (kind < 62) {
      before = _fleet->snapshot(d);
      const std::string folderName = "目录 " + std::to_string(i);
      const ToolResult r = _fleet->run(d, {"folder", "add", QString::fromStdString(folderName)});
      note(d, "folder add " + folderName, r);
      checkOthersUntouched(d, before, "folders", r.out.substr(0, r.out.find('\n')), "folder add");
      if (r.exitCode == 0) {
        FolderModel& f = _folders[r.out.substr(0, r.out.find('\n'))];
        f.names.push_back(folderName);
        f.kept = pick(0, 1) == 0;
      }
      return;
    }
    if (kind < 70 && !_folders.empty()) {
      auto it = std::next(_folders.begin(), pick(0, _folders.size() - 1));
      const bool remove = kind >= 66 && !it->second.kept;
      const std::string newName = "改名 " + std::to_string(i);
      const ToolResult r = remove ? _fleet->run(d, {"folder", "delete", QString::fromStdString(it->first)})
                                  : _fleet->run(d, {"folder", "rename", QString::fromStdString(it->first),
                                                    QString::fromStdString(newName)});
      note(d, (remove ? "folder delete " : "folder rename ") + it->first, r);
      if (r.exitCode == 0) {
        if (remove) it->second.deleted = true;
        else it->second.names.push_back(newName);
      }
      return;
    }
    if (kind < 76) return groupOp(i, d, kind);
    if (kind < 79) return sentenceOp(i, d);
    if (kind < 80) return note(d, "sync", _fleet->sync(d));
    if (kind < 86 && _fleet->size() > 1) {
      // Two devices sync at the same time: one may pull a word before the
      // other has sent its review log entry.
      const int other = (d + 1 + static_cast<int>(pick(0, _fleet->size() - 2))) % _fleet->size();
      const auto rs = _fleet->runTogether({{d, {"sync"}}, {other, {"sync"}}});
      note(d, "sync together with " + name(other), rs[0]);
      note(other, "sync together with " + name(d), rs[1]);
      return;
    }
    if (kind < 88) {
      // A rating killed part-way: the word may be written without its log entry.
      const QString rating = QString::number(pick(2, 4));
      return wordOp(i, d, before, w, {"word", "rate", QString::fromStdString(w), rating},
                    "rate " + w + " " + rating.toStdString() + " (killed)", static_cast<int>(pick(20, 120)));
    }
    if (kind < 90) {
      const int after = static_cast<int>(pick(0, 300));
      return note(d, "sync killed after " + std::to_string(after) + " ms", _fleet->runKilledAfter(d, {"sync"}, after));
    }
    if (kind < 96) {
      // Killed as it starts one table of one phase (the run fails there).
      static const char* const tables[] = {"folders", "audio_files", "groups", "sentences", "words", "sentence_words",
                                           "review_histories"};
      const std::string at = std::string(pick(0, 1) ? "pull " : "push ") + tables[pick(0, 6)];
      return note(d, "sync killed at " + at, _fleet->syncKilledAt(d, at));
    }
    if (kind < 98) return note(d, "sync --full", _fleet->sync(d, true));
    _fleet->login(d);
    _out.operations.push_back(name(d) + ": new login");
  }

  // Review groups: one is made, renamed, or chosen as the group the
  // device's new words join (a choice of that device alone). A device works
  // on the groups it holds.
  void groupOp(int i, int d, std::int64_t kind) {
    std::vector<std::string> held;
    const Snapshot now = _fleet->snapshot(d);
    for (const auto& [id, g] : now.at("groups"))
      if (id != "default") held.push_back(id);
    if (kind < 72 || held.empty()) {
      const std::string groupName = "分组 " + std::to_string(i);
      const ToolResult r = _fleet->run(d, {"group", "add", QString::fromStdString(groupName)});
      note(d, "group add " + groupName, r);
      if (r.exitCode == 0) _groups[r.out.substr(0, r.out.find('\n'))].push_back(groupName);
      return;
    }
    const std::string id = held[pick(0, held.size() - 1)];
    if (kind < 74) {
      const std::string newName = "改名分组 " + std::to_string(i);
      const ToolResult r = _fleet->run(d, {"group", "rename", QString::fromStdString(id), QString::fromStdString(newName)});
      note(d, "group rename " + id + " " + newName, r);
      if (r.exitCode == 0) _groups[id].push_back(newName);
      return;
    }
    note(d, "group use " + id, _fleet->run(d, {"group", "use", QString::fromStdString(id)}));
  }

  // Sentences: a file with its sentences is added to a kept folder the
  // device holds, or a sentence the device holds is put into the pool (into
  // the group new items join there) or taken out of it.
  void sentenceOp(int i, int d) {
    const Snapshot held = _fleet->snapshot(d);
    std::vector<std::string> sentences;
    for (const auto& [id, r] : held.at("sentences")) sentences.push_back(id);
    if (sentences.empty() || pick(0, 3) == 0) {
      std::vector<std::string> folders;
      for (const auto& [id, f] : _folders)
        if (f.kept && held.at("folders").count(id)) folders.push_back(id);
      if (folders.empty()) {
        // A folder for files to come, never to be deleted.
        const std::string folderName = "听力 " + std::to_string(i);
        const ToolResult r = _fleet->run(d, {"folder", "add", QString::fromStdString(folderName)});
        note(d, "folder add " + folderName + " (kept)", r);
        if (r.exitCode == 0) {
          FolderModel& f = _folders[r.out.substr(0, r.out.find('\n'))];
          f.names.push_back(folderName);
          f.kept = true;
        }
        return;
      }
      const std::string folder = folders[pick(0, folders.size() - 1)];
      const ToolResult r = _fleet->run(d, {"file", "add", QString::fromStdString(folder), _audio, _subtitles});
      note(d, "file add to " + folder, r);
      if (r.exitCode != 0) return;
      std::istringstream lines(r.out);
      std::string line;
      std::getline(lines, line);  // the file's id
      const Snapshot after = _fleet->snapshot(d);
      while (std::getline(lines, line))
        if (after.at("sentences").count(line)) _sentences[line].made.push_back({i, d, after.at("sentences").at(line)});
      return;
    }
    const std::string id = sentences[pick(0, sentences.size() - 1)];
    const bool remove = pick(0, 3) == 0;
    const ToolResult r = _fleet->run(d, {"sentence", remove ? "remove" : "capture", QString::fromStdString(id)});
    note(d, std::string(remove ? "sentence remove " : "sentence capture ") + id, r);
    if (r.exitCode != 0) return;
    SentenceModel& m = _sentences[id];
    if (remove) m.removed = true;
    const Snapshot after = _fleet->snapshot(d);
    if (after.at("sentences").count(id)) m.made.push_back({i, d, after.at("sentences").at(id)});
  }

  // A start of the tool, as a start of the app, must change nothing that
  // travels: an operation changes its own record and nothing else.
  void checkOthersUntouched(int d, const Snapshot& before, const std::string& table, const std::string& key,
                            const std::string& what) {
    const Snapshot after = _fleet->snapshot(d);
    for (const char* t : {"folders", "words"}) {
      const auto& was = before.at(t);
      const auto& is = after.at(t);
      for (const auto& [k, v] : was) {
        if (t == table && k == key) continue;
        const Json now = is.count(k) ? is.at(k) : Json();
        if (now != v)
          problem("[changed by a start] " + what + " on " + name(d) + " changed " + t + " \"" + k + "\" from " +
                  show(v) + " to " + show(now));
      }
    }
  }

  void wordOp(int i, int d, const Snapshot& all, const std::string& w, const QStringList& args, const std::string& what,
              int killAfter = -1) {
    const Json before = _fleet->word(d, w);
    const ToolResult r = _fleet->runKilledAfter(d, args, killAfter);
    note(d, what, r);
    checkOthersUntouched(d, all, "words", w, what);
    if (r.exitCode != 0 && !r.killed) return;
    // "Again" on a new word only shows it again later: no change.
    const Json after = _fleet->word(d, w);
    if (after != before) _words[w].push_back({i, d, after});
    if (const auto at = r.out.find("复习记录 "); at != std::string::npos) {
      std::string id = r.out.substr(at + std::string("复习记录 ").size());
      _logs.insert(id.substr(0, id.find_first_of(" \n")));
    }
  }

  static std::string show(const Json& j) { return j.is_null() ? "(none)" : j.dump(); }

  // What kind of disagreement two forms of one record show, for the report.
  static std::string kind(const Json& a, const Json& b) {
    if (a.is_null() != b.is_null()) return "[one side has no record]";
    std::vector<std::string> fields;
    for (const auto& [k, v] : a.items())
      if (!b.contains(k) || b[k] != v) fields.push_back(k);
    std::string out = "[differs in";
    for (const auto& f : fields) out += " " + f;
    return out + "]";
  }

  void compare() {
    const Snapshot service = _fleet->serviceSnapshot();
    std::vector<Snapshot> devices;
    for (int d = 0; d < _fleet->size(); ++d) devices.push_back(_fleet->snapshot(d));
    for (int d = 0; d < _fleet->size(); ++d) {
      for (const auto& [table, records] : service) {
        const auto& mine = devices[d][table];
        std::set<std::string> keys;
        for (const auto& [k, v] : records) keys.insert(k);
        for (const auto& [k, v] : mine) keys.insert(k);
        for (const auto& k : keys) {
          const Json a = records.count(k) ? records.at(k) : Json();
          const Json b = mine.count(k) ? mine.at(k) : Json();
          if (a != b)
            problem(kind(a, b) + " device " + name(d) + " differs from the service in " + table + " \"" + k +
                    "\": service " + show(a) + ", device " + show(b));
        }
      }
    }
    for (const auto& [w, made] : _words) {
      const auto& last = made.back();
      const Json held = service.at("words").count(w) ? service.at("words").at(w) : Json();
      {
        // The latest change in real order wins, whole, whatever the clocks
        // say: stamps are in the service's time.
        const Json expected = last.record.value("isDeleted", false) ? Json() : last.record;
        if (held != expected)
          problem(std::string(expected.is_null() ? "[a removal lost]" : held.is_null() ? "[a later change deleted]" : kind(expected, held)) +
                  " word \"" + w + "\": the latest change (operation " + std::to_string(last.operation) + " on " +
                  name(last.device) + ") left " + show(expected) + ", the service holds " + show(held));
      }
      if (!held.is_null()) {
        bool someoneMadeIt = false;
        for (const auto& m : made) someoneMadeIt = someoneMadeIt || m.record == held;
        bool stampOfAnOperation = false;
        for (const auto& m : made) stampOfAnOperation = stampOfAnOperation || m.record["updatedAt"] == held["updatedAt"];
        if (!someoneMadeIt)
          problem(std::string(stampOfAnOperation ? "" : "[stamped by no operation] ") + kind(last.record, held) + " word \"" + w + "\": the service holds " + show(held) +
                  ", which no operation made");
      }
    }
    for (const auto& [id, folder] : _folders) {
      const auto& live = service.at("folders");
      if (folder.deleted && live.count(id)) problem("folder " + id + " was deleted but lives on");
      if (!folder.deleted) {
        if (!live.count(id)) problem("folder " + id + " (never deleted) is gone");
        else if (live.at(id).value("name", "") != folder.names.back())
          problem("folder " + id + ": named \"" + live.at(id).value("name", "") + "\", last renamed \"" +
                  folder.names.back() + "\"");
      }
    }
    for (const auto& [id, m] : _sentences) {
      const auto& live = service.at("sentences");
      const Json held = live.count(id) ? live.at(id) : Json();
      if (m.removed) {
        if (!held.is_null()) problem("[a removal lost] sentence " + id + " was taken out of the pool but lives on: " + show(held));
        continue;
      }
      if (m.made.empty()) continue;
      const Made& last = m.made.back();
      if (held != last.record)
        problem(std::string(held.is_null() ? "[a later change deleted] " : kind(last.record, held) + " ") + "sentence " +
                id + ": the latest change (operation " + std::to_string(last.operation) + " on " + name(last.device) +
                ") left " + show(last.record) + ", the service holds " + show(held));
    }
    for (const auto& [id, names] : _groups) {
      const auto& live = service.at("groups");
      if (!live.count(id)) problem("group " + id + " (never deleted) is gone");
      else if (live.at(id).value("name", "") != names.back())
        problem("group " + id + ": named \"" + live.at(id).value("name", "") + "\", last named \"" + names.back() + "\"");
    }
    for (const auto& id : _logs) {
      if (!service.at("review_histories").count(id)) problem("review log entry " + id + " is not on the service");
      for (int d = 0; d < _fleet->size(); ++d)
        if (!devices[d]["review_histories"].count(id))
          problem("review log entry " + id + " is missing on device " + name(d));
    }
  }

  RunOptions _o;
  std::mt19937 _rng;
  std::unique_ptr<DeviceFleet> _fleet;
  RunOutcome _out;
  std::map<std::string, std::vector<Made>> _words;
  std::map<std::string, FolderModel> _folders;
  std::map<std::string, std::vector<std::string>> _groups;
  std::map<std::string, SentenceModel> _sentences;
  // The audio file and subtitles every added file takes (the bytes stay where they are).
  TempDir _media;
  QString _audio = writeMedia(_media, "lesson.mp3", "ID3 lesson");
  QString _subtitles = writeMedia(_media, "lesson.srt",
                                  "1\n00:00:01,000 --> 00:00:02,500\nHello there.\n\n"
                                  "2\n00:00:03,000 --> 00:00:04,200\nGood morning.\n\n"
                                  "3\n00:00:05,000 --> 00:00:06,000\nSee you soon.\n");  // every name each made group was given, in order
  std::set<std::string> _logs;
};

}  // namespace

std::string RunOutcome::report() const {
  std::ostringstream s;
  for (const auto& p : problems) s << "  problem: " << p << '\n';
  s << "operations:\n";
  for (const auto& o : operations) s << "  " << o << '\n';
  return s.str();
}

RunOutcome runConvergence(const RunOptions& options) { return Checker(options).run(); }

}  // namespace sonavi::test::convergence
