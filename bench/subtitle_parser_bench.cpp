// Subtitle parser speed: a 10,000-cue bilingual file in four formats, and a
// 50 MB SRT from memory and from disk. Goals: the 10,000-cue SRT in under
// 5 ms, 50 MB of UTF-8 from disk at 150 MB/s or more, and not one cue of it
// lost. The time column is the time per
// file; bytes_per_second is the file's UTF-8 size over that time. The "floor"
// rows do only what any parser must (decode the bytes, split into lines) and
// show how much of the time the parsing itself takes.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <iconv.h>
#include <nlohmann/json.hpp>
#include <algorithm>
#include <vector>

#include "services/subtitles/subtitle_encoding.h"
#include "services/subtitles/subtitle_parser.h"

namespace {

using sonavi::SubtitleParser;

// The cue number is part of the text, so no two cues are alike.
QString english(int i) {
  return QStringLiteral("Sentence %1 tells the listener what happened on the way home today.").arg(i);
}
QString chinese(int i) { return QStringLiteral("第%1句告诉听众今天回家路上发生的事情。").arg(i); }

// The width is a minimum: 7 becomes "07", while 100 stays "100". That is how hours of three digits
// get into the large SRT.
QString two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0')); }
// With a comma as separator 3,723,045 ms becomes 01:02:03,045. VTT uses the same layout with a
// point.
QString srtTime(qint64 ms, QChar sep) {
  return two(int(ms / 3600000)) + u':' + two(int(ms / 60000 % 60)) + u':' + two(int(ms / 1000 % 60)) + sep +
         QStringLiteral("%1").arg(int(ms % 1000), 3, 10, QChar(u'0'));
}
// The hours are not padded and the fraction has two digits, cut off and not rounded: 3,723,045 ms
// becomes 1:02:03.04.
QString ssaTime(qint64 ms) {
  return QString::number(ms / 3600000) + u':' + two(int(ms / 60000 % 60)) + u':' + two(int(ms / 1000 % 60)) + u'.' +
         two(int(ms % 1000 / 10));
}
// There is no hour field, so the minutes run on past 59. The last of 10,000 cues starts at
// 4,999,500 ms and is written 83:19.50.
QString lrcTime(qint64 ms) { return two(int(ms / 60000)) + u':' + two(int(ms / 1000 % 60)) + u'.' + two(int(ms % 1000 / 10)); }

// The same cues in each format; cue i runs from 0.5 s * i for 0.4 s, so that
// 10,000 cues fit in the 100 minutes that LRC's two minute digits allow.
QString makeFile(const QString& format, int cues) {
  // A format name not handled below gives an empty string, without an error. "ssa" is one of them,
  // so callers have to ask for "ass" instead.
  QString s;
  if (format == u"vtt") s += QStringLiteral("WEBVTT\n\n");
  if (format == u"ass") {
    s += QStringLiteral(
        "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, Fontname\nStyle: Default,Arial\n\n[Events]\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n");
  }
  for (int i = 0; i < cues; ++i) {
    // Cue 3 runs from 1500 to 1900 ms, so there is a gap of 100 ms before the next one and no two
    // cues overlap.
    const qint64 start = qint64(i) * 500, end = start + 400;
    if (format == u"srt") {
      s += QString::number(i + 1) + u'\n' + srtTime(start, u',') + QStringLiteral(" --> ") + srtTime(end, u',') + u'\n' +
           english(i) + u'\n' + chinese(i) + QStringLiteral("\n\n");
    } else if (format == u"vtt") {
      s += srtTime(start, u'.') + QStringLiteral(" --> ") + srtTime(end, u'.') + u'\n' + english(i) + u'\n' + chinese(i) +
           QStringLiteral("\n\n");
    } else if (format == u"ass") {
      // The fields follow the Format line above: layer, start, end, style, an empty name, three
      // margins, an empty effect and the text. \N is the line break inside an ASS text, so both
      // languages stay in one cue.
      s += QStringLiteral("Dialogue: 0,") + ssaTime(start) + u',' + ssaTime(end) + QStringLiteral(",Default,,0,0,0,,") +
           english(i) + QStringLiteral("\\N") + chinese(i) + u'\n';
    } else if (format == u"lrc") {
      // LRC has no end times and one line of text per stamp. The two languages are therefore two
      // lines with the same stamp.
      s += u'[' + lrcTime(start) + u']' + english(i) + u'\n' + u'[' + lrcTime(start) + u']' + chinese(i) + u'\n';
    }
  }
  return s;
}

// The cues the large SRT holds (its times run past 100 hours).
qsizetype largeSrtCues = 0;

// At least utf8Bytes of UTF-8 SRT text.
QByteArray makeLargeSrt(qsizetype utf8Bytes) {
  QByteArray s;
  // The loop stops after the cue that crosses the limit, so the text ends up a little longer than
  // asked. The extra 1024 bytes hold that last cue without another allocation.
  s.reserve(utf8Bytes + 1024);
  // The size is tested before a cue is added, so the last cue is complete. The global count grows
  // along with the text and is not set back, so a second call would add to it; largeSrtUtf8 makes
  // sure there is just one.
  for (int i = 0; s.size() < utf8Bytes; ++i, ++largeSrtCues) {
    // Cues start 2.5 s apart, so cue index 144,000 starts at 360,000,000 ms, which is written
    // 100:00:00,000.
    const qint64 start = qint64(i) * 2500;
    s += (QString::number(i + 1) + u'\n' + srtTime(start, u',') + QStringLiteral(" --> ") + srtTime(start + 2000, u',') +
          u'\n' + english(i) + u'\n' + chinese(i) + QStringLiteral("\n\n"))
             .toUtf8();
  }
  return s;
}

void parseContent(benchmark::State& state, const QString& content, const QString& ext) {
  // The parser gets UTF-16 text here, but the rate is taken over its size as UTF-8, so that it can
  // be set beside the rate of the UTF-8 file on disk.
  const qsizetype bytes = content.toUtf8().size();
  qsizetype entries = 0;
  for (auto _ : state) {
    const auto result = SubtitleParser::parseContent(content, ext);
    entries = result.entries.size();
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  // Also read back by BM_FiftyMegabyteSrt_Content to work out the lost cues, so the name must stay
  // the same in both places.
  state.counters["entries"] = double(entries);
  state.counters["MB"] = double(bytes) / 1e6;
}

// Every cue written must come back: "lost" counts those that did not.
void countLost(benchmark::State& state, qsizetype entries) {
  // The large SRT must have been generated before this is called, or the count is still 0. More
  // cues returned than written would show as a negative number.
  state.counters["lost"] = double(largeSrtCues - entries);
}

void BM_TenThousandCues(benchmark::State& state, const char* ext) {
  // The benchmark library calls this function several times while it looks for a suitable number
  // of iterations. The static table keeps the file of each format, so it is generated once.
  static QHash<QString, QString> files;
  const QString format = QString::fromLatin1(ext);
  if (!files.contains(format)) files.insert(format, makeFile(format == u"ssa" ? QStringLiteral("ass") : format, 10000));
  parseContent(state, files.value(format), format);
}
BENCHMARK_CAPTURE(BM_TenThousandCues, srt, "srt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TenThousandCues, vtt, "vtt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TenThousandCues, ass, "ass")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TenThousandCues, lrc, "lrc")->Unit(benchmark::kMillisecond);

const QByteArray& largeSrtUtf8() {
  // The static makes the text once per process, on first use. largeSrtCues depends on that, and it
  // is complete as soon as this function has returned for the first time.
  static const QByteArray s = makeLargeSrt(50'000'000);
  return s;
}
const QString& largeSrt() {
  static const QString s = QString::fromUtf8(largeSrtUtf8());
  return s;
}

void BM_FiftyMegabyteSrt_Content(benchmark::State& state) {
  parseContent(state, largeSrt(), QStringLiteral("srt"));
  // parseContent has stored the number of entries as a counter by now, and fetching the text for
  // it has set the number of cues written.
  countLost(state, qsizetype(state.counters["entries"]));
}
BENCHMARK(BM_FiftyMegabyteSrt_Content)->Unit(benchmark::kMillisecond)->Iterations(3);

// From disk: read, decode and parse, as an import does.
void fileBench(benchmark::State& state, const QByteArray& bytes) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("big.srt"));
  QFile f(path);
  // A short write counts as a failure too. Otherwise a full disk would give a smaller file and a
  // speed that is too good.
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
    state.SkipWithError("cannot write the file");
    return;
  }
  // Closed before the loop, because QFile buffers its writes and the parser opens the file by its
  // path.
  f.close();
  qsizetype entries = 0;
  for (auto _ : state) {
    // parseFile is a coroutine. waitFor runs an event loop until it is done, which is why main
    // creates a QCoreApplication.
    const auto result = QCoro::waitFor(SubtitleParser::parseFile(path));
    entries = result.entries.size();
    benchmark::DoNotOptimize(result);
  }
  // The size is that of the bytes on disk in their own encoding. The UTF-16 and GB18030 rows
  // therefore have rates over their own file sizes, which differ from the UTF-8 one.
  state.SetBytesProcessed(state.iterations() * bytes.size());
  state.counters["entries"] = double(entries);
  state.counters["MB"] = double(bytes.size()) / 1e6;
  countLost(state, entries);
}

QByteArray toGb18030(const QByteArray& utf8) {
  iconv_t cd = iconv_open("GB18030", "UTF-8");
  // Twice the input is room enough: ASCII stays one byte, a three-byte Chinese character becomes
  // two, and a two-byte character becomes four at most. iconv moves the output pointer forward,
  // and the buffer is cut to that length afterwards.
  QByteArray out(utf8.size() * 2, Qt::Uninitialized);
  // iconv takes a pointer to non-const input but does not change the bytes, so the cast leaves the
  // shared text as it is.
  char* in = const_cast<char*>(utf8.constData());
  size_t inLeft = size_t(utf8.size()), outLeft = size_t(out.size());
  char* o = out.data();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  out.resize(o - out.constData());
  return out;
}

QByteArray largeSrtIn(const char* encoding) {
  const QString enc = QString::fromLatin1(encoding);
  if (enc == u"utf-8") return largeSrtUtf8();
  if (enc == u"utf-16") {
    // FF FE is the mark of little-endian UTF-16. The code units are copied as they lie in memory,
    // so mark and text agree on a little-endian machine. A code unit has two bytes, hence the
    // factor 2.
    return QByteArray("\xff\xfe", 2) + QByteArray(reinterpret_cast<const char*>(largeSrt().utf16()), largeSrt().size() * 2);
  }
  // Reached for a name other than the two above, whatever it is.
  return toGb18030(largeSrtUtf8());
}

void BM_FiftyMegabyteSrt_File(benchmark::State& state, const char* encoding) { fileBench(state, largeSrtIn(encoding)); }
BENCHMARK_CAPTURE(BM_FiftyMegabyteSrt_File, utf8, "utf-8")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_FiftyMegabyteSrt_File, utf16, "utf-16")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_FiftyMegabyteSrt_File, gb18030, "gb18030")->Unit(benchmark::kMillisecond)->Iterations(3);

// Decoding alone, per encoding.
void BM_FiftyMegabyteSrt_DecodeOnly(benchmark::State& state, const char* encoding) {
  // Encoded before the loop, so the conversion into the tested encoding is not timed.
  const QByteArray bytes = largeSrtIn(encoding);
  for (auto _ : state) benchmark::DoNotOptimize(sonavi::decodeSubtitleBytes(bytes));
  state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK_CAPTURE(BM_FiftyMegabyteSrt_DecodeOnly, utf8, "utf-8")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_FiftyMegabyteSrt_DecodeOnly, utf16, "utf-16")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_FiftyMegabyteSrt_DecodeOnly, gb18030, "gb18030")->Unit(benchmark::kMillisecond)->Iterations(3);

// Reading the bytes alone (from the page cache).
void BM_FiftyMegabyteSrt_ReadOnly(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("big.srt"));
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(largeSrtUtf8()) != largeSrtUtf8().size()) {
    state.SkipWithError("cannot write the file");
    return;
  }
  out.close();
  for (auto _ : state) {
    // A new QFile in each iteration, so opening the file is part of the time, as it is when
    // parseFile is given a path.
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) state.SkipWithError("cannot read the file");
    benchmark::DoNotOptimize(in.readAll());
  }
  state.SetBytesProcessed(state.iterations() * largeSrtUtf8().size());
}
BENCHMARK(BM_FiftyMegabyteSrt_ReadOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: decode the UTF-8 bytes and split them into lines, nothing more.
void BM_FiftyMegabyteSrt_FloorDecodeAndSplit(benchmark::State& state) {
  // The text is generated here at the latest, ahead of the timed loop. Splitting makes a separate
  // string for each line, and that cost is meant to be in the floor.
  const QByteArray& utf8 = largeSrtUtf8();
  for (auto _ : state) {
    const QString text = sonavi::decodeSubtitleBytes(utf8);
    const QStringList lines = text.split(u'\n');
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * utf8.size());
}
BENCHMARK(BM_FiftyMegabyteSrt_FloorDecodeAndSplit)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- beside the npm parsers, in the same run

double medianMs(int runs, const std::function<qsizetype()>& parse, qsizetype& cues) {
  // The first call is not timed. cues receives the count of the last timed run. runs must be at
  // least 1; with 3 runs the middle one is returned, with 15 the eighth fastest.
  std::vector<double> times;
  parse();  // warm, as the peers are
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer t;
    t.start();
    cues = parse();
    times.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// True only if the file could be opened and took the full number of bytes. The file object closes
// at the end of the function, so the data is written out before the caller goes on.
bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The same files through this parser and through each npm parser that reads
// their format (node, the packages scripts/parser-peers installs), one table.
void comparePeers() {
  QTemporaryDir dir;
  struct Input {
    const char* file;
    const char* ext;
    const char* label;
    int runs;
    bool fromDisk;
  };
  const std::vector<Input> inputs = {{"cues10k.srt", "srt", "10,000-cue SRT", 15, false},
                                     {"cues10k.vtt", "vtt", "10,000-cue VTT", 15, false},
                                     {"cues10k.ass", "ass", "10,000-cue ASS", 15, false},
                                     {"large.srt", "srt", "50 MB SRT from disk", 3, true}};
  // Keyed by file name, the same name with which the keys of the script's results begin.
  std::map<std::string, std::pair<double, qsizetype>> ours;
  for (const Input& in : inputs) {
    const QString path = dir.filePath(QString::fromLatin1(in.file));
    const QString ext = QString::fromLatin1(in.ext);
    if (in.fromDisk) {
      // If a file cannot be written, the comparison ends here without a table; the benchmark
      // results are already printed by then.
      if (!writeFile(path, largeSrtUtf8())) return;
    } else if (!writeFile(path, makeFile(ext, 10000).toUtf8())) {
      return;
    }
    // Taken through UTF-8 and back, so it is the text that the file for the peers holds. The large
    // file is parsed from its path and needs no content here.
    const QString content = in.fromDisk ? QString() : QString::fromUtf8(makeFile(ext, 10000).toUtf8());
    qsizetype cues = 0;
    const double ms = medianMs(in.runs, [&] {
      return in.fromDisk ? QCoro::waitFor(SubtitleParser::parseFile(path)).entries.size()
                         : SubtitleParser::parseContent(content, ext).entries.size();
    }, cues);
    ours[in.file] = {ms, cues};
  }
  QProcess node;
  node.start(QStringLiteral("node"), {QStringLiteral(SONAVI_PARSER_PEERS_SCRIPT), QStringLiteral(SONAVI_PARSER_PEERS_MODULES), dir.path()});
  nlohmann::json peers = nlohmann::json::object();
  // Waits up to ten minutes. If node is missing, fails or takes longer, the results stay an empty
  // object and the table is still printed, with a dash for each peer.
  if (!node.waitForFinished(600000) || node.exitCode() != 0) {
    std::printf("\nThe npm parsers did not run (%s); scripts/parser-peers installs them.\n",
                node.readAllStandardError().left(300).constData());
  } else {
    // Parsing without exceptions: output that is not JSON gives a discarded value, which is not an
    // object. The is_object() tests below then turn it into dashes.
    peers = nlohmann::json::parse(node.readAllStandardOutput().toStdString(), nullptr, false);
  }
  // The order must match the columns in the table head printed below.
  const std::vector<std::string> names = {"subtitle", "srt-parser-2", "webvtt-parser", "ass-compiler"};
  std::printf("\nBeside the npm parsers (median ms per file, cues returned in brackets)\n\n");
  std::printf("| file | this parser | subtitle | srt-parser-2 | webvtt-parser | ass-compiler | goal | fastest peer ÷ this |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---|---:|\n");
  for (const Input& in : inputs) {
    const auto [ms, cues] = ours[in.file];
    // Megabytes over seconds: 50 MB in 250 ms are 200 MB/s. It stays 0 for the inputs parsed from
    // memory, which have no goal of this kind.
    const double mbps = in.fromDisk ? static_cast<double>(largeSrtUtf8().size()) / 1e6 / (ms / 1e3) : 0;
    std::printf("| %s | %.2f (%lld)%s |", in.label, ms, static_cast<long long>(cues),
                in.fromDisk ? qPrintable(QStringLiteral(", %1 MB/s").arg(mbps, 0, 'f', 0)) : "");
    // Negative means that no peer has given a time yet. It stays so if none could read the file,
    // and the last column then shows a dash.
    double fastest = -1;
    for (const std::string& n : names) {
      const std::string key = std::string(in.file) + " " + n;
      // Three outcomes: an entry with a time is printed and compared, an entry without one means
      // that the peer failed, and no entry at all gives a dash.
      if (peers.is_object() && peers.contains(key) && peers[key].contains("ms")) {
        const double p = peers[key]["ms"].get<double>();
        fastest = fastest < 0 ? p : std::min(fastest, p);
        std::printf(" %.2f (%lld) |", p, static_cast<long long>(peers[key]["cues"].get<long long>()));
      } else if (peers.is_object() && peers.contains(key)) {
        std::printf(" failed |");
      } else {
        std::printf(" — |");
      }
    }
    const bool isSrt10k = std::string(in.file) == "cues10k.srt";
    const char* goal = isSrt10k ? "< 5 ms" : in.fromDisk ? "≥ 150 MB/s, every cue" : "—";
    // Tested on the unrounded time, so 4.999 ms passes though it prints as 5.00. The large file
    // needs both the speed and the full number of cues. The other two have no goal and get no
    // mark.
    const bool met = isSrt10k ? ms < 5 : in.fromDisk ? mbps >= 150 && cues == largeSrtCues : true;
    // The fastest peer's time over this parser's: 40 ms against 4 ms prints 10.0×, and a value
    // below 1 means that a peer was faster.
    std::printf(" %s %s | %s |\n", goal, isSrt10k || in.fromDisk ? (met ? "✔" : "✗") : "",
                fastest > 0 ? qPrintable(QStringLiteral("%1×").arg(fastest / ms, 0, 'f', 1)) : "—");
  }
  std::printf("\n(the large SRT holds %lld cues; its times run past 100 hours)\n", static_cast<long long>(largeSrtCues));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // A mistyped option ends the program before the large text is generated.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("Goals: 10,000 SRT cues < 5 ms per file; 50 MB of UTF-8 from disk >= 150 MB/s (bytes_per_second\n"
              "column); every cue of the 50 MB file kept (lost = 0: its times run past 100 hours).\n");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Runs after the benchmarks whatever filter was given. If none of them needed the large text, it
  // is generated during this call.
  comparePeers();
  return 0;
}
