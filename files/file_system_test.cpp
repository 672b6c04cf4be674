#include "files/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "files/platform.h"
#include "shopdata/card_key_rotation.h"
#include "shopdata/order_file.h"
#include "testing/simulated_platform.h"
#include "text/shop_error.h"

namespace bazaro {
namespace {

using testing::SimulatedCrash;
using testing::SimulatedPlatform;

// Every name the platform holds that is one of the layer's temporary files.
// The operating system's files, for the tests on a real folder.
FileSystem& Disk() {
  static FileSystem files(PosixPlatform());
  return files;
}

int TemporaryFiles(const SimulatedPlatform& platform) {
  int count = 0;
  for (const std::string& name : platform.Names()) count += IsTemporaryFileName(name);
  return count;
}

// Runs `step` on a fresh platform prepared by `prepare`, with the process
// dying after `calls` calls (none when negative); the power then fails.
// Returns whether the step returned (its result was acknowledged).
template <typename Prepare, typename Step>
bool RunThenCutPower(SimulatedPlatform& platform, int calls, Prepare prepare, Step step) {
  prepare(platform);
  FileSystem files(platform);
  if (calls >= 0) platform.CrashAfter(calls);
  bool returned = false;
  try {
    step(files);
    returned = true;
  } catch (const SimulatedCrash&) {
  }
  platform.CutPower();
  return returned;
}

TEST(PowerCut, APublishedFileIsWholeOrAbsentAndOnceAcknowledgedItStays) {
  const std::string bytes(5000, 'o');
  bool acknowledged_once = false;
  for (int calls = 0; calls < 40; ++calls) {
    SimulatedPlatform platform;
    platform.LimitWrites(1000);  // several writes, so a crash can fall between them
    bool returned = RunThenCutPower(
        platform, calls, [](SimulatedPlatform& p) { p.PutFile("681020-1.ord", "older order"); },
        [&](FileSystem& files) {
          EXPECT_EQ(files.PublishOnce("681020-1.ord", bytes, FileAccess::kData, [] { return "681020-2.ord"; }),
                    "681020-2.ord");
        });
    EXPECT_EQ(platform.FileBytes("681020-1.ord"), "older order") << calls;
    std::optional<std::string> stored = platform.FileBytes("681020-2.ord");
    if (returned) {
      acknowledged_once = true;
      EXPECT_EQ(stored, bytes) << "acknowledged, then lost at call " << calls;
      EXPECT_EQ(TemporaryFiles(platform), 0);
    } else if (stored) {
      EXPECT_EQ(*stored, bytes) << "half an order at call " << calls;
    }
  }
  EXPECT_TRUE(acknowledged_once);
}

TEST(PowerCut, AReplacedFileIsOldOrNewAndOnceAcknowledgedNew) {
  const std::string bytes(3000, 'n');
  for (int calls = 0; calls < 30; ++calls) {
    SimulatedPlatform platform;
    platform.LimitWrites(1000);
    bool returned = RunThenCutPower(
        platform, calls, [](SimulatedPlatform& p) { p.PutFile("681020.txt", "old cart"); },
        [&](FileSystem& files) { files.ReplaceDurably("681020.txt", bytes); });
    std::optional<std::string> cart = platform.FileBytes("681020.txt");
    ASSERT_TRUE(cart) << calls;
    if (returned) {
      EXPECT_EQ(*cart, bytes) << "acknowledged, then lost at call " << calls;
    } else {
      EXPECT_TRUE(*cart == "old cart" || *cart == bytes) << "torn cart at call " << calls;
    }
  }
}

TEST(PowerCut, AnAcknowledgedOrderAndItsKeySurvive) {
  OrderHeader header;
  header.name = "Jane Roe";
  bool acknowledged_once = false;
  for (int calls = 0; calls < 40; ++calls) {
    SimulatedPlatform platform;
    FileSystem files(platform);
    std::string stored;
    platform.CrashAfter(calls);
    try {
      OrderHeader sealed = header;
      sealed.number = SealCardNumber(files, "4111111111111111");
      stored = WriteOrderFile(files, "681020", NextOrderFileName(files, "681020"), sealed, {}, Currency());
    } catch (const SimulatedCrash&) {
    }
    platform.CutPower();
    if (!stored.empty()) {
      acknowledged_once = true;
      std::optional<std::string> order = platform.FileBytes(stored);
      ASSERT_TRUE(order) << "acknowledged order lost at call " << calls;
      // The number the staff will read back needs the key that sealed it.
      size_t at = order->find("enc2:");
      ASSERT_NE(at, std::string::npos);
      std::string number = order->substr(at, order->find('"', at) - at);
      EXPECT_EQ(ShownCardNumber(files, number), "4111111111111111") << "key lost at call " << calls;
    }
  }
  EXPECT_TRUE(acknowledged_once);
}

TEST(FailedCall, EveryWriterLeavesItsFileAsItWasAndNoTemporaryFile) {
  for (int error : {ENOSPC, EIO}) {
    for (int n = 1; n < 20; ++n) {
      SimulatedPlatform platform;
      platform.LimitWrites(4);
      platform.PutFile("681020.txt", "\"1\",1\r\n");
      platform.PutFile("681020-1.ord", "order");
      FileSystem files(platform);
      platform.FailCall(n, error);
      std::string context = "call " + std::to_string(n) + " errno " + std::to_string(error);
      auto tries = [&](auto step) {
        try {
          step();
          return true;
        } catch (const ShopError&) {
          return false;
        }
      };
      bool appended = tries([&] { files.AppendWhole("681020.txt", "\"2\",2\r\n"); });
      EXPECT_EQ(platform.FileBytes("681020.txt"), appended ? "\"1\",1\r\n\"2\",2\r\n" : "\"1\",1\r\n") << context;
      bool created = tries([&] { files.AppendWhole("681020.bad", "\"1\"\r\n"); });
      EXPECT_EQ(platform.FileBytes("681020.bad").has_value(), created) << context;

      platform.FailCall(n, error);
      bool replaced = tries([&] { files.ReplaceDurably("681020.txt", "\"3\",3\r\n"); });
      if (replaced) {
        EXPECT_EQ(platform.FileBytes("681020.txt"), "\"3\",3\r\n") << context;
      }
      platform.FailCall(n, error);
      bool published = tries([&] { files.PublishOnce("681020-2.ord", "new order", FileAccess::kData); });
      EXPECT_EQ(platform.FileBytes("681020-2.ord").has_value(), published) << context;
      EXPECT_EQ(platform.FileBytes("681020-1.ord"), "order") << context;
      // Only a temporary file that could not be removed after its use stays.
      EXPECT_LE(TemporaryFiles(platform), published ? 1 : 0) << context;
      EXPECT_EQ(platform.OpenHandles(), 0) << context;
    }
  }
}

TEST(OtherHost, ANameRemovedOrReplacedElsewhereIsLookedUpAnew) {
  SimulatedPlatform platform;
  FileSystem files(platform);
  // Removed by the other host: this host's first look is stale.
  platform.FailCallsNaming("7001.txt", ESTALE, 2);
  EXPECT_FALSE(files.ReadIfPresent("7001.txt").has_value());
  // Replaced by the other host: read anew, appended to anew.
  platform.PutFile("7001.txt", "\"4\",1\r\n");
  platform.FailCallsNaming("7001.txt", ESTALE, 1);
  EXPECT_EQ(files.ReadIfPresent("7001.txt"), "\"4\",1\r\n");
  platform.FailCallsNaming("7001.txt", ESTALE, 1);
  EXPECT_EQ(files.AppendWhole("7001.txt", "\"5\",1\r\n"), 14u);
  platform.FailCallsNaming("7001.txt", ESTALE, 1);
  files.Remove("7001.txt");
  EXPECT_FALSE(files.Exists("7001.txt"));
}

// Every call on a name, met with a stale handle, looks the name up anew and
// answers for the file at the name; one that stays stale past the caches'
// last is no file.
TEST(OtherHost, EveryCallOnANameRetriesAStaleHandle) {
  struct Case {
    const char* what;
    std::function<std::string(FileSystem&)> step;
    std::string answer;       // with one stale lookup
    std::string stale_answer; // when the name stays stale
  };
  const std::vector<Case> cases = {
      {"exists", [](FileSystem& f) { return std::to_string(f.Exists("7001.txt")); }, "1", "0"},
      {"modified time", [](FileSystem& f) { return std::to_string(f.ModifiedTime("7001.txt").has_value()); }, "1",
       "0"},
      {"touch", [](FileSystem& f) { f.Touch("7001.txt"); return std::string("done"); }, "done", "raised"},
      {"try remove", [](FileSystem& f) { return std::to_string(f.TryRemove("7001.txt")); }, "1", "0"},
      {"remove", [](FileSystem& f) { f.Remove("7001.txt"); return std::string("done"); }, "done", "raised"},
      {"remove durably", [](FileSystem& f) { f.RemoveDurably("7001.txt"); return std::string("done"); }, "done",
       "done"},
  };
  for (const Case& c : cases) {
    for (int stale : {1, 1000}) {
      SimulatedPlatform platform;
      platform.PutFile("7001.txt", "\"4\",1\r\n");
      FileSystem files(platform);
      platform.FailCallsNaming("7001.txt", ESTALE, stale);
      std::string seen;
      try {
        seen = c.step(files);
      } catch (const ShopError&) {
        seen = "raised";
      }
      EXPECT_EQ(seen, stale == 1 ? c.answer : c.stale_answer) << c.what << ", stale calls: " << stale;
      EXPECT_LT(platform.paused(), std::chrono::milliseconds(5000)) << c.what;
    }
  }
}

// A client that opened through its cached entry of a file another host has
// since replaced only learns so at the first read, write or status of the
// handle; until its cache expires every open of the name does the same.
TEST(OtherHost, AHandleFoundStaleAfterTheOpenIsOpenedAnewUntilTheCacheExpires) {
  struct Case {
    const char* what;
    std::function<std::string(FileSystem&)> step;  // returns what the caller saw
    std::string cart_after;                        // the file at the name afterwards
  };
  const std::string cart = "\"4\",1\r\n";
  const std::vector<Case> cases = {
      {"read", [](FileSystem& files) { return files.ReadIfPresent("7001.txt").value_or("(none)"); }, cart},
      {"open for reading",
       [](FileSystem& files) {
         char buffer[64];
         size_t got = files.OpenForReading("7001.txt", FileTrust::kShopFile)->Read(buffer, sizeof buffer);
         return std::string(buffer, got);
       },
       cart},
      {"append", [](FileSystem& files) { return std::to_string(files.AppendWhole("7001.txt", "\"5\",1\r\n")); },
       cart + "\"5\",1\r\n"},
      {"lock", [](FileSystem& files) { return files.Lock("7001.txt")->name(); }, cart},
  };
  const std::map<std::string, std::string> seen = {
      {"read", cart}, {"open for reading", cart}, {"append", "14"}, {"lock", "7001.txt"}};
  for (const Case& c : cases) {
    for (int stale_opens : {1, 4}) {
      SimulatedPlatform platform;
      platform.PutFile("7001.txt", cart);
      FileSystem files(platform);
      platform.StaleOpensOf("7001.txt", stale_opens);
      std::string context = std::string(c.what) + ", stale opens: " + std::to_string(stale_opens);
      EXPECT_EQ(c.step(files), seen.at(c.what)) << context;
      // Written once, to the file at the name; nothing lost or doubled.
      EXPECT_EQ(platform.FileBytes("7001.txt"), c.cart_after) << context;
      EXPECT_EQ(platform.OpenHandles(), 0) << context;
    }
  }
  // No pause where nothing is stale: the one-host path costs nothing more.
  SimulatedPlatform platform;
  platform.PutFile("7001.txt", cart);
  FileSystem files(platform);
  files.AppendWhole("7001.txt", "\"5\",1\r\n");
  EXPECT_EQ(files.ReadIfPresent("7001.txt"), cart + "\"5\",1\r\n");
  EXPECT_EQ(platform.paused().count(), 0);
}

TEST(OtherHost, ANameThatStaysStaleLongerThanTheCachesLastIsAnErrorAndChangesNothing) {
  const std::string cart = "\"4\",1\r\n";
  for (bool append : {false, true}) {
    SimulatedPlatform platform;
    platform.PutFile("7001.txt", cart);
    FileSystem files(platform);
    platform.StaleOpensOf("7001.txt", 1000);
    EXPECT_THROW(append ? (void)files.AppendWhole("7001.txt", "\"5\",1\r\n") : (void)files.ReadIfPresent("7001.txt"),
                 ShopError)
        << append;
    // Looked up again for longer than a client's one-second caches, not for ever.
    EXPECT_GT(platform.paused(), std::chrono::milliseconds(1000)) << append;
    EXPECT_LT(platform.paused(), std::chrono::milliseconds(5000)) << append;
    EXPECT_EQ(platform.FileBytes("7001.txt"), cart) << append;
    EXPECT_EQ(platform.OpenHandles(), 0) << append;
  }
}

TEST(Names, TemporaryFilesAndPatterns) {
  for (const char* name : {"681020.txt.a1B2c3.tmp", "681020-1.ord.Q00001.tmp", "bazaro.key.XyZ123.tmp",
                           "681020-order.AbCdEf.tmp"}) {
    EXPECT_TRUE(IsTemporaryFileName(name)) << name;
  }
  for (const char* name : {"681020.txt", "681020.bad", "681020.lck", "681020-1.ord", "bazaro.key", "bazaro.ini",
                           "notfound.log", "catalog.dat", "x.tmp", "681020.txt.a1B2c.tmp", "a.b-c_de.tmp"}) {
    EXPECT_FALSE(IsTemporaryFileName(name)) << name;
  }
  EXPECT_TRUE(MatchesIgnoringCase("681020-1.ORD", "*.ord"));
  EXPECT_TRUE(MatchesIgnoringCase("a.ord", "*.ord"));
  EXPECT_FALSE(MatchesIgnoringCase(".x.ord", "*.ord"));
  EXPECT_FALSE(MatchesIgnoringCase("681020-1.ord.Q00001.tmp", "*.ord"));
  EXPECT_TRUE(MatchesIgnoringCase("681020.lck", "6810?0.*"));
  EXPECT_FALSE(MatchesIgnoringCase("681020.lck", "*.txt"));
}

// A real folder of its own for the POSIX tests.
class PosixFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/filelayerXXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  std::string folder_;
};

TEST_F(PosixFolder, ALockFileLetsTheGroupLockItWhateverTheUmask) {
  mode_t old = umask(077);
  { auto lock = Disk().Lock(Path("681020.lck")); }
  umask(old);
  struct stat st;
  ASSERT_EQ(stat(Path("681020.lck").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
}

TEST_F(PosixFolder, AWaiterLocksTheFileAtTheNameAfterTheSweepRemovedTheOldOne) {
  std::string name = Path("681020.lck");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t sweeper = fork();
  if (sweeper == 0) {
    auto lock = Disk().Lock(name);
    (void)!write(ready[1], "x", 1);
    usleep(300000);  // the test process is waiting on this file by now
    Disk().RemoveLockFile(*lock);
    _exit(0);
  }
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  auto lock = Disk().Lock(name);
  // Locked on the file that stands at the name, not on the removed one.
  EXPECT_TRUE(Disk().Exists(name));
  int status = 0;
  waitpid(sweeper, &status, 0);
  EXPECT_EQ(status, 0);
  close(ready[0]);
  close(ready[1]);
}

TEST_F(PosixFolder, ReplaceAndPublishKeepAccessRights) {
  std::string cart = Path("681020.txt");
  Disk().AppendWhole(cart, "a");
  chmod(cart.c_str(), 0640);
  Disk().ReplaceDurably(cart, "b");
  struct stat st;
  ASSERT_EQ(stat(cart.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(Disk().ReadWholeFile(cart), "b");
  std::string key = Path("bazaro.key");
  EXPECT_EQ(Disk().PublishOnce(key, "k", FileAccess::kSecret), key);
  EXPECT_EQ(Disk().PublishOnce(key, "other", FileAccess::kSecret), "");
  ASSERT_EQ(stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Disk().ReadWholeFile(key), "k");
  EXPECT_EQ(Disk().ListFiles(folder_, "*").size(), 2u);  // no temporary file left
}

// A link, a second name or another account's file planted at a name the
// shop writes or trusts: every reader and writer of the shop's own files
// refuses it before a byte moves, and the file it points at stays as it was.
TEST_F(PosixFolder, APlantedLinkSecondNameOrStrangersFileIsRefusedByEveryReaderAndWriter) {
  const std::string target = Path("681020-1.ord");
  const std::string name = Path("681020.txt");
  struct Plant {
    const char* what;
    std::function<void()> make;
  };
  const Plant plants[] = {
      {"symbolic link", [&] { ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0); }},
      {"dangling link", [&] { ASSERT_EQ(symlink(Path("nothing").c_str(), name.c_str()), 0); }},
      {"second name", [&] { ASSERT_EQ(link(target.c_str(), name.c_str()), 0); }},
      {"another account's file",
       [&] {
         Disk().AppendWhole(name, "theirs");
         if (chown(name.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "only root can give a file away";
       }},
  };
  const std::pair<const char*, std::function<void()>> uses[] = {
      {"read", [&] { Disk().ReadIfPresent(name); }},
      {"read whole", [&] { Disk().ReadWholeFile(name); }},
      {"open", [&] { Disk().OpenForReading(name, FileTrust::kShopFile); }},
      {"append", [&] { Disk().AppendWhole(name, "\"7\",\"3\"\r\n"); }},
      {"replace", [&] { Disk().ReplaceDurably(name, "replaced"); }},
      {"lock", [&] { Disk().Lock(name); }},
  };
  for (const Plant& plant : plants) {
    for (const auto& [use, call] : uses) {
      std::filesystem::remove(name);
      std::filesystem::remove(target);
      { std::ofstream(target) << "an order"; }
      plant.make();
      if (::testing::Test::IsSkipped()) return;
      try {
        call();
        ADD_FAILURE() << use << " through a " << plant.what;
      } catch (const ShopError& error) {
        EXPECT_EQ(error.number(), kPermissionDenied) << use << " through a " << plant.what;
        EXPECT_NE(error.description().find("(" + name + ")"), std::string::npos) << error.description();
      }
      std::ifstream order(target);
      std::string bytes((std::istreambuf_iterator<char>(order)), std::istreambuf_iterator<char>());
      EXPECT_EQ(bytes, "an order") << use << " through a " << plant.what;
      EXPECT_FALSE(std::filesystem::exists(Path("nothing")));
      EXPECT_EQ(Disk().ListFiles(folder_, "*.tmp").size(), 0u);
    }
  }
}

TEST_F(PosixFolder, TheStaffsFilesMayBeLinksTheKeyMustBeTheOwnersAlone) {
  std::string catalog = Path("catalog.dat");
  { std::ofstream(Path("kept-by-staff.dat")) << "\"AB-100\"\r\n"; }
  ASSERT_EQ(symlink(Path("kept-by-staff.dat").c_str(), catalog.c_str()), 0);
  EXPECT_EQ(Disk().ReadStaffFile(catalog), "\"AB-100\"\r\n");
  char byte;
  EXPECT_EQ(Disk().OpenForReading(catalog, FileTrust::kStaffFile)->Read(&byte, 1), 1u);
  EXPECT_THROW(Disk().OpenForReading(catalog, FileTrust::kShopFile), ShopError);
  if (chown(Path("kept-by-staff.dat").c_str(), 65534, 65534) == 0) {  // as root: a file the staff's account owns
    EXPECT_EQ(Disk().ReadStaffFileIfPresent(catalog), "\"AB-100\"\r\n");
    EXPECT_THROW(Disk().ReadIfPresent(Path("kept-by-staff.dat")), ShopError);
  }

  std::string key = Path("bazaro.key");
  EXPECT_EQ(Disk().ReadSecretIfPresent(key), std::nullopt);
  Disk().PublishOnce(key, "k", FileAccess::kSecret);
  EXPECT_EQ(Disk().ReadSecretIfPresent(key), "k");
  chmod(key.c_str(), 0640);
  EXPECT_THROW(Disk().ReadSecretIfPresent(key), ShopError);
}

// Where the file system cannot rename without replacing, an order is linked
// to its name as before, and its temporary name goes.
TEST(FailedCall, PublishingWithoutAnExclusiveRenameLinksTheFile) {
  SimulatedPlatform platform;
  platform.WithoutRenameNoReplace();
  platform.PutFile("681020-1.ord", "older order");
  FileSystem files(platform);
  EXPECT_EQ(files.PublishOnce("681020-1.ord", "new order", FileAccess::kData, [] { return "681020-2.ord"; }),
            "681020-2.ord");
  EXPECT_EQ(platform.FileBytes("681020-2.ord"), "new order");
  EXPECT_EQ(platform.Names(), (std::vector<std::string>{"681020-1.ord", "681020-2.ord"}));
}

}  // namespace
}  // namespace bazaro
