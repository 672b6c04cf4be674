// The names of the shop's files, written once, and the one reader of a name
// back. Every program and bazaro-admin builds a shop file's name here; the
// operator's sweep, the order report and the tests read names with
// ParseShopFileName.
//
// In the shop folder:
//   bazaro.ini            the shop's settings (staff, by hand)
//   bazaro.conf           the owner's page settings, optional
//   page-head.htm         bytes for the head of every page, optional
//   <stem>.txt            a caller's cart
//   <stem>.bad            a caller's failed card checks
//   <stem>.lck            the lock of a caller's files
//   <stem>-<k>.ord        an order; the name is the order number
//   bazaro.key            the card key
//   bazaro.key.next       the key a rotation brings in, while it runs
//   bazaro.key.lck        held from sealing a number to storing its order
//   bazaro.rotation.lck   held by whatever rewrites stored card numbers
//   card-views.log        who was shown which card number
//   notfound.log          searches that found nothing
//   notified.log          orders mailed to the staff
//   notify.lck            keeps two mailing runs apart
//   <name>.XXXXXX.tmp     a file being written, before it takes its name
#ifndef BAZARO_SHOPDATA_SHOP_FILES_H_
#define BAZARO_SHOPDATA_SHOP_FILES_H_

#include <string>
#include <string_view>

namespace bazaro {

inline constexpr const char* kShopConfigFile = "bazaro.ini";
inline constexpr const char* kSettingsFile = "bazaro.conf";
inline constexpr const char* kPageHeadFile = "page-head.htm";
inline constexpr const char* kCardKeyFile = "bazaro.key";
inline constexpr const char* kCardViewsFile = "card-views.log";
inline constexpr const char* kNotFoundLog = "notfound.log";
inline constexpr const char* kNotifiedLog = "notified.log";
inline constexpr const char* kNotifyLock = "notify.lck";

// What ListFiles lists as orders: letter case is ignored.
inline constexpr std::string_view kOrderFilePattern = "*.ord";
inline constexpr std::string_view kCartFileSuffix = ".txt";

// A caller's files, from the caller's stem (CallerStem).
std::string CartFileName(std::string_view stem);     // "<stem>.txt"
std::string CardAttemptFile(std::string_view stem);  // "<stem>.bad"
std::string LockFileName(std::string_view stem);     // "<stem>.lck"
std::string OrderFileName(std::string_view stem, int k);  // "<stem>-<k>.ord"

// The files that go with a key file, by its path (bazaro.key in the shop
// folder, or another path in a test).
std::string NextCardKeyFile(const std::string& key_path = kCardKeyFile);  // "<key>.next"
std::string CardKeyLockFile(const std::string& key_path = kCardKeyFile);  // "<key>.lck"
// "bazaro.rotation.lck" in the folder of the key file.
std::string KeyRotationLockFile(const std::string& key_path = kCardKeyFile);

// Whether ListFiles lists the name as an order: it ends in ".ord", letter
// case ignored, and does not begin with ".".
bool IsOrderFileName(std::string_view name);

// The order file the order desk means by what was typed into its form:
// upper-cased (ASCII letters), with ".ord" added unless it already holds
// ".ORD". The name is found ignoring letter case.
std::string OrderFileNameAsEntered(std::string_view typed);

enum class ShopFileKind {
  kOther,            // no file of the shop's own
  kShopConfig,       // bazaro.ini
  kSettings,         // bazaro.conf
  kPageHead,         // page-head.htm
  kCardKey,          // bazaro.key
  kNextCardKey,      // bazaro.key.next
  kCardKeyLock,      // bazaro.key.lck
  kKeyRotationLock,  // bazaro.rotation.lck
  kCardViewsLog,     // card-views.log
  kNotFoundLog,      // notfound.log
  kNotifiedLog,      // notified.log
  kNotifyLock,       // notify.lck
  kCart,             // <stem>.txt
  kCardAttempts,     // <stem>.bad
  kCallerLock,       // <stem>.lck
  kOrder,            // *.ord
  kTemporary,        // <name>.XXXXXX.tmp, or bazaro.key.XXXXXX of a former version
};

struct ShopFileName {
  ShopFileKind kind = ShopFileKind::kOther;
  // A caller's file: the caller's stem. An order named "<stem>-<k>.ord":
  // the stem, and k in `number`, and `numbered` is set; any other order
  // name leaves them empty.
  std::string stem;
  long number = 0;
  bool numbered = false;
};

// What kind of shop file a name of the shop folder is. The fixed names are
// matched exactly, then an order name (IsOrderFileName), then a temporary
// name, then a caller's file: a stem that can be the tail of a network
// address (digits, or hex digits and colons), exactly followed by ".txt",
// ".bad" or ".lck". An order's k is read when it is 1 to 9 digits.
ShopFileName ParseShopFileName(std::string_view name);

}  // namespace bazaro

#endif  // BAZARO_SHOPDATA_SHOP_FILES_H_
