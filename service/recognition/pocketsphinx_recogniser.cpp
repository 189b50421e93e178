/*
 * Turns audio into timed words chunk by chunk. words makes a decoder, lets decodeAudio fill a
 * buffer and, whenever a full chunk is there, recognises the part up to its quietest point as one
 * utterance; the rest stays for the next chunk. recognise passes the words to the sentence
 * splitter and builds the transcript. Calls share only the options and the mutex that orders the
 * making of decoders.
 */
#include "recognition/pocketsphinx_recogniser.h"

#include <pocketsphinx.h>

#include <filesystem>
#include <stdexcept>

#include "recognition/audio_decoder.h"
#include "recognition/sentence_json.h"

namespace sonavi::service {

namespace {

constexpr int64_t kSamplesPerMs = kSpeechSampleRate / 1000;
constexpr std::size_t kFeedSamples = 4096;  // a quarter of a second per ps_process_raw call

// Where in samples[from, to) the quietest window of the given length lies (its middle).
std::size_t quietestPoint(const std::vector<int16_t>& samples, std::size_t from, std::size_t to, std::size_t window) {
  const std::size_t step = 10 * kSamplesPerMs;  // energies of 10 ms frames
  std::vector<double> energy;
  for (std::size_t at = from; at + step <= to; at += step) {
    double sum = 0;
    // Summed as double, since the squares of 160 loud samples overflow an int.
    for (std::size_t i = at; i < at + step; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    energy.push_back(sum);
  }
  const std::size_t frames = std::max<std::size_t>(1, window / step);
  // The range is no longer than the window, so there is nothing to choose from.
  if (energy.size() <= frames) return (from + to) / 2;
  double running = 0;
  for (std::size_t i = 0; i < frames; ++i) running += energy[i];
  double best = running;
  std::size_t bestFirst = 0;
  for (std::size_t i = frames; i < energy.size(); ++i) {
    // Slides the window one frame on: the new frame comes in, the oldest goes out.
    running += energy[i] - energy[i - frames];
    // Among equally quiet windows the earliest wins.
    if (running < best) {
      best = running;
      bestFirst = i - frames + 1;
    }
  }
  // With a 300 ms window (30 frames) found at frame 0, the cut lies 15 frames, 2400 samples, after
  // from.
  return from + (bestFirst + frames / 2) * step;
}

}  // namespace

PocketsphinxRecogniser::PocketsphinxRecogniser(PocketsphinxOptions options) : _options(std::move(options)) {
  namespace fs = std::filesystem;
  // Checked here so that a missing model shows when the recogniser is made, not at the first
  // recognition.
  for (const char* file : {"en-us/mdef", "en-us.lm.bin", "cmudict-en-us.dict"}) {
    if (!fs::exists(fs::path(_options.modelDir) / file))
      throw std::runtime_error("the pocketsphinx model is missing " + (fs::path(_options.modelDir) / file).string() +
                               " (Debian package pocketsphinx-en-us)");
  }
}

PocketsphinxRecogniser::~PocketsphinxRecogniser() = default;

ps_decoder_s* PocketsphinxRecogniser::_takeDecoder() {
  // sphinxbase keeps its log target and its random numbers in globals: decoders are made one at a
  // time.
  std::lock_guard lock(_mutex);
  // The voice activity filter drops silent frames before the search, which moves the word times
  // it reports: off, so that times are those of the audio.
  std::vector<std::string> args = {"-hmm", _options.modelDir + "/en-us", "-lm", _options.modelDir + "/en-us.lm.bin",
                                   "-dict", _options.modelDir + "/cmudict-en-us.dict", "-logfn", "/dev/null",
                                   "-remove_silence", "no",
                                   // A little noise keeps the frames of digital silence from breaking the
                                   // features; a fixed seed gives the same words for the same audio.
                                   "-dither", "yes", "-seed", "1"};
  args.insert(args.end(), _options.settings.begin(), _options.settings.end());
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here until parsing is done.
  for (auto& arg : args) argv.push_back(arg.data());
  // TRUE makes parsing strict: an unknown setting name is an error, not skipped.
  cmd_ln_t* config = cmd_ln_parse_r(nullptr, ps_args(), static_cast<int32>(argv.size()), argv.data(), TRUE);
  if (!config) throw std::runtime_error("pocketsphinx refuses its settings");
  ps_default_search_args(config);
  ps_decoder_t* decoder = ps_init(config);
  // The decoder keeps its own reference to the settings; this drops ours, whether ps_init worked
  // or not.
  cmd_ln_free_r(config);
  if (!decoder) throw std::runtime_error("pocketsphinx cannot load its model from " + _options.modelDir);
  return decoder;
}

void PocketsphinxRecogniser::_giveBack(ps_decoder_s* decoder) { ps_free(decoder); }

int64_t PocketsphinxRecogniser::processingMs(const std::string&) { return 0; }

std::vector<TimedWord> PocketsphinxRecogniser::words(const std::string& audioPath, const RecognitionControl& control) {
  ps_decoder_t* const ps = _takeDecoder();
  // Frees the decoder on every way out, also when a stop or a failure throws.
  struct GiveBack {
    PocketsphinxRecogniser* self;
    ps_decoder_t* ps;
    ~GiveBack() { self->_giveBack(ps); }
  } giveBack{this, ps};

  const int frameRate = cmd_ln_int32_r(ps_get_config(ps), "-frate");
  // Called once per file, not per chunk, so that frame numbers run on across the utterances.
  if (ps_start_stream(ps) < 0) throw std::runtime_error("pocketsphinx cannot start a stream");
  std::vector<TimedWord> words;
  std::vector<int16_t> pending;
  int64_t pendingStart = 0;  // samples before pending[0]

  // Recognises the first count samples of pending as one utterance, appends its words and drops
  // those samples. count must be above zero, or the loop that calls this while a full chunk is
  // pending would not end.
  auto recogniseChunk = [&](std::size_t count) {
    if (ps_start_utt(ps) < 0) throw std::runtime_error("pocketsphinx cannot start an utterance");
    for (std::size_t at = 0; at < count; at += kFeedSamples) {
      if (control.stopping()) {
        ps_end_utt(ps);
        throw RecognitionStopped();
      }
      const std::size_t n = std::min(kFeedSamples, count - at);
      // The two FALSE flags search the samples as they come and say that this is not the whole
      // utterance.
      if (ps_process_raw(ps, pending.data() + at, n, FALSE, FALSE) < 0) {
        ps_end_utt(ps);
        throw std::runtime_error("pocketsphinx cannot process the audio");
      }
    }
    if (ps_end_utt(ps) < 0) throw std::runtime_error("pocketsphinx cannot end an utterance");
    // Segment frames count from the start of the stream, not of the utterance.
    for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
      int first = 0, last = 0;
      ps_seg_frames(seg, &first, &last);
      // last is the word's final frame, hence the + 1: at 100 frames a second, frames 120 to 149
      // give 1200 to 1500 ms.
      words.push_back({ps_seg_word(seg), int64_t{first} * 1000 / frameRate, int64_t{last + 1} * 1000 / frameRate});
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(count));
    pendingStart += static_cast<int64_t>(count);
    control.progress(pendingStart / kSamplesPerMs);
  };

  const auto chunk = static_cast<std::size_t>(_options.chunkMs * kSamplesPerMs);
  // At most half a chunk, so chunk - search cannot fall below zero. By default 160000 samples: the
  // cut is sought between samples 320000 and 480000.
  const auto search = static_cast<std::size_t>(std::min(_options.cutSearchMs, _options.chunkMs / 2) * kSamplesPerMs);
  const bool finished = decodeAudio(audioPath, [&](std::span<const int16_t> samples) {
    if (control.stopping()) return false;
    pending.insert(pending.end(), samples.begin(), samples.end());
    // A loop, as one piece from the decoder may complete more than one chunk.
    while (pending.size() >= chunk)
      recogniseChunk(quietestPoint(pending, chunk - search, chunk, 300 * kSamplesPerMs));
    return true;
  });
  // The callback returns false only on a stop, so an unfinished decoding means the service is
  // stopping.
  if (!finished) throw RecognitionStopped();
  // What is left is shorter than a chunk and is recognised whole; audio without samples gives no
  // words.
  if (!pending.empty()) recogniseChunk(pending.size());
  return words;
}

Transcript PocketsphinxRecogniser::recognise(const std::string& audioPath, const RecognitionControl& control) {
  Transcript transcript;
  for (const TimedSentence& sentence : splitIntoSentences(words(audioPath, control), _options.sentences)) {
    transcript.sentences.push_back(sentenceJson(sentence));
    // One entry per sentence keeps the two lists the same length.
    transcript.translations.push_back("");
  }
  return transcript;
}

}  // namespace sonavi::service
