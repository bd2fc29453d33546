// Backup secrets sealed under a typed passphrase.

#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "platform/passphrase_box.hpp"

namespace zelmo::platform {
namespace {

// The texts' rules hold at any cost; the lightest keeps each derivation from
// taking a second of the machine (and 256 MiB) as a backup's does.
const PassphraseCost kLight = lightest_passphrase_cost();

TEST(PassphraseBox, ABackupIsSealedAtTheModerateCostAndOpensOnlyAtIt) {
  auto sealed = seal_with_passphrase("correct horse", {"xtream-pass-1"});
  ASSERT_TRUE(sealed) << sealed.error();
  auto opened = open_with_passphrase("correct horse", *sealed);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(*opened, std::vector<std::string>{"xtream-pass-1"});
  EXPECT_EQ(open_with_passphrase("correct horse", *sealed, kLight).error(), kWrongPassphrase);
}

TEST(PassphraseBox, SealThenOpenGivesTheValuesBackInOrder) {
  const std::vector<std::string> values = {"xtream-pass-1", "", "pässwörd \"quoted\"", "00:1A:79:12:34:56"};
  auto sealed = seal_with_passphrase("correct horse", values, kLight);
  ASSERT_TRUE(sealed) << sealed.error();
  ASSERT_EQ(sealed->size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_TRUE((*sealed)[i].starts_with("enc:pass:v1:"));
    if (!values[i].empty()) EXPECT_EQ((*sealed)[i].find(values[i]), std::string::npos);
  }
  auto opened = open_with_passphrase("correct horse", *sealed, kLight);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(*opened, values);
}

TEST(PassphraseBox, TwoSealsOfTheSameValueDiffer) {
  auto sealed = seal_with_passphrase("pass", {"same", "same"}, kLight);
  ASSERT_TRUE(sealed);
  EXPECT_NE((*sealed)[0], (*sealed)[1]);
  auto again = seal_with_passphrase("pass", {"same"}, kLight);
  ASSERT_TRUE(again);
  EXPECT_NE((*sealed)[0], (*again)[0]);
}

TEST(PassphraseBox, AWrongPassphraseOrAnAlteredTextDoesNotOpen) {
  auto sealed = seal_with_passphrase("right one", {"secret-a", "secret-b"}, kLight);
  ASSERT_TRUE(sealed);
  EXPECT_EQ(open_with_passphrase("wrong one", *sealed, kLight).error(), kWrongPassphrase);
  EXPECT_EQ(open_with_passphrase("", *sealed, kLight).error(), kWrongPassphrase);

  // One flipped byte anywhere in salt, nonce or box.
  auto bytes = *base::bytes_from_base64(std::string_view((*sealed)[1]).substr(kPassphrasePrefix.size()));
  for (std::size_t at : {std::size_t{0}, std::size_t{20}, bytes.size() - 1}) {
    auto damaged_bytes = bytes;
    damaged_bytes[at] ^= 0x01;
    auto damaged = *sealed;
    damaged[1] = std::string(kPassphrasePrefix) + base::to_base64(damaged_bytes);
    EXPECT_EQ(open_with_passphrase("right one", damaged, kLight).error(), kWrongPassphrase) << "byte " << at;
  }
  for (std::string text : {"enc:v1:abcd", "enc:pass:v1:", "enc:pass:v1:not base64!", "plain"})
    EXPECT_EQ(open_with_passphrase("right one", {text}, kLight).error(), kWrongPassphrase) << text;
}

TEST(PassphraseBox, RefusesAnEmptyPassphraseOrTooManyValuesWhenSealing) {
  EXPECT_FALSE(seal_with_passphrase("", {"x"}));
  EXPECT_FALSE(seal_with_passphrase("p", std::vector<std::string>(kMostSealedValues + 1, "x")));
  EXPECT_TRUE(seal_with_passphrase("p", {})->empty());
}

}  // namespace
}  // namespace zelmo::platform
