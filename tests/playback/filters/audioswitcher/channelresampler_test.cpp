// The channel resampler against the Python model of its rule (resampler_model.py writes the cases
// at test time), and its step and taps for the common rates.
#include "playback/filters/audioswitcher/channelresampler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads one line whose first number goes to count and whose other numbers are returned. The two
// need not agree: "3 10 20 30 40" gives count 3 and four values. On an empty line count keeps the
// caller's value.
std::vector<int> ReadCounted(std::istream& in, int& count) {
  std::string line;
  std::getline(in, line);
  std::istringstream words(line);
  words >> count;
  std::vector<int> values;
  for (int v; words >> v;) values.push_back(v);
  return values;
}

std::vector<BYTE> Pack(const std::vector<int>& samples, int size) {
  // The spare byte keeps the buffer from being empty when a block has no samples.
  std::vector<BYTE> bytes(samples.size() * size + 1);
  for (size_t i = 0; i < samples.size(); ++i) {
    if (size == 1) bytes[i] = static_cast<BYTE>(samples[i]);
    else reinterpret_cast<short*>(bytes.data())[i] = static_cast<short>(samples[i]);
  }
  return bytes;
}

// Takes only the first count samples, because a buffer resampled in place still has old input
// behind the output.
std::vector<int> Unpack(const std::vector<BYTE>& bytes, int count, int size) {
  std::vector<int> samples;
  for (int i = 0; i < count; ++i)
    samples.push_back(size == 1 ? bytes[i] : reinterpret_cast<const short*>(bytes.data())[i]);
  return samples;
}

TEST(ChannelResampler, StepAndTapsOfTheCommonRates) {
  // The step is the input rate over the output rate in units of 1/524288, rounded: 48000 / 44100 *
  // 524288 = 570653.6 gives 570654, and 96000 to 48000 gives exactly 2 * 524288 = 0x100000. Going
  // up in rate leaves a single tap.
  struct Case { int in, out; DWORD step; int taps; } cases[] = {
      {48000, 44100, 570654, 8}, {96000, 44100, 1141307, 12}, {96000, 48000, 0x100000, 8}, {44100, 48000, 481690, 1}};
  for (const Case& c : cases) {
    CChannelResampler resampler(c.out, c.in, 2, true);
    EXPECT_EQ(c.step, resampler.Step()) << c.in << "->" << c.out;
    EXPECT_EQ(c.taps, resampler.Taps()) << c.in << "->" << c.out;
    EXPECT_TRUE(resampler.IsUsable());
  }
}

TEST(ChannelResampler, EveryPhaseSumsToAboutOne) {
  CChannelResampler resampler(44100, 96000, 2, true);
  const std::vector<int>& table = resampler.Coefficients();
  ASSERT_EQ(256u * 12, table.size());
  for (int phase = 0; phase < 256; ++phase) {
    int sum = 0;
    // The table is stored phase by phase, 12 taps in a row, so phase 2 begins at index 24.
    for (int tap = 0; tap < 12; ++tap) sum += table[phase * 12 + tap];
    // 16384 stands for one. Making each of the 12 coefficients an integer shifts it by less than
    // 1, hence the tolerance of 12.
    EXPECT_NEAR(16384, sum, 12) << phase;
  }
}

TEST(ChannelResampler, RefusesWhatItCannotTake) {
  EXPECT_FALSE(CChannelResampler(44100, 48000, 3, true).IsUsable());
  EXPECT_FALSE(CChannelResampler(0, 48000, 2, true).IsUsable());
  EXPECT_FALSE(CChannelResampler(44100, 0, 2, true).IsUsable());
  EXPECT_FALSE(CChannelResampler(1, 4000000, 2, true).IsUsable());  // a cut of millions: no filter fits
  // Resample on an unusable object must produce nothing, even when the caller has not asked
  // IsUsable.
  BYTE samples[8] = {};
  EXPECT_EQ(0, CChannelResampler(1, 4000000, 2, true).Resample(samples, 4, samples, 4));
}

TEST(ChannelResampler, MatchesTheModelSampleForSample) {
  const std::filesystem::path folder(RESAMPLER_CASES);
  int nCases = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path());
    int outRate = 0, inRate = 0, size = 0, filtered = 0, taps = 0;
    DWORD step = 0;
    in >> outRate >> inRate >> size >> filtered >> step >> taps;
    // Skips the line end left after the taps. Otherwise the first ReadCounted would get an empty
    // line and each input would be paired with the wrong expected output.
    in.ignore(1, '\n');
    // One object takes all blocks of a case in order, so whatever it carries from block to block
    // is compared too.
    CChannelResampler resampler(outRate, inRate, size, filtered != 0);
    ASSERT_EQ(step, resampler.Step()) << entry.path();
    ASSERT_EQ(taps, resampler.Taps()) << entry.path();
    for (int block = 0; in.peek() != EOF; ++block) {
      int nOut = 0, nExpected = 0;
      const std::vector<int> input = ReadCounted(in, nOut);
      const std::vector<int> expected = ReadCounted(in, nExpected);
      std::vector<BYTE> buffer = Pack(input, size);
      // Going down, in place, as the switcher calls it; going up the output outruns the input.
      std::vector<BYTE> separate(static_cast<size_t>(nOut) * size + 1);
      BYTE* pOut = inRate > outRate ? buffer.data() : separate.data();
      const int n = resampler.Resample(buffer.data(), static_cast<int>(input.size()), pOut, nOut);
      // Checked before Unpack, which trusts n as the number of samples to read.
      ASSERT_EQ(nExpected, n) << entry.path() << " block " << block;
      ASSERT_EQ(expected, Unpack(inRate > outRate ? buffer : separate, n, size)) << entry.path() << " block " << block;
    }
    ++nCases;
  }
  // Keeps the test from passing on an empty or half-written folder.
  EXPECT_GE(nCases, 30);
}

}  // namespace
