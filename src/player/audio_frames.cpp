/*
 * Turns recorded samples into the frames the visualiser draws. append() mixes and stores them in
 * buffers that are trimmed now and then, and build() windows the newest 1024 mono samples,
 * transforms them and reduces the bins to band levels between 0 and 1. Each builder reuses its own
 * FFT arrays and remembers the bands of the last sample rate. spectrum_payload() then writes a
 * frame as JSON.
 */
#include "player/audio_frames.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace zelmo::player {

namespace {

constexpr std::size_t kMonoLimit = 4096;
constexpr std::size_t kStereoLimit = 256;
constexpr std::size_t kStereoSamples = 64;
constexpr float kLowestHz = 30.0f;
// 30 Hz × 466.67 = 14 kHz, the top of the highest band.
constexpr float kBandSpan = 466.66666f;

// FFTW's planner is not thread-safe; running a plan is.
std::mutex& planner_mutex() {
  static std::mutex mutex;
  return mutex;
}

template <typename T>
void keep_last(std::vector<T>& values, std::size_t count) {
  if (values.size() > count) values.erase(values.begin(), values.end() - static_cast<std::ptrdiff_t>(count));
}

// As a double, so the text is the short decimal and not the float's expansion.
double rounded(float value) { return std::round(static_cast<double>(value) * 10000.0) / 10000.0; }

template <typename Values>
nlohmann::json rounded_list(const Values& values) {
  auto list = nlohmann::json::array();
  for (float value : values) list.push_back(rounded(value));
  return list;
}

}  // namespace

void CaptureBuffers::append(std::span<const float> interleaved, unsigned channels) {
  if (channels == 0) return;
  // Rounds down, so an incomplete frame at the end of the block is dropped.
  std::size_t frames = interleaved.size() / channels;
  for (std::size_t f = 0; f < frames; ++f) {
    float left = interleaved[f * channels];
    float right = channels >= 2 ? interleaved[f * channels + 1] : left;
    mono_.push_back((left + right) * 0.5f);
    left_.push_back(left);
    right_.push_back(right);
  }
  // Trimming only past 4096, and then down to 1024, leaves room for over 3000 new samples before
  // the vector has to be shifted again.
  if (mono_.size() > kMonoLimit) keep_last(mono_, kFftSize);
  if (left_.size() > kStereoLimit) {
    std::size_t dropped = left_.size() - kStereoSamples;
    keep_last(left_, kStereoSamples);
    // Both sides grow by one sample per frame, so dropping the same number from the front keeps
    // left and right in step.
    right_.erase(right_.begin(), right_.begin() + static_cast<std::ptrdiff_t>(std::min(dropped, right_.size())));
  }
}

struct FrameBuilder::Plan {
  float* input = nullptr;
  fftwf_complex* output = nullptr;
  fftwf_plan plan = nullptr;
};

FrameBuilder::FrameBuilder() : plan_(std::make_unique<Plan>()) {
  std::lock_guard lock(planner_mutex());
  plan_->input = fftwf_alloc_real(kFftSize);
  plan_->output = fftwf_alloc_complex(kFftSize / 2 + 1);
  // The plan is bound to these two arrays, so build() has to copy its samples into `input` rather
  // than pass its own pointer.
  plan_->plan = fftwf_plan_dft_r2c_1d(static_cast<int>(kFftSize), plan_->input, plan_->output, FFTW_ESTIMATE);
  constexpr float kTwoPi = 6.2831855f;
  for (std::size_t n = 0; n < kFftSize; ++n)
    window_[n] = 0.5f * (1.0f - std::cos(kTwoPi * static_cast<float>(n) / static_cast<float>(kFftSize - 1)));
}

FrameBuilder::~FrameBuilder() {
  std::lock_guard lock(planner_mutex());
  fftwf_destroy_plan(plan_->plan);
  fftwf_free(plan_->output);
  fftwf_free(plan_->input);
}

// At 48000 Hz a bin is 46.875 Hz wide. Band 0 (30 to 33 Hz) would fall into bin 0, so it is moved
// to [1, 2); band 63 (about 12718 to 14000 Hz) reads [271, 299). Low bands may share a bin. The
// rate must not be 0, which build() turns away beforehand.
std::array<BandRange, kSpectrumBands> band_ranges(unsigned sample_rate) {
  std::array<BandRange, kSpectrumBands> bands{};
  float hz_per_bin = static_cast<float>(sample_rate) / static_cast<float>(kFftSize);
  constexpr std::size_t kLastBin = kFftSize / 2;
  for (std::size_t i = 0; i < kSpectrumBands; ++i) {
    float low = kLowestHz * std::pow(kBandSpan, static_cast<float>(i) / kSpectrumBands);
    float high = kLowestHz * std::pow(kBandSpan, static_cast<float>(i + 1) / kSpectrumBands);
    auto first = static_cast<std::size_t>(std::floor(low / hz_per_bin));
    first = std::min<std::size_t>(std::max<std::size_t>(first, 1), kLastBin - 1);
    auto end = std::min(static_cast<std::size_t>(std::ceil(high / hz_per_bin)), kLastBin);
    if (end <= first) end = first + 1;
    bands[i] = {first, end};
  }
  return bands;
}

SpectrumFrame FrameBuilder::build(const CaptureBuffers& buffers, unsigned sample_rate) {
  SpectrumFrame frame;
  const auto& mono = buffers.mono();
  if (mono.size() < kFftSize || sample_rate == 0) return frame;
  // `bands_rate_` starts at 0, a rate that never gets this far, so the first frame always computes
  // the bands.
  if (bands_rate_ != sample_rate) {
    bands_ = band_ranges(sample_rate);
    bands_rate_ = sample_rate;
  }
  const float* newest = mono.data() + (mono.size() - kFftSize);
  for (std::size_t n = 0; n < kFftSize; ++n) plan_->input[n] = newest[n] * window_[n];
  fftwf_execute(plan_->plan);

  for (std::size_t i = 0; i < kSpectrumBands; ++i) {
    float magnitude = 0.0f;
    for (std::size_t k = bands_[i].first; k < bands_[i].end; ++k)
      magnitude = std::max(magnitude, std::hypot(plan_->output[k][0], plan_->output[k][1]));
    magnitude /= static_cast<float>(kFftSize);
    // The small addend keeps the logarithm finite in silence, at about -120 dB.
    float decibels = 20.0f * std::log10(magnitude + 0.000001f);
    // Up to 10 dB in favour of the high bands, which carry less energy.
    float tilt = static_cast<float>(i) / 63.0f * 10.0f;
    // Maps -65 dB to 0 and 0 dB to 1, before the tilt. A magnitude of 0.01 is -40 dB: band 0 gets
    // 25/65 = 0.38 and shows 0.24 after the power, band 63 gets 35/65 = 0.54 and shows 0.40.
    float level = std::clamp((tilt + decibels + 65.0f) / 65.0f, 0.0f, 1.0f);
    frame.bins[i] = std::pow(level, 1.5f);
  }
  std::copy(mono.end() - kWaveSamples, mono.end(), frame.wave.begin());
  const auto& left = buffers.left();
  const auto& right = buffers.right();
  // Between trims the sides hold up to 256 samples, so only the newest 64 are taken.
  std::size_t from = left.size() > kStereoSamples ? left.size() - kStereoSamples : 0;
  frame.stereo_l.assign(left.begin() + static_cast<std::ptrdiff_t>(from), left.end());
  if (from < right.size()) frame.stereo_r.assign(right.begin() + static_cast<std::ptrdiff_t>(from), right.end());
  return frame;
}

nlohmann::json spectrum_payload(const SpectrumFrame& frame) {
  return nlohmann::json{{"bins", rounded_list(frame.bins)},
                        {"wave", rounded_list(frame.wave)},
                        {"stereo_l", rounded_list(frame.stereo_l)},
                        {"stereo_r", rounded_list(frame.stereo_r)}};
}

}  // namespace zelmo::player
