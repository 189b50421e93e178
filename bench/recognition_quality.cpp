// How well the service's offline recogniser does, and how fast: word error rate on sentences of
// known text spoken by espeak-ng at two speeds and in two voices; how far the sentence boundaries
// it finds lie from the known ones when the sentences are joined with known pauses; how long it
// takes per second of audio; and, when pocketsphinx-testdata is installed, the word error rate on
// its LibriVox recordings (read speech, public domain). Prints a table; asserts nothing.
//
//   recognition_quality [--pauses] [--verbose] [--keep DIR] [--set NAME VALUE] [--voices V1,V2]
//     --pauses   also split the same recognised words at other pause lengths
//     --verbose  the known cues and the sentences found
//     --set NAME VALUE   a pocketsphinx setting (repeatable)
//     --voices V1,V2     only these espeak-ng voices, at speed 150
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

#include "pocketsphinx_recogniser.h"
#include "process_runner.h"
#include "sentence_splitter.h"
#include "word_error_rate.h"

namespace fs = std::filesystem;
using namespace sonavi::service;

namespace {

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

void run(const std::vector<std::string>& argv) {
  const ProcessResult result = runProcess(argv);
  if (!result.started || result.exitCode != 0) throw std::runtime_error("failed: " + argv[0] + " " + argv.back());
}

double seconds(const fs::path& file) {
  const ProcessResult result = runProcess({"soxi", "-D", file.string()});
  if (!result.started || result.exitCode != 0) throw std::runtime_error("soxi cannot read " + file.string());
  return std::stod(result.out);
}

struct Cue {
  std::string text;
  int64_t startMs, endMs;
};

// The sentences spoken by espeak-ng, their silence at either end cut, joined with the pauses, at
// 16 kHz; returns the cues.
std::vector<Cue> speak(const fs::path& dir, const std::string& voice, int speed, const fs::path& out) {
  std::vector<Cue> cues;
  std::vector<std::string> join = {"sox", "-D"};
  double at = 0.5;
  run({"sox", "-D", "-n", "-r", "16000", "-c", "1", "-b", "16", (dir / "lead.wav").string(), "trim", "0", "0.5"});
  join.push_back((dir / "lead.wav").string());
  for (std::size_t i = 0; i < kSentences.size(); ++i) {
    const fs::path raw = dir / ("raw" + std::to_string(i) + ".wav");
    const fs::path cut = dir / ("cut" + std::to_string(i) + ".wav");
    const fs::path pause = dir / ("pause" + std::to_string(i) + ".wav");
    run({"espeak-ng", "-v", voice, "-s", std::to_string(speed), "-w", raw.string(), kSentences[i]});
    run({"sox", "-D", raw.string(), "-r", "16000", "-c", "1", "-b", "16", cut.string(), "silence", "1", "0.01", "0.5%",
         "reverse", "silence", "1", "0.01", "0.5%", "reverse"});
    const double length = seconds(cut);
    cues.push_back({kSentences[i], std::llround(at * 1000), std::llround((at + length) * 1000)});
    const double pauseS = static_cast<double>(kPausesMs[i % kPausesMs.size()]) / 1000.0;
    run({"sox", "-D", "-n", "-r", "16000", "-c", "1", "-b", "16", pause.string(), "trim", "0", std::to_string(pauseS)});
    join.push_back(cut.string());
    join.push_back(pause.string());
    at += length + pauseS;
  }
  join.push_back(out.string());
  run(join);
  return cues;
}

std::string joinedText(const std::vector<TimedSentence>& sentences) {
  std::string text;
  for (const auto& s : sentences) text += s.text + " ";
  return text;
}

struct Boundaries {
  double meanStartErrorMs = 0, meanEndErrorMs = 0, worstMs = 0;
  std::size_t found = 0, exact = 0;  // sentences found; cues matched one to one
};

// Each cue against the found sentence that overlaps it most.
Boundaries compare(const std::vector<Cue>& cues, const std::vector<TimedSentence>& found) {
  Boundaries b;
  b.found = found.size();
  std::vector<int> taken(found.size(), 0);
  std::vector<int> matchOf(cues.size(), -1);
  for (std::size_t c = 0; c < cues.size(); ++c) {
    int64_t best = 0;
    for (std::size_t f = 0; f < found.size(); ++f) {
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
    if (taken[static_cast<std::size_t>(matchOf[c])] == 1) ++b.exact;
  }
  if (n > 0) {
    b.meanStartErrorMs /= static_cast<double>(n);
    b.meanEndErrorMs /= static_cast<double>(n);
  }
  return b;
}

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
  std::string voices;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--pauses") pauses = true;
    else if (arg == "--verbose") verbose = true;
    else if (arg == "--keep" && i + 1 < argc) keep = argv[++i];
    else if (arg == "--set" && i + 2 < argc) {
      settings.push_back(argv[++i]);
      settings.push_back(argv[++i]);
    } else if (arg == "--voices" && i + 1 < argc) {
      voices = argv[++i];
    }
  }
  const fs::path dir = keep.empty() ? fs::temp_directory_path() / ("recognition-quality-" + std::to_string(::getpid()))
                                    : keep;
  fs::create_directories(dir);
  PocketsphinxOptions options;
  options.settings = settings;
  PocketsphinxRecogniser recogniser(options);
  const RecognitionControl control;

  // The first recognition loads the model.
  run({"sox", "-D", "-n", "-r", "16000", "-c", "1", "-b", "16", (dir / "quiet.wav").string(), "trim", "0", "1"});
  const double load = timed([&] { recogniser.words((dir / "quiet.wav").string(), control); });
  std::printf("model load and first 1 s recognition: %.2f s\n\n", load);

  std::string spoken;
  for (const auto& s : kSentences) spoken += s + " ";
  std::printf("%zu sentences, pauses of 0.7/1.0/1.5/2.0 s between them, split at pauses >= %lld ms\n",
              kSentences.size(), static_cast<long long>(recogniser.options().sentences.pauseMs));
  std::printf("%-13s %5s %8s %7s %9s %12s %10s %10s %7s\n", "voice", "speed", "audio s", "WER", "found", "one-to-one",
              "start err", "end err", "RTF");
  struct Condition {
    std::string voice;
    int speed;
  };
  // espeak-ng's Klatt voices come closest to recorded speech for this model; its default voices are
  // measured too, for comparison.
  std::vector<Condition> conditions = {{"en-us+klatt", 150}, {"en-us+klatt", 120}, {"en-us+klatt4", 150},
                                       {"en-us+klatt4", 120}, {"en-us", 150},        {"en-us", 120},
                                       {"en-gb", 150},        {"en-gb", 120}};
  if (!voices.empty()) {
    conditions.clear();
    std::stringstream list(voices);
    for (std::string voice; std::getline(list, voice, ',');) conditions.push_back({voice, 150});
  }
  for (const Condition& c : conditions) {
    const fs::path audio = dir / (c.voice + "-" + std::to_string(c.speed) + ".wav");
    const auto cues = speak(dir, c.voice, c.speed, audio);
    const double length = seconds(audio);
    std::vector<TimedWord> words;
    const double took = timed([&] { words = recogniser.words(audio.string(), control); });
    const auto sentences = splitIntoSentences(words, recogniser.options().sentences);
    const Boundaries b = compare(cues, sentences);
    std::printf("%-13s %5d %8.1f %6.1f%% %4zu of %2zu %7zu of %2zu %7.0f ms %7.0f ms %7.3f\n", c.voice.c_str(), c.speed,
                length, 100 * wordErrorRate(spoken, joinedText(sentences)), b.found, cues.size(), b.exact,
                cues.size(), b.meanStartErrorMs, b.meanEndErrorMs, took / length);
    if (verbose) {
      for (const auto& cue : cues) std::printf("    cue  %6lld %6lld %s\n", (long long)cue.startMs, (long long)cue.endMs, cue.text.c_str());
      for (const auto& s : sentences) std::printf("    found %6lld %6lld %s\n", (long long)s.startMs, (long long)s.endMs, s.text.c_str());
    }
    if (pauses) {
      for (const int64_t pause : {200, 300, 400, 500, 600, 700}) {
        SentenceRules rules = recogniser.options().sentences;
        rules.pauseMs = pause;
        const Boundaries p = compare(cues, splitIntoSentences(words, rules));
        std::printf("    pause >= %3lld ms: %zu found, %zu one-to-one, start err %.0f ms, end err %.0f ms, worst %.0f ms\n",
                    static_cast<long long>(pause), p.found, p.exact, p.meanStartErrorMs, p.meanEndErrorMs, p.worstMs);
      }
    }
  }

  const fs::path librivox = "/usr/share/pocketsphinx/test/data/librivox";
  std::ifstream transcription(librivox / "transcription");
  if (!transcription) {
    std::printf("\nno LibriVox recordings (install pocketsphinx-testdata)\n");
  } else {
    std::string line, reference, recognised;
    double audioS = 0, tookS = 0;
    int files = 0;
    while (std::getline(transcription, line)) {
      const auto open = line.rfind('(');
      const std::string id = line.substr(open + 1, line.rfind(')') - open - 1);
      std::string text = line.substr(0, open);
      for (const char* marker : {"<s>", "</s>"})
        for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker)) text.erase(at, std::strlen(marker));
      const fs::path wav = librivox / (id + ".wav");
      std::vector<TimedWord> words;
      tookS += timed([&] { words = recogniser.words(wav.string(), control); });
      audioS += seconds(wav);
      reference += text + " ";
      recognised += joinedText(splitIntoSentences(words)) + " ";
      ++files;
    }
    std::printf("\nLibriVox (pocketsphinx-testdata, Sense and Sensibility): %d files, %.1f s, WER %.1f%%, RTF %.3f\n",
                files, audioS, 100 * wordErrorRate(reference, recognised), tookS / audioS);
    std::printf("  recognised: %s\n", recognised.c_str());
  }
  if (keep.empty()) fs::remove_all(dir);
  return 0;
}
