/*
 * Runs SealCardNumber and ShownCardNumber against the real file system, each test in its own
 * temporary folder holding bazaro.key. The tests cover the stored form of a sealed number and a
 * key file made once with mode 0600 and never replaced. They also cover values shown as they stand
 * or as "(unreadable)", a key of the wrong size, and a lost key that is not made again while an
 * order file holds a sealed number.
 */
#include "shopdata/card_key_rotation.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "files/file_system.h"
#include "files/platform.h"
#include "shopdata/card_secret.h"
#include "text/shop_error.h"

namespace bazaro {
namespace {

// The operating system's files, as the programs use them.
FileSystem files{PosixPlatform()};

namespace fs = std::filesystem;

// Gives each test a folder of its own under /tmp, removed with its contents when the test ends, so
// no key made by one test is found by another.
class KeyDir {
 public:
  KeyDir() {
    char name[] = "/tmp/cardkeyXXXXXX";
    path_ = mkdtemp(name);
  }
  ~KeyDir() { fs::remove_all(path_); }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  std::string key() const { return Path("bazaro.key"); }
  // Reads the key file's raw bytes without FileSystem, so the test sees exactly what is on disk.
  std::string ReadKey() const {
    std::ifstream in(key(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

 private:
  std::string path_;
};

TEST(CardSecret, SealsWithAFreshNonceAndOpensAgain) {
  KeyDir dir;
  std::string first = SealCardNumber(files, "4111 1111 1111 1111", dir.key());
  std::string second = SealCardNumber(files, "4111 1111 1111 1111", dir.key());
  // "enc2:", the key's id in 16 hex digits and ":", then the base64 with
  // padding of 24 + 16 + 19 bytes: 59 bytes, 80 characters.
  ASSERT_EQ(first.substr(0, 5), "enc2:");
  // The id fills positions 5 to 20, so the first character that is not a lower-case hex digit is
  // at 21.
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef", 5), 21u);
  EXPECT_EQ(first[21], ':');
  EXPECT_EQ(first.substr(0, 22), second.substr(0, 22));  // one key, one id
  EXPECT_EQ(first.find("4111"), std::string::npos);
  EXPECT_NE(first, second);
  EXPECT_EQ(first.size(), 22u + 80u);
  // 59 bytes leave 2 over a multiple of 3, so the base64 ends in one padding "=".
  EXPECT_EQ(first.back(), '=');
  EXPECT_EQ(ShownCardNumber(files, first, dir.key()), "4111 1111 1111 1111");
  EXPECT_EQ(ShownCardNumber(files, second, dir.key()), "4111 1111 1111 1111");
}

TEST(CardSecret, KeyFileMadeOnceWithOwnerOnlyMode) {
  KeyDir dir;
  EXPECT_FALSE(fs::exists(dir.key()));
  EXPECT_EQ(SealCardNumber(files, "", dir.key()), "");  // no number: nothing sealed, no key made
  EXPECT_FALSE(fs::exists(dir.key()));
  std::string sealed = SealCardNumber(files, "125", dir.key());
  struct stat st;
  ASSERT_EQ(stat(dir.key().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string key = dir.ReadKey();
  EXPECT_EQ(key.size(), 32u);
  SealCardNumber(files, "126", dir.key());
  EXPECT_EQ(dir.ReadKey(), key);  // never replaced
  // Only the key file itself is left: its temporary is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path("")), fs::directory_iterator()), 1);
}

TEST(CardSecret, UnsealedValuesShowAsTheyStandOthersUnreadable) {
  KeyDir dir;
  std::string sealed = SealCardNumber(files, "125", dir.key());
  EXPECT_EQ(ShownCardNumber(files, "4111111111111111", dir.key()), "4111111111111111");
  EXPECT_EQ(ShownCardNumber(files, "", dir.key()), "");
  // The prefix test is case-sensitive, so "ENC:" is not a sealed value and shows as it stands.
  EXPECT_EQ(ShownCardNumber(files, "ENC:abc", dir.key()), "ENC:abc");
  for (std::string bad : {std::string("enc:"), std::string("enc:not base64!"), std::string("enc:AAAA"),
                          sealed.substr(0, sealed.size() - 4), sealed + "AAAA"}) {
    EXPECT_EQ(ShownCardNumber(files, bad, dir.key()), "(unreadable)") << bad;
  }
  std::string tampered = sealed;
  // Position 10 lies within the id, and "A" or "B" is no lower-case hex digit, so the value no
  // longer names the key and is not opened.
  tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
  EXPECT_EQ(ShownCardNumber(files, tampered, dir.key()), "(unreadable)");

  KeyDir other;
  SealCardNumber(files, "1", other.key());
  EXPECT_EQ(ShownCardNumber(files, sealed, other.key()), "(unreadable)");  // another shop's key
  KeyDir none;
  EXPECT_EQ(ShownCardNumber(files, sealed, none.key()), "(unreadable)");  // no key at all
  EXPECT_FALSE(fs::exists(none.key()));                            // and none made by reading
}

TEST(CardSecret, KeyOfTheWrongSizeStoresNothing) {
  KeyDir dir;
  // Five bytes are not a 32-byte key, so reading the file raises, nothing is sealed and the file
  // is left as it is.
  std::ofstream(dir.key(), std::ios::binary) << "short";
  EXPECT_THROW(SealCardNumber(files, "125", dir.key()), ShopError);
  EXPECT_EQ(dir.ReadKey(), "short");
}

TEST(CardSecret, ALostKeyIsNotMadeAgainWhileOrdersHoldSealedNumbers) {
  KeyDir dir;
  std::string sealed = SealCardNumber(files, "125", dir.key());
  // An order file in the key's folder whose NUMBER line holds the sealed value, so that the
  // removed key counts as lost rather than never made.
  std::ofstream(dir.Path("681020-1.ORD"), std::ios::binary)
      << "\"POSTED\",\"01/02/2003\"\r\n\"NUMBER\",\"" << sealed << "\"\r\n";
  fs::remove(dir.key());
  try {
    SealCardNumber(files, "126", dir.key());
    ADD_FAILURE() << "a new key was made";
  } catch (const ShopError& error) {
    EXPECT_EQ(error.number(), kFileNotFound);
    EXPECT_EQ(error.description(), "File not found (" + dir.key() + ").");
  }
  EXPECT_FALSE(fs::exists(dir.key()));
  // With no sealed order left, a key is made on first need again.
  fs::remove(dir.Path("681020-1.ORD"));
  EXPECT_EQ(SealCardNumber(files, "", dir.key()), "");
  EXPECT_NE(SealCardNumber(files, "127", dir.key()), "");
  EXPECT_TRUE(fs::exists(dir.key()));
}

}  // namespace
}  // namespace bazaro
