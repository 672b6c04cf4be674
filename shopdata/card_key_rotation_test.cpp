// Rotating the card key on the simulated file system: a crash at any call,
// then a power cut, leaves every stored number readable with the keys on
// disk, and a second run finishes the rotation.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "files/file_system.h"
#include "shopdata/card_key_rotation.h"
#include "shopdata/item_reader.h"
#include "shopdata/order_file.h"
#include "testing/simulated_platform.h"

namespace bazaro {
namespace {

using testing::SimulatedCrash;
using testing::SimulatedPlatform;

// The NUMBER value of a stored order.
std::string StoredNumber(FileSystem& files, const std::string& name) {
  ItemReader reader(files, name);
  return ReadOrderHeader(reader).number;
}

// Stores an order of `number` as ordpost does (sealed and stored under the
// key's lock), or as the masking leaves it; returns its file name.
std::string StoreOrder(FileSystem& files, const std::string& number, bool sealed = true) {
  CardKeyInUse in_use(files);
  OrderHeader header;
  header.name = "Jane Roe";
  header.number = sealed ? SealCardNumber(files, number) : number;
  return WriteOrderFile(files, "681020", NextOrderFileName(files, "681020"), header, {}, Currency());
}

// A shop of four orders: a number sealed before keys were rotated ("enc:"),
// one sealed today, none, one masked. Returns each order's number as the
// staff must read it.
std::map<std::string, std::string> PrepareShop(FileSystem& files, SimulatedPlatform& platform) {
  std::map<std::string, std::string> shown;
  shown[StoreOrder(files, "4111111111111111")] = "4111111111111111";
  shown[StoreOrder(files, "5500000000000004")] = "5500000000000004";
  shown[StoreOrder(files, "")] = "";
  shown[StoreOrder(files, "************1111", false)] = "************1111";
  // The first order as an order of the time before: the same box under the
  // same key, without the key's id.
  std::string today = *platform.FileBytes("681020-1.ord");
  std::string number = StoredNumber(files, "681020-1.ord");
  std::string old_form = "enc:" + number.substr(number.rfind(':') + 1);
  platform.PutFile("681020-1.ord", *WithOrderNumber(today, number, old_form));
  return shown;
}

void ExpectEveryNumberReadable(FileSystem& files, const std::map<std::string, std::string>& shown,
                               const std::string& when) {
  for (const auto& [file, number] : shown) {
    EXPECT_EQ(ShownCardNumber(files, StoredNumber(files, file)), number) << file << " " << when;
  }
}

TEST(KeyRotation, ACrashAtAnyCallThenAPowerCutLosesNoNumberAndASecondRunFinishes) {
  bool finished_once = false;
  for (int calls = 0; !finished_once; ++calls) {
    ASSERT_LT(calls, 400) << "the rotation never finished";
    SimulatedPlatform platform;
    FileSystem files(platform);
    std::map<std::string, std::string> shown = PrepareShop(files, platform);
    const std::string old_key = *platform.FileBytes(kCardKeyFile);
    std::string when = "after a crash at call " + std::to_string(calls);

    platform.CrashAfter(calls);
    try {
      auto rotating = LockCardKeyRotation(files);
      finished_once = RotateCardKey(files, nullptr).retired;
    } catch (const SimulatedCrash&) {
    }
    platform.CutPower();
    ExpectEveryNumberReadable(files, shown, when);

    // A crash may leave the next key beside the current one; an order
    // posted now is sealed with one of them and readable too.
    shown[StoreOrder(files, "340000000000009")] = "340000000000009";
    ExpectEveryNumberReadable(files, shown, when + ", with an order posted after it");

    KeyRotation again;
    {
      auto rotating = LockCardKeyRotation(files);
      again = RotateCardKey(files, nullptr);
    }
    EXPECT_TRUE(again.retired) << when;
    EXPECT_TRUE(again.failures.empty()) << when;
    EXPECT_TRUE(again.unreadable.empty()) << when;
    ExpectEveryNumberReadable(files, shown, "after the second run, " + when);
    // The old key is gone from every file; every number names the new one.
    for (const std::string& name : platform.Names()) {
      EXPECT_NE(platform.FileBytes(name), old_key) << name << " " << when;
    }
    EXPECT_FALSE(platform.FileBytes(NextCardKeyFile())) << when;
    for (const auto& [file, number] : shown) {
      if (number.empty() || number.starts_with("*")) continue;
      EXPECT_TRUE(StoredNumber(files, file).starts_with("enc2:" + again.new_key_id + ":")) << file << " " << when;
    }
  }
}

// An order posted while the rotation seals the stored ones anew is sealed
// with the new key at once, and readable once the old key is gone.
TEST(KeyRotation, AnOrderPostedDuringTheRotationIsSealedWithTheNewKey) {
  SimulatedPlatform platform;
  FileSystem files(platform);
  std::map<std::string, std::string> shown = PrepareShop(files, platform);
  std::string posted_meanwhile;
  auto rotating = LockCardKeyRotation(files);
  KeyRotation rotation = RotateCardKey(files, [&](const std::string&) {
    if (posted_meanwhile.empty()) posted_meanwhile = StoreOrder(files, "6011000000000004");
  });
  ASSERT_FALSE(posted_meanwhile.empty());
  shown[posted_meanwhile] = "6011000000000004";
  EXPECT_TRUE(rotation.retired);
  EXPECT_EQ(rotation.resealed.size(), 2u);  // the two sealed before; the new order needed none
  EXPECT_TRUE(StoredNumber(files, posted_meanwhile).starts_with("enc2:" + rotation.new_key_id + ":"));
  ExpectEveryNumberReadable(files, shown, "after the rotation");
}

// An order whose number cannot be read keeps the old key on disk; one whose
// number no key opens is reported and does not hold the rotation up.
TEST(KeyRotation, TheOldKeyStaysWhileAnOrderCannotBeRead) {
  SimulatedPlatform platform;
  FileSystem files(platform);
  std::map<std::string, std::string> shown = PrepareShop(files, platform);
  const std::string old_key = *platform.FileBytes(kCardKeyFile);
  platform.SetOwner("681020-2.ord", 4242);
  {
    auto rotating = LockCardKeyRotation(files);
    KeyRotation rotation = RotateCardKey(files, nullptr);
    EXPECT_FALSE(rotation.retired);
    ASSERT_EQ(rotation.failures.size(), 1u);
    EXPECT_TRUE(rotation.failures[0].starts_with("681020-2.ord: Permission denied")) << rotation.failures[0];
  }
  EXPECT_EQ(platform.FileBytes(kCardKeyFile), old_key);
  EXPECT_TRUE(platform.FileBytes(NextCardKeyFile()));

  platform.SetOwner("681020-2.ord", SimulatedPlatform::kOwner);
  std::string foreign = *platform.FileBytes("681020-4.ord");
  platform.PutFile("681020-4.ord",
                   *WithOrderNumber(foreign, "************1111", "enc2:0123456789abcdef:AAAA"));
  auto rotating = LockCardKeyRotation(files);
  KeyRotation rotation = RotateCardKey(files, nullptr);
  EXPECT_TRUE(rotation.retired);
  EXPECT_EQ(rotation.unreadable, std::vector<std::string>{"681020-4.ord"});
  EXPECT_NE(platform.FileBytes(kCardKeyFile), old_key);
  shown.erase("681020-4.ord");
  ExpectEveryNumberReadable(files, shown, "after the rotation");
}

}  // namespace
}  // namespace bazaro
