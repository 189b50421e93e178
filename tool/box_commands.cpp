// box dump FILE / box check FILE
#include <QFile>
#include <iostream>
#include <nlohmann/json.hpp>

#include "models/record_adapters.h"
#include "store/binary_reader.h"
#include "store/box_errors.h"
#include "store/frame_codec.h"
#include "store/frame_format.h"
#include "store/type_registry.h"
#include "tool_command.h"

namespace sonavi::tool {

namespace {

using Json = nlohmann::ordered_json;

// A record as stored: its type and fields by number, whatever they hold.
struct RawRecord : StoredObject {
  std::uint8_t id = 0;
  std::vector<std::pair<int, Value>> fields;
  std::uint8_t typeId() const override { return id; }
};

// Reads a record of whatever type it is registered for without its model: one byte for the field
// count, then for each field a number byte and a value that the reader decodes itself. Nested
// records come back through the same registry, so they end up as RawRecord too when their type has
// this adapter.
class RawRecordAdapter : public TypeAdapter {
 public:
  explicit RawRecordAdapter(std::uint8_t id) : _id(id) {}
  std::uint8_t typeId() const override { return _id; }
  Value read(BinaryReader& reader) const override {
    auto r = std::make_shared<RawRecord>();
    r->id = _id;
    const int count = reader.readByte();
    for (int i = 0; i < count; ++i) {
      // The number is read in its own statement because it precedes the value in the stream, and
      // C++ leaves the order of two reads within one argument list open.
      const int n = reader.readByte();
      r->fields.emplace_back(n, reader.read());
    }
    return Value(r);
  }
  void write(BinaryWriter&, const Value&) const override { throw BoxError("read only"); }

 private:
  std::uint8_t _id;
};

// Turns a decoded value into JSON, calling itself for list elements, map entries and record
// fields. Records are tried last, after every other kind has been ruled out.
Json toJson(const Value& v) {
  if (v.isNull()) return nullptr;
  if (v.isInt()) return v.toInt();
  if (v.isReal()) return v.toReal();
  if (v.isBool()) return v.toBool();
  if (v.isText()) return v.toText().toStdString();
  if (v.isTime()) return v.toTime().toIsoString().toStdString();
  if (v.isList()) {
    Json a = Json::array();
    for (const Value& e : v.toList()) a.push_back(toJson(e));
    return a;
  }
  if (v.isMap()) {
    Json o = Json::object();
    for (const auto& [k, e] : v.toMap()) {
      const Json key = toJson(k);
      // JSON names must be strings, so a text key is used as it is and another key by its JSON
      // text: the integer 7 becomes "7".
      o[key.is_string() ? key.get<std::string>() : key.dump()] = toJson(e);
    }
    return o;
  }
  if (v.isEnum()) {
    const EnumValue e = v.toEnum();
    // This enum alone is printed by name; one from another adapter stays a bare index.
    if (e.typeId == StorageTypeAdapter::kTypeId) return storageTypeName(static_cast<StorageType>(e.index)).toStdString();
    return e.index;
  }
  auto raw = v.as<RawRecord>();
  Json o = Json::object();
  // A value that is no RawRecord either prints as {}.
  if (!raw) return o;
  o["$type"] = recordTypeName(raw->id);
  auto fields = raw->fields;
  // The JSON type keeps insertion order, so sorting a copy makes the output follow field numbers:
  // fields stored as 2, 0, 1 print as 0, 1, 2.
  std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [n, fv] : fields) {
    const char* name = recordFieldName(raw->id, n);
    // A number without a known name is still shown, 7 as "field7".
    o[name ? std::string(name) : "field" + std::to_string(n)] = toJson(fv);
  }
  return o;
}

bool readFile(const QString& path, QByteArray& bytes, std::ostream& err) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    err << "cannot open " << path.toStdString() << ": " << f.errorString().toStdString() << '\n';
    return false;
  }
  bytes = f.readAll();
  return true;
}

// Live entries go to `out` as one JSON object per line and remarks to `err`. A damaged tail still
// exits with 0, since what precedes it was printed; 1 means the file could not be opened or
// decoded.
int dump(const QStringList& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1) {
    err << "usage: sonavi-tool box dump FILE\n";
    return 2;
  }
  QByteArray bytes;
  if (!readFile(args[0], bytes, err)) return 1;
  TypeRegistry registry;
  // These ids get the raw adapter in place of the models' own, so toJson sees field numbers and
  // values as stored.
  for (std::uint8_t id : {0, 1, 2, 3, 4, 6, 8, 10, 11}) registry.registerAdapter(std::make_shared<RawRecordAdapter>(id));
  registry.registerAdapter(std::make_shared<StorageTypeAdapter>());
  try {
    const FrameScan scan = scanFrames(bytes.constData(), static_cast<std::size_t>(bytes.size()), &registry);
    // `at` and `length` point into `bytes`, which must stay unchanged until the loop ends.
    forEachLiveFrame(scan, bytes.constData(), [&](const BoxKey& key, std::uint64_t at, std::uint32_t length) {
      Json line = Json::object();
      if (key.isInt) line["key"] = key.intKey; else line["key"] = key.textKey.toStdString();
      line["value"] = toJson(frameValue(bytes.constData(), at, length, &registry));
      // With `replace`, text that is not valid UTF-8 prints with substitute characters; the
      // default handler would throw and end the dump at that entry.
      out << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    });
    if (scan.damaged) {
      err << "damaged tail: " << (bytes.size() - static_cast<qsizetype>(scan.validLength)) << " bytes not shown ("
          << frame::describe(scan.stop) << " at offset " << scan.validLength << ")\n";
    }
  } catch (const std::exception& e) {
    err << "cannot read " << args[0].toStdString() << ": " << e.what() << '\n';
    return 1;
  }
  return 0;
}

// Reports how the box would open with the real record adapters, changing nothing in the file.
// Damage the scan can cut off still counts as opening, with exit code 0; a scan that throws gives
// 1.
int check(const QStringList& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1) {
    err << "usage: sonavi-tool box check FILE\n";
    return 2;
  }
  QByteArray bytes;
  if (!readFile(args[0], bytes, err)) return 1;
  TypeRegistry registry;
  registerRecordAdapters(registry);
  try {
    const FrameScan scan = scanFrames(bytes.constData(), static_cast<std::size_t>(bytes.size()), &registry);
    out << "opens: yes\n";
    // The cut is what lies past the valid part: 1000 bytes with a valid length of 960 gives 40, an
    // intact file 0.
    out << "recovery would cut: " << (bytes.size() - static_cast<qsizetype>(scan.validLength)) << " bytes\n";
    if (scan.damaged) {
      out << "damage: " << frame::describe(scan.stop) << " at offset " << scan.validLength << '\n';
      out << "original kept in a side file before the cut: " << (scan.tornOnly() ? "no" : "yes") << '\n';
    }
    out << "live keys: " << scan.liveCount() << '\n';
    out << "superseded: " << scan.superseded << '\n';
    return 0;
  } catch (const BoxDamagedError& e) {
    // This handler comes before the general one because only this error carries a reason and an
    // offset to print.
    out << "opens: no\n";
    out << "damage: " << frame::describe(e.reason()) << " at offset " << e.offset() << '\n';
    out << "error: " << e.what() << '\n';
    return 1;
  } catch (const std::exception& e) {
    out << "opens: no\n";
    out << "error: " << e.what() << '\n';
    return 1;
  }
}

CommandRegistration dumpCommand({"box", "dump", "FILE", dump});
CommandRegistration checkCommand({"box", "check", "FILE", check});

}  // namespace

}  // namespace sonavi::tool
