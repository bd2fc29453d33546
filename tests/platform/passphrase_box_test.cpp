// Backup secrets sealed under a typed passphrase.

#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "platform/passphrase_box.hpp"

namespace zelmo::platform {
namespace {

TEST(PassphraseBox, SealThenOpenGivesTheValuesBackInOrder) {
  const std::vector<std::string> values = {"xtream-pass-1", "", "pässwörd \"quoted\"", "00:1A:79:12:34:56"};
  auto sealed = seal_with_passphrase("correct horse", values);
  ASSERT_TRUE(sealed) << sealed.error();
  ASSERT_EQ(sealed->size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_TRUE((*sealed)[i].starts_with("enc:pass:v1:"));
    if (!values[i].empty()) EXPECT_EQ((*sealed)[i].find(values[i]), std::string::npos);
  }
  auto opened = open_with_passphrase("correct horse", *sealed);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(*opened, values);
}

TEST(PassphraseBox, TwoSealsOfTheSameValueDiffer) {
  auto sealed = seal_with_passphrase("pass", {"same", "same"});
  ASSERT_TRUE(sealed);
  EXPECT_NE((*sealed)[0], (*sealed)[1]);
  auto again = seal_with_passphrase("pass", {"same"});
  ASSERT_TRUE(again);
  EXPECT_NE((*sealed)[0], (*again)[0]);
}

TEST(PassphraseBox, AWrongPassphraseOrAnAlteredTextDoesNotOpen) {
  auto sealed = seal_with_passphrase("right one", {"secret-a", "secret-b"});
  ASSERT_TRUE(sealed);
  EXPECT_EQ(open_with_passphrase("wrong one", *sealed).error(), kWrongPassphrase);
  EXPECT_EQ(open_with_passphrase("", *sealed).error(), kWrongPassphrase);

  // One flipped byte anywhere in salt, nonce or box.
  auto bytes = *base::bytes_from_base64(std::string_view((*sealed)[1]).substr(kPassphrasePrefix.size()));
  for (std::size_t at : {std::size_t{0}, std::size_t{20}, bytes.size() - 1}) {
    auto damaged_bytes = bytes;
    damaged_bytes[at] ^= 0x01;
    auto damaged = *sealed;
    damaged[1] = std::string(kPassphrasePrefix) + base::to_base64(damaged_bytes);
    EXPECT_EQ(open_with_passphrase("right one", damaged).error(), kWrongPassphrase) << "byte " << at;
  }
  for (std::string text : {"enc:v1:abcd", "enc:pass:v1:", "enc:pass:v1:not base64!", "plain"})
    EXPECT_EQ(open_with_passphrase("right one", {text}).error(), kWrongPassphrase) << text;
}

TEST(PassphraseBox, RefusesAnEmptyPassphraseOrTooManyValuesWhenSealing) {
  EXPECT_FALSE(seal_with_passphrase("", {"x"}));
  EXPECT_FALSE(seal_with_passphrase("p", std::vector<std::string>(kMostSealedValues + 1, "x")));
  EXPECT_TRUE(seal_with_passphrase("p", {})->empty());
}

}  // namespace
}  // namespace zelmo::platform
