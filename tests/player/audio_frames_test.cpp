// The visualiser's frames from samples made here: no sound server.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "player/audio_frames.hpp"

namespace zelmo::player {
namespace audio_frames_test {

// Checks the path from raw float samples to a visualiser payload with made-up input, so each
// expected value can be worked out by hand. Samples are appended to a CaptureBuffers, a
// FrameBuilder turns the buffers and the rate into a SpectrumFrame, and spectrum_payload turns
// that into JSON. The helpers make tones, predict the band a tone falls in and undo the level
// scaling.
constexpr unsigned kRate = 48000;

// Interleaved stereo (or mono) frames of a full-scale sine.
std::vector<float> sine(double hz, std::size_t frames, unsigned channels, double amplitude = 1.0) {
  std::vector<float> samples;
  for (std::size_t n = 0; n < frames; ++n) {
    auto value = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * n / kRate));
    for (unsigned c = 0; c < channels; ++c) samples.push_back(value);
  }
  return samples;
}

// Solves the edge formula for i, so hz must be at least 30: a lower one gives a negative number
// that the unsigned cast cannot hold. For 1000 Hz, 64 × 3.507 / 6.146 = 36.5, so band 36.
std::size_t band_holding(double hz) {
  // The bands' edges: 30 Hz × 466.67^(i/64).
  return static_cast<std::size_t>(std::floor(64 * std::log(hz / 30.0) / std::log(466.66666)));
}

// Buffers and builder are new on each call, so no earlier sound can colour the frame. The samples
// must be enough for ready(); 1100 stereo frames are.
SpectrumFrame frame_of(const std::vector<float>& samples, unsigned channels) {
  CaptureBuffers buffers;
  buffers.append(samples, channels);
  EXPECT_TRUE(buffers.ready());
  FrameBuilder builder;
  return builder.build(buffers, kRate);
}

// The level in dB that a value shows, the high bands' tilt taken off again.
double shown_decibels(float value, std::size_t band) {
  // Inverts value = ((dB + 65 + tilt) / 65)^1.5, where the tilt grows from 0 dB in band 0 to 10 dB
  // in band 63. A value of 1 is thus 0 dB in band 0 but -10 dB in band 63.
  return std::pow(value, 2.0 / 3.0) * 65.0 - 65.0 - band / 63.0 * 10.0;
}

TEST(AudioFrames, SilenceGivesZeroBinsAndAFlatWave) {
  auto frame = frame_of(std::vector<float>(2 * 2048, 0.0f), 2);
  for (float bin : frame.bins) EXPECT_EQ(bin, 0.0f);
  for (float sample : frame.wave) EXPECT_EQ(sample, 0.0f);
}

TEST(AudioFrames, FullScaleToneLightsItsBandAndLeavesDistantOnesDark) {
  auto frame = frame_of(sine(1000, 2048, 2), 2);
  std::size_t band = band_holding(1000);
  ASSERT_EQ(band, 36u);
  EXPECT_GT(frame.bins[band], 0.8f);
  EXPECT_EQ(std::max_element(frame.bins.begin(), frame.bins.end()) - frame.bins.begin(),
            static_cast<std::ptrdiff_t>(band));
  // Written as i + 8 <= band because band - 8 would wrap for a low band. With band 36 this checks
  // 0 to 28 and 44 to 63, leaving room for the tone's leakage.
  for (std::size_t i = 0; i < kSpectrumBands; ++i)
    if (i + 8 <= band || i >= band + 8) EXPECT_LT(frame.bins[i], 0.05f) << "band " << i;
  // A quieter tone shows lower.
  auto quiet = frame_of(sine(1000, 2048, 2, 0.1), 2);
  // A tenth of the amplitude is 20 dB less.
  EXPECT_LT(quiet.bins[band], frame.bins[band] - 0.2f);
}

TEST(AudioFrames, TheElevenLowestBandsReadBinOneAlone) {
  auto ranges = band_ranges(kRate);
  for (std::size_t i = 0; i < 11; ++i) EXPECT_EQ(ranges[i], (BandRange{1, 2})) << "band " << i;
  // Band 11 ends near 95 Hz, just past bin 2 at 93.75 Hz, so its exclusive end is 3; band 10 ends
  // near 86 Hz and stops short of it.
  EXPECT_EQ(ranges[11].first, 1u);
  EXPECT_EQ(ranges[11].end, 3u);
  EXPECT_EQ(ranges[63].end, 299u);  // 14 kHz at 46.875 Hz a bin
  for (const auto& range : ranges) EXPECT_GT(range.end, range.first);

  // A tone on bin 2 leaks into bin 1 alone among the low bands: all eleven
  // show the same level, below the twelfth, which reaches bin 2.
  auto frame = frame_of(sine(2 * 46.875, 2048, 2), 2);
  // Raw values would differ even at one level, since the tilt adds about 0.16 dB per band.
  for (std::size_t i = 1; i < 11; ++i)
    EXPECT_NEAR(shown_decibels(frame.bins[i], i), shown_decibels(frame.bins[0], 0), 0.01) << "band " << i;
  EXPECT_GT(frame.bins[0], 0.0f);
  EXPECT_GT(frame.bins[11], frame.bins[10]);
}

TEST(AudioFrames, MonoPlaysOnBothSidesAtFullLevel) {
  auto samples = sine(440, 1500, 1, 0.5);
  CaptureBuffers buffers;
  buffers.append(samples, 1);
  // The buffer is not cut as soon as it passes 1024: 1500 samples stay whole, while the 5000 of
  // the next test leave 1024.
  ASSERT_EQ(buffers.mono().size(), 1500u);
  for (std::size_t n = 0; n < 1500; n += 97) EXPECT_EQ(buffers.mono()[n], samples[n]);
  FrameBuilder builder;
  auto frame = builder.build(buffers, kRate);
  EXPECT_EQ(frame.stereo_l, frame.stereo_r);
  ASSERT_EQ(frame.stereo_l.size(), 64u);
  EXPECT_EQ(frame.stereo_l.back(), samples.back());
  EXPECT_EQ(frame.wave.back(), samples.back());
}

TEST(AudioFrames, BuffersStayBoundedAndKeepTheNewestSamples) {
  CaptureBuffers buffers;
  std::vector<float> ramp;
  for (int n = 0; n < 5000; ++n) {
    ramp.push_back(static_cast<float>(n));
    ramp.push_back(-static_cast<float>(n));
  }
  buffers.append(ramp, 2);
  EXPECT_EQ(buffers.mono().size(), 1024u);
  // Left and right are opposite, so their mix cancels to zero.
  EXPECT_EQ(buffers.mono().back(), 0.0f);
  ASSERT_EQ(buffers.left().size(), 64u);
  ASSERT_EQ(buffers.right().size(), 64u);
  // The last 64 of 0 to 4999 begin at 5000 - 64 = 4936.
  EXPECT_EQ(buffers.left().front(), 4936.0f);
  EXPECT_EQ(buffers.right().back(), -4999.0f);
}

TEST(AudioFrames, PayloadCarriesTheFourListsByName) {
  auto frame = frame_of(sine(1000, 1100, 2), 2);
  auto payload = spectrum_payload(frame);
  std::vector<std::string> keys;
  for (const auto& [key, value] : payload.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"bins", "stereo_l", "stereo_r", "wave"}));
  EXPECT_EQ(payload["bins"].size(), 64u);
  EXPECT_EQ(payload["wave"].size(), 64u);
  EXPECT_EQ(payload["stereo_l"].size(), 64u);
  EXPECT_EQ(payload["stereo_r"].size(), 64u);
  // The payload is rounded, hence the tolerance; four decimals, as in -0.1234, meet both this and
  // the seven characters allowed below.
  EXPECT_NEAR(payload["bins"][36].get<double>(), frame.bins[36], 0.0001);
  // Short decimals, not a float's expansion.
  EXPECT_LE(payload["wave"][5].dump().size(), 7u);
}

}  // namespace audio_frames_test
}  // namespace zelmo::player
