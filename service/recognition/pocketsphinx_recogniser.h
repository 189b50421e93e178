// The offline recogniser: decodes the audio with ffmpeg, recognises it with pocketsphinx and its
// US English model (from Debian's pocketsphinx-en-us), in chunks of about half a minute cut at
// the quietest moment near their end, and splits the words into sentences at pauses. No
// translation: every sentence's translation is empty.
#pragma once

#include <mutex>
#include <vector>

#include "recognition/recogniser.h"
#include "recognition/sentence_splitter.h"

struct ps_decoder_s;

namespace sonavi::service {

struct PocketsphinxOptions {
  std::string modelDir = POCKETSPHINX_MODEL_DIR "/en-us";  // holds en-us/, en-us.lm.bin, cmudict-en-us.dict
  int64_t chunkMs = 30000;
  // A chunk is cut at the quietest 300 ms within this long before its end.
  int64_t cutSearchMs = 10000;
  SentenceRules sentences;
  // More pocketsphinx settings, as name and value in turn ("-remove_silence", "no").
  std::vector<std::string> settings;
};

class PocketsphinxRecogniser : public Recogniser {
 public:
  // Throws when the model files are missing.
  explicit PocketsphinxRecogniser(PocketsphinxOptions options = {});
  ~PocketsphinxRecogniser() override;
  PocketsphinxRecogniser(const PocketsphinxRecogniser&) = delete;
  PocketsphinxRecogniser& operator=(const PocketsphinxRecogniser&) = delete;

  int64_t processingMs(const std::string& audioPath) override;
  Transcript recognise(const std::string& audioPath, const RecognitionControl& control) override;

  // The recognised words with their times, markers included, in time order.
  std::vector<TimedWord> words(const std::string& audioPath, const RecognitionControl& control);
  const PocketsphinxOptions& options() const { return _options; }

 private:
  // Each recognition gets a decoder of its own, made for it (about 0.4 s), so that nothing a decoder
  // learnt from one file (noise level, random numbers) changes the words of the next.
  ps_decoder_s* _takeDecoder();
  void _giveBack(ps_decoder_s* decoder);

  PocketsphinxOptions _options;
  std::mutex _mutex;
};

}  // namespace sonavi::service
