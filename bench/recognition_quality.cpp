// How well the service's recognisers do, and how fast, side by side in one run: word error rate
// on sentences of known text spoken by espeak-ng at two speeds and in several voices; how far the
// sentence boundaries found lie from the known ones when the sentences are joined with known
// pauses; how long a whole task takes per second of audio (real-time factor); and, when
// pocketsphinx-testdata is installed, the word error rate on its LibriVox recordings (read
// speech, public domain). For the Whisper recogniser also the speech worker's peak resident
// memory, and the time the kept piper voice takes for a word not yet cached. Numbers written as
// digits count as the words for them (0 to 20) on both sides. Prints tables; asserts nothing.
// Run it under "taskset -c 0,1" for the figures of a 2-core machine.
//
//   recognition_quality [--pauses] [--verbose] [--keep DIR] [--set NAME VALUE] [--voices V1,V2]
//                       [--recognisers pocketsphinx,whisper] [--model base] [--threads N]
//     --pauses   also split the same recognised words at other pause lengths (pocketsphinx)
//     --verbose  the known cues and the sentences found
//     --set NAME VALUE   a pocketsphinx setting (repeatable)
//     --voices V1,V2     only these espeak-ng voices, at speed 150
//     --recognisers      which to measure (default both)
//     --model M          the Whisper model: tiny, base, small (default base)
//     --threads N        CPU threads of the speech worker (default 2)
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "recognition/pocketsphinx_recogniser.h"
#include "common/process_runner.h"
#include "dictionary/pronunciation.h"
#include "recognition/sentence_splitter.h"
#include "dictionary/voice_worker.h"
#include "recognition/whisper_recogniser.h"
#include "recognition/word_error_rate.h"

namespace fs = std::filesystem;
using namespace sonavi::service;

namespace {

// The known text that both the cues and the error rate are measured against. Some sentences hold
// numbers as words (seven, three, ten, nine), which a recogniser may write as digits;
// spelledNumbers evens that out.
const std::vector<std::string> kSentences = {
    "Good morning, everyone.",
    "Today we are going to talk about the weather.",
    "It has been raining all week.",
    "The forecast says the sun will come out tomorrow.",
    "Don't forget to bring an umbrella.",
    "My brother works at a hospital in the city.",
    "We usually have dinner at seven o'clock.",
    "Could you tell me where the train station is?",
    "She bought three books and a new pen.",
    "The meeting has been moved to Friday afternoon.",
    "I would like a cup of coffee, please.",
    "The children are playing in the park.",
    "He has lived in this town for ten years.",
    "Please turn off the lights when you leave.",
    "The museum opens at nine in the morning.",
    "They are planning a trip to the mountains.",
    "Reading every day will improve your English.",
    "The shop on the corner sells fresh bread.",
    "We need to finish this report before Monday.",
    "Thank you very much for your help.",
    "The river was very cold this morning.",
    "My favorite season is the spring.",
    "Can you speak a little more slowly?",
    "See you next time.",
};
// Pauses after each sentence, in turn.
const std::vector<int64_t> kPausesMs = {700, 1000, 1500, 2000};

// Throws when the program cannot be started or exits with anything but 0. The message shows only
// the program and its last argument, and argv must not be empty.
void run(const std::vector<std::string>& argv) {
  const ProcessResult result = runProcess(argv);
  if (!result.started || result.exitCode != 0) throw std::runtime_error("failed: " + argv[0] + " " + argv.back());
}

// Length of an audio file as soxi prints it, in seconds with a fraction; a file it cannot read
// throws.
double seconds(const fs::path& file) {
  const ProcessResult result = runProcess({"soxi", "-D", file.string()});
  if (!result.started || result.exitCode != 0) throw std::runtime_error("soxi cannot read " + file.string());
  return std::stod(result.out);
}

// A sentence with its known place in the joined recording, in milliseconds from the start of the
// file.
struct Cue {
  std::string text;
  int64_t startMs, endMs;
};

// The sentences spoken by espeak-ng, their silence at either end cut, joined with the pauses, at
// 16 kHz; returns the cues.
std::vector<Cue> speak(const fs::path& dir, const std::string& voice, int speed, const fs::path& out) {
  std::vector<Cue> cues;
  // The argument list of the final sox call, which joins its inputs in the order given. -D turns
  // dither off, so that the generated pauses are not filled with faint noise.
  std::vector<std::string> join = {"sox", "-D"};
  // Where the next sentence starts, in seconds. It begins at 0.5 because lead.wav is half a second
  // of silence; the two must change together.
  double at = 0.5;
  run({"sox", "-D", "-n", "-r", "16000", "-c", "1", "-b", "16", (dir / "lead.wav").string(), "trim", "0", "0.5"});
  join.push_back((dir / "lead.wav").string());
  for (std::size_t i = 0; i < kSentences.size(); ++i) {
    const fs::path raw = dir / ("raw" + std::to_string(i) + ".wav");
    const fs::path cut = dir / ("cut" + std::to_string(i) + ".wav");
    const fs::path pause = dir / ("pause" + std::to_string(i) + ".wav");
    run({"espeak-ng", "-v", voice, "-s", std::to_string(speed), "-w", raw.string(), kSentences[i]});
    // The silence effect cuts only at the front, so the sound is reversed, cut again and turned
    // back. Silence left at either end would lengthen the pauses and shift the true boundaries
    // away from the cues.
    run({"sox", "-D", raw.string(), "-r", "16000", "-c", "1", "-b", "16", cut.string(), "silence", "1", "0.01", "0.5%",
         "reverse", "silence", "1", "0.01", "0.5%", "reverse"});
    const double length = seconds(cut);
    // The length is measured after the cut. If the first sentence lasts 1.2 s, its cue is 500 to
    // 1700, and after the pause of 700 ms the second starts at 2400.
    cues.push_back({kSentences[i], std::llround(at * 1000), std::llround((at + length) * 1000)});
    const double pauseS = static_cast<double>(kPausesMs[i % kPausesMs.size()]) / 1000.0;
    // Every sentence gets a pause, the last one included, so the recording ends in silence.
    run({"sox", "-D", "-n", "-r", "16000", "-c", "1", "-b", "16", pause.string(), "trim", "0", std::to_string(pauseS)});
    join.push_back(cut.string());
    join.push_back(pause.string());
    at += length + pauseS;
  }
  join.push_back(out.string());
  run(join);
  return cues;
}

// Adds a space after each sentence, as main does for the reference text, so that the last word of
// one and the first of the next do not run together.
std::string joinedText(const std::vector<TimedSentence>& sentences) {
  std::string text;
  for (const auto& s : sentences) text += s.text + " ";
  return text;
}

// The means and the worst value cover only cues that some found sentence overlaps. A missed cue
// adds no error here, so read them together with found and exact.
struct Boundaries {
  double meanStartErrorMs = 0, meanEndErrorMs = 0, worstMs = 0;
  std::size_t found = 0, exact = 0;  // sentences found; cues matched one to one
};

// Each cue against the found sentence that overlaps it most.
Boundaries compare(const std::vector<Cue>& cues, const std::vector<TimedSentence>& found) {
  Boundaries b;
  b.found = found.size();
  // How many cues chose each found sentence. It is complete only after the first loop, which is
  // why the matches are judged in a second one.
  std::vector<int> taken(found.size(), 0);
  std::vector<int> matchOf(cues.size(), -1);
  for (std::size_t c = 0; c < cues.size(); ++c) {
    // Starting from 0 with a strict comparison, a sentence that merely touches the cue is no
    // match, and of two equal overlaps the earlier one stays.
    int64_t best = 0;
    for (std::size_t f = 0; f < found.size(); ++f) {
      // Negative when the two do not meet. A cue from 500 to 1700 and a sentence from 1600 to 2400
      // share 1700 - 1600 = 100 ms.
      const int64_t overlap = std::min(cues[c].endMs, found[f].endMs) - std::max(cues[c].startMs, found[f].startMs);
      if (overlap > best) {
        best = overlap;
        matchOf[c] = static_cast<int>(f);
      }
    }
    if (matchOf[c] >= 0) ++taken[static_cast<std::size_t>(matchOf[c])];
  }
  std::size_t n = 0;
  for (std::size_t c = 0; c < cues.size(); ++c) {
    if (matchOf[c] < 0) continue;
    const auto& f = found[static_cast<std::size_t>(matchOf[c])];
    const double s = std::abs(static_cast<double>(f.startMs - cues[c].startMs));
    const double e = std::abs(static_cast<double>(f.endMs - cues[c].endMs));
    b.meanStartErrorMs += s;
    b.meanEndErrorMs += e;
    b.worstMs = std::max({b.worstMs, s, e});
    ++n;
    // A found sentence that swallowed two cues has a count of 2, so neither is exact. A cue split
    // into two found sentences still counts through its larger piece; the extra piece shows in
    // found.
    if (taken[static_cast<std::size_t>(matchOf[c])] == 1) ++b.exact;
  }
  // With no match at all the errors stay 0 rather than dividing by zero.
  if (n > 0) {
    b.meanStartErrorMs /= static_cast<double>(n);
    b.meanEndErrorMs /= static_cast<double>(n);
  }
  return b;
}

// Digits 0 to 20 as words, so that "7" and "seven" are the same word.
std::string spelledNumbers(const std::string& text) {
  // The position in the list is the number, so the order matters and the last index must agree
  // with the 20 tested in flush.
  static const char* const names[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight",
                                      "nine", "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen",
                                      "sixteen", "seventeen", "eighteen", "nineteen", "twenty"};
  std::string out, digits;
  // Ends a run of digits: up to 20 it becomes the word, above that the digits stay as they are.
  // "at 7:30" turns into "at seven:30". It is called at each non-digit and once after the loop,
  // for text that ends in a number.
  auto flush = [&] {
    if (digits.empty()) return;
    const int n = std::stoi(digits);
    out += n <= 20 ? names[n] : digits;
    digits.clear();
  };
  for (const char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digits += c;
    } else {
      flush();
      out += c;
    }
  }
  flush();
  return out;
}

double errorRate(const std::string& spoken, const std::string& found) {
  return wordErrorRate(spelledNumbers(spoken), spelledNumbers(found));
}

// Takes the first variable that is set and not empty. SONAVI_SPEECH_HOME is used as it stands,
// while the cache folders get the sonavi part added; without HOME the path starts at the current
// folder.
std::string speechFolder() {
  if (const char* own = std::getenv("SONAVI_SPEECH_HOME"); own && *own) return own;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return std::string(xdg) + "/sonavi";
  return std::string(std::getenv("HOME") ? std::getenv("HOME") : ".") + "/.cache/sonavi";
}

// One recogniser as the bench drives it: audio in, timed sentences out.
struct Engine {
  // Printed in the tables, and compared with "pocketsphinx" to decide whether --pauses applies.
  std::string name;
  std::function<std::vector<TimedSentence>(const std::string& audio)> sentences;
  std::function<std::vector<TimedSentence>(const std::vector<TimedSentence>&, int64_t pauseMs)> resplit;
};

// Brings the worker's JSON sentences into the form the splitter returns, so that compare and
// joinedText serve both recognisers. The times are passed on unconverted and are compared with
// cues in milliseconds. The last field stays empty.
std::vector<TimedSentence> fromTranscript(const Transcript& transcript) {
  std::vector<TimedSentence> out;
  for (const auto& s : transcript.sentences)
    out.push_back({s["text"].get<std::string>(), s["startTime"].get<int64_t>(), s["endTime"].get<int64_t>(), {}});
  return out;
}

// Wall-clock seconds of one call. The work returns nothing, so callers carry results out through
// captured variables.
double timed(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  bool pauses = false, verbose = false;
  fs::path keep;
  std::vector<std::string> settings;
  std::string voices, recognisers = "pocketsphinx,whisper", model = "base";
  int threads = 2;
  // An option that takes a value is recognised only when enough arguments follow; otherwise it is
  // skipped without a message, like an unknown one.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--pauses") pauses = true;
    else if (arg == "--verbose") verbose = true;
    else if (arg == "--keep" && i + 1 < argc) keep = argv[++i];
    else if (arg == "--set" && i + 2 < argc) {
      // Name and value are stored one after the other in a flat list, so entries always come in
      // pairs.
      settings.push_back(argv[++i]);
      settings.push_back(argv[++i]);
    } else if (arg == "--voices" && i + 1 < argc) {
      voices = argv[++i];
    } else if (arg == "--recognisers" && i + 1 < argc) {
      recognisers = argv[++i];
    } else if (arg == "--model" && i + 1 < argc) {
      model = argv[++i];
    } else if (arg == "--threads" && i + 1 < argc) {
      threads = std::stoi(argv[++i]);
    }
  }
  // The process id keeps runs at the same time apart. Only this temporary folder is deleted at the
  // end; one given with --keep stays.
  const fs::path dir = keep.empty() ? fs::temp_directory_path() / ("recognition-quality-" + std::to_string(::getpid()))
                                    : keep;
  fs::create_directories(dir);
  const RecognitionControl control;
  // One second of silence, used below to load each recogniser before anything is measured.
  run({"sox", "-D", "-n", "-r", "16000", "-c", "1", "-b", "16", (dir / "quiet.wav").string(), "trim", "0", "1"});

  std::vector<Engine> engines;
  // The functions stored in engines refer to these two pointers, so the pointers must stay in
  // place for as long as the engines are used.
  std::unique_ptr<PocketsphinxRecogniser> sphinx;
  std::unique_ptr<WhisperRecogniser> whisper;
  if (recognisers.find("pocketsphinx") != std::string::npos) {
    PocketsphinxOptions options;
    options.settings = settings;
    sphinx = std::make_unique<PocketsphinxRecogniser>(options);
    // The first call carries the cost of loading the model. Making it here keeps that cost out of
    // the real-time factors below.
    const double load = timed([&] { sphinx->words((dir / "quiet.wav").string(), control); });
    std::printf("pocketsphinx: model load and first 1 s recognition %.2f s\n", load);
    engines.push_back({"pocketsphinx",
                       [&](const std::string& audio) {
                         return splitIntoSentences(sphinx->words(audio, control), sphinx->options().sentences);
                       },
                       nullptr});
  }
  if (recognisers.find("whisper") != std::string::npos) {
    WhisperOptions options;
    const std::string home = speechFolder();
    options.python = home + "/speech-venv/bin/python";
    options.script = std::string(SONAVI_SERVICE_SOURCE_DIR) + "/speech_worker/speech_worker.py";
    options.modelDir = whisperModelFolder(home + "/models", model);
    options.threads = threads;
    options.scratchDir = dir.string();
    whisper = std::make_unique<WhisperRecogniser>(options);
    // Starts the worker and loads its model in the same way, ahead of the timed recordings.
    const double load = timed([&] { whisper->recognise((dir / "quiet.wav").string(), control); });
    std::printf("whisper %s int8, %d threads: worker start, model load and first 1 s recognition %.2f s\n",
                model.c_str(), threads, load);
    engines.push_back({"whisper-" + model,
                       [&](const std::string& audio) { return fromTranscript(whisper->recognise(audio, control)); },
                       nullptr});
  }

  std::string spoken;
  for (const auto& s : kSentences) spoken += s + " ";
  std::printf("\n%zu sentences, pauses of 0.7/1.0/1.5/2.0 s between them\n", kSentences.size());
  std::printf("%-16s %-13s %5s %8s %7s %9s %12s %10s %10s %7s\n", "recogniser", "voice", "speed", "audio s", "WER",
              "found", "one-to-one", "start err", "end err", "RTF");
  struct Condition {
    std::string voice;
    int speed;
  };
  // espeak-ng's Klatt voices come closest to recorded speech for pocketsphinx; its default voices
  // are measured too, for comparison.
  std::vector<Condition> conditions = {{"en-us+klatt", 150}, {"en-us+klatt", 120}, {"en-us+klatt4", 150},
                                       {"en-us+klatt4", 120}, {"en-us", 150},        {"en-us", 120},
                                       {"en-gb", 150},        {"en-gb", 120}};
  // Voices named on the command line replace the whole list: "en-us,en-gb" gives two conditions,
  // both at speed 150.
  if (!voices.empty()) {
    conditions.clear();
    std::stringstream list(voices);
    for (std::string voice; std::getline(list, voice, ',');) conditions.push_back({voice, 150});
  }
  struct Totals {
    double errors = 0, startErr = 0, endErr = 0, took = 0, audio = 0;
    int n = 0;
  };
  // Runs parallel to engines by index, so it is created only after the last engine has been added.
  std::vector<Totals> totals(engines.size());
  for (const Condition& c : conditions) {
    const fs::path audio = dir / (c.voice + "-" + std::to_string(c.speed) + ".wav");
    // Spoken once per condition, so all engines hear the same file and are held against the same
    // cues.
    const auto cues = speak(dir, c.voice, c.speed, audio);
    const double length = seconds(audio);
    for (std::size_t e = 0; e < engines.size(); ++e) {
      std::vector<TimedSentence> sentences;
      const double took = timed([&] { sentences = engines[e].sentences(audio.string()); });
      const Boundaries b = compare(cues, sentences);
      const double wer = errorRate(spoken, joinedText(sentences));
      // The last column is processing time over audio length: 6 s for 60 s of audio gives 0.100,
      // and below 1 is faster than real time.
      std::printf("%-16s %-13s %5d %8.1f %6.1f%% %4zu of %2zu %7zu of %2zu %7.0f ms %7.0f ms %7.3f\n",
                  engines[e].name.c_str(), c.voice.c_str(), c.speed, length, 100 * wer, b.found, cues.size(), b.exact,
                  cues.size(), b.meanStartErrorMs, b.meanEndErrorMs, took / length);
      // Error rates and boundary errors are summed per condition and later divided by their
      // number, so each voice weighs the same. Time and audio length are summed apart, and their
      // quotient gives the overall real-time factor.
      totals[e].errors += wer;
      totals[e].startErr += b.meanStartErrorMs;
      totals[e].endErr += b.meanEndErrorMs;
      totals[e].took += took;
      totals[e].audio += length;
      ++totals[e].n;
      if (verbose) {
        for (const auto& cue : cues)
          std::printf("    cue  %6lld %6lld %s\n", (long long)cue.startMs, (long long)cue.endMs, cue.text.c_str());
        for (const auto& s : sentences)
          std::printf("    found %6lld %6lld %s\n", (long long)s.startMs, (long long)s.endMs, s.text.c_str());
      }
      if (pauses && engines[e].name == "pocketsphinx") {
        // Recognised once more and then split six times from the same words, so the lines differ
        // only by the pause rule.
        const auto words = sphinx->words(audio.string(), control);
        for (const int64_t pause : {200, 300, 400, 500, 600, 700}) {
          // A copy, so the trial values do not reach the settings the recogniser itself uses.
          SentenceRules rules = sphinx->options().sentences;
          rules.pauseMs = pause;
          const Boundaries p = compare(cues, splitIntoSentences(words, rules));
          std::printf("    pause >= %3lld ms: %zu found, %zu one-to-one, start err %.0f ms, end err %.0f ms, worst %.0f ms\n",
                      static_cast<long long>(pause), p.found, p.exact, p.meanStartErrorMs, p.meanEndErrorMs, p.worstMs);
        }
      }
    }
  }
  for (std::size_t e = 0; e < engines.size(); ++e) {
    const Totals& t = totals[e];
    if (t.n == 0) continue;
    std::printf("%-16s all voices: WER %.1f%%, start err %.0f ms, end err %.0f ms, RTF %.3f\n", engines[e].name.c_str(),
                100 * t.errors / t.n, t.startErr / t.n, t.endErr / t.n, t.took / t.audio);
  }

  const fs::path librivox = "/usr/share/pocketsphinx/test/data/librivox";
  std::ifstream transcription(librivox / "transcription");
  if (!transcription) {
    std::printf("\nno LibriVox recordings (install pocketsphinx-testdata)\n");
  } else {
    struct File {
      std::string id, text;
    };
    std::vector<File> files;
    for (std::string line; std::getline(transcription, line);) {
      // Lines are expected to end in the file id in parentheses. "<s> some words </s> (file_1)"
      // gives the id "file_1" and, once the markers are erased, the text " some words ". Searching
      // from the right leaves earlier parentheses in the text.
      const auto open = line.rfind('(');
      std::string text = line.substr(0, open);
      for (const char* marker : {"<s>", "</s>"})
        for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker)) text.erase(at, std::strlen(marker));
      files.push_back({line.substr(open + 1, line.rfind(')') - open - 1), text});
    }
    std::printf("\nLibriVox (pocketsphinx-testdata, Sense and Sensibility): %zu files\n", files.size());
    for (const Engine& engine : engines) {
      std::string reference, recognised;
      double audioS = 0, tookS = 0;
      for (const File& f : files) {
        const fs::path wav = librivox / (f.id + ".wav");
        std::vector<TimedSentence> sentences;
        tookS += timed([&] { sentences = engine.sentences(wav.string()); });
        audioS += seconds(wav);
        // All files go into one long reference and one long result, so the rate is taken over the
        // whole text and longer recordings weigh more, unlike the average over voices above.
        reference += f.text + " ";
        recognised += joinedText(sentences) + " ";
      }
      std::printf("%-16s %.1f s, WER %.1f%%, RTF %.3f\n", engine.name.c_str(), audioS,
                  100 * errorRate(reference, recognised), tookS / audioS);
      if (verbose) std::printf("  recognised: %s\n", recognised.c_str());
    }
  }
  // Asked only after all recordings are done, so that the peak covers them; the division turns
  // bytes into MiB.
  if (whisper)
    std::printf("\nspeech worker (%s int8), peak resident memory: %.0f MiB\n", model.c_str(),
                static_cast<double>(whisper->peakResidentBytes()) / (1 << 20));
  std::printf("translation: no openly licensed English-Chinese model is served to this machine; not measured\n");

  // The kept piper voice: the first word starts it; later words not yet cached are timed.
  const std::string home = speechFolder();
  VoiceOptions voice;
  voice.python = home + "/speech-venv/bin/python";
  voice.script = std::string(SONAVI_SERVICE_SOURCE_DIR) + "/speech_worker/voice_worker.py";
  voice.name = "en_US-ljspeech-medium";
  voice.voiceFile = piperVoiceFile(home + "/voices", voice.name);
  // A voice that cannot be started or used only costs this last section: the reason is printed and
  // the run still cleans up and returns 0.
  try {
    // Declared before the pronunciation object, which holds a pointer to it, so it is destroyed
    // after that object.
    VoiceWorker worker(voice);
    Pronunciation pronunciation((dir / "cache").string(), int64_t{1} << 30, &worker);
    // Timed apart from the rest because it includes the start of the voice, which would otherwise
    // dominate the mean.
    const double first = timed([&] { pronunciation.mp3("start"); });
    std::vector<double> times;
    // Ten different words, none of them the one used for the start, so no repeat within the run
    // can be answered from the cache. The cache lies in the working folder, so a --keep folder
    // from an earlier run may already hold them.
    for (const char* word : {"weather", "umbrella", "hospital", "museum", "forecast", "coffee", "mountain", "report",
                             "season", "bread"})
      times.push_back(timed([&] { pronunciation.mp3(word); }));
    double sum = 0, worst = 0;
    for (const double t : times) {
      sum += t;
      worst = std::max(worst, t);
    }
    std::printf("pronunciation (piper %s, kept running, MP3 by sox): first word %.0f ms with the start; "
                "%zu uncached words: mean %.0f ms, worst %.0f ms\n",
                voice.name.c_str(), first * 1000, times.size(), sum / static_cast<double>(times.size()) * 1000,
                worst * 1000);
  } catch (const std::exception& e) {
    std::printf("pronunciation: %s\n", e.what());
  }
  if (keep.empty()) fs::remove_all(dir);
  return 0;
}
