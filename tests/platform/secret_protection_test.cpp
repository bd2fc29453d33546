// Secret boxes for settings values and the key file used when no Secret
// Service can be asked (as in CI).

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "platform/secret_protection.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::platform {
namespace {

SecretProtection::Key key_of(unsigned char fill) {
  SecretProtection::Key key;
  key.fill(fill);
  return key;
}

TEST(SecretProtection, RoundTripsAndHidesThePlainText) {
  SecretProtection protection(key_of(7));
  for (std::string plain : {std::string(), std::string("hunter2-proxy-secret"), std::string("pässwörd \"quoted\""),
                            std::string(3000, 'x')}) {
    std::string stored = protection.protect(plain);
    EXPECT_TRUE(SecretProtection::is_protected(stored));
    EXPECT_TRUE(stored.starts_with("enc:v1:"));
    if (plain.size() > 8) {
      EXPECT_EQ(stored.find(plain), std::string::npos);
    }
    // A fresh nonce each time: equal secrets do not give equal texts.
    EXPECT_NE(stored, protection.protect(plain));
    EXPECT_EQ(protection.unprotect(stored), plain);
  }
}

TEST(SecretProtection, RefusesWhatItCannotOpen) {
  SecretProtection protection(key_of(1));
  std::string good = protection.protect("token-value");
  std::string tampered = good;
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  struct Case {
    const char* name;
    std::string stored;
  } cases[] = {
      {"plain text", "token-value"},
      {"prefix only", "enc:v1:"},
      {"not base64", "enc:v1:***not base64***"},
      {"too short for a box", "enc:v1:AAAA"},
      {"altered box", tampered},
      {"another key", SecretProtection(key_of(2)).protect("token-value")},
  };
  for (const auto& c : cases) EXPECT_EQ(protection.unprotect(c.stored), std::nullopt) << c.name;
}

TEST(SecretProtection, KeyFileIsCreatedPrivateAndReused) {
  testing::TempFolder temp;
  auto key_file = temp.path() / "data" / ".settings.key";
  auto first = open_secret_protection(key_file, KeyPlace::FileOnly);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ((*first)->home(), KeyHome::KeyFile);
  struct stat info {};
  ASSERT_EQ(::stat(key_file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, static_cast<off_t>(SecretProtection::kKeyBytes));

  std::string stored = (*first)->protect("socks-password");
  auto second = open_secret_protection(key_file, KeyPlace::FileOnly);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ((*second)->unprotect(stored), "socks-password");
}

TEST(SecretProtection, DamagedKeyFileIsReplaced) {
  testing::TempFolder temp;
  auto key_file = temp.path() / ".settings.key";
  std::ofstream(key_file) << "short";
  auto opened = open_secret_protection(key_file, KeyPlace::FileOnly);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(std::filesystem::file_size(key_file), SecretProtection::kKeyBytes);
  auto again = open_secret_protection(key_file, KeyPlace::FileOnly);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->unprotect((*opened)->protect("x")), "x");
}

TEST(SecretProtection, WhereTheKeyLivesIsRecordedAndHeldTo) {
  testing::TempFolder temp;
  auto key_file = temp.path() / ".settings.key";
  auto record = temp.path() / ".settings.keyhome";
  ASSERT_TRUE(open_secret_protection(key_file, KeyPlace::FileOnly));
  EXPECT_FALSE(std::filesystem::exists(record));  // the key file speaks for itself

  // A key kept in a keyring that cannot be asked now is not replaced by a new
  // file key: what it protected would never open again.
  std::filesystem::remove(key_file);
  std::ofstream(record) << "secret-service\n";
  auto opened = open_secret_protection(key_file, KeyPlace::FileOnly);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "the keyring that holds the settings key is locked or unavailable");
  EXPECT_FALSE(std::filesystem::exists(key_file));
}

TEST(SecretProtection, UnwritableKeyPlaceIsAnError) {
  testing::TempFolder temp;
  std::ofstream(temp.path() / "a-file") << "not a folder";
  auto opened = open_secret_protection(temp.path() / "a-file" / ".settings.key", KeyPlace::FileOnly);
  EXPECT_FALSE(opened);
}

}  // namespace
}  // namespace zelmo::platform
