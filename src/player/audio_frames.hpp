#pragma once
// The picture of the sound that the radio visualiser draws: recorded samples
// kept in short bounded buffers, and from the newest 1024 of them a frame of
// 64 logarithmic spectrum bands (30 Hz to 14 kHz, 1024-point FFT under a Hann
// window), the last 64 mono samples and the recent left and right samples.
//
// Threading: one `CaptureBuffers` and one `FrameBuilder` per capture thread;
// neither is shared.

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelmo::player {

inline constexpr std::size_t kFftSize = 1024;
inline constexpr std::size_t kSpectrumBands = 64;
inline constexpr std::size_t kWaveSamples = 64;

// Mono, left and right samples as they came, oldest first.
class CaptureBuffers {
 public:
  // Interleaved frames of `channels`; mono input plays on both sides.
  void append(std::span<const float> interleaved, unsigned channels);
  // Enough samples for a frame.
  bool ready() const { return mono_.size() >= kFftSize; }
  const std::vector<float>& mono() const { return mono_; }
  const std::vector<float>& left() const { return left_; }
  const std::vector<float>& right() const { return right_; }

 private:
  std::vector<float> mono_;
  std::vector<float> left_;
  std::vector<float> right_;
};

// FFT bins [first, end) whose loudest one a band shows.
struct BandRange {
  std::size_t first;
  std::size_t end;
  bool operator==(const BandRange&) const = default;
};
// Bands spaced evenly in log frequency from 30 Hz to 14 kHz; each reads at
// least one bin, and none reads bin 0 (the constant part, never a tone).
std::array<BandRange, kSpectrumBands> band_ranges(unsigned sample_rate);

struct SpectrumFrame {
  std::array<float, kSpectrumBands> bins{};
  std::array<float, kWaveSamples> wave{};
  std::vector<float> stereo_l;
  std::vector<float> stereo_r;
};

class FrameBuilder {
 public:
  FrameBuilder();
  ~FrameBuilder();
  FrameBuilder(const FrameBuilder&) = delete;
  FrameBuilder& operator=(const FrameBuilder&) = delete;

  // From buffers that are `ready()`, recorded at `sample_rate` Hz.
  SpectrumFrame build(const CaptureBuffers& buffers, unsigned sample_rate);

 private:
  struct Plan;

  std::unique_ptr<Plan> plan_;
  std::array<float, kFftSize> window_{};
  unsigned bands_rate_ = 0;
  std::array<BandRange, kSpectrumBands> bands_{};
};

// The "audio-spectrum-data" payload: `bins`, `wave`, `stereo_l`, `stereo_r`,
// each value rounded to four decimals (the page draws pixels, and the event
// crosses into the page sixty times a second).
nlohmann::json spectrum_payload(const SpectrumFrame& frame);

}  // namespace zelmo::player
