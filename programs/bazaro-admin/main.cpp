// bazaro-admin: the operator's command for a shop folder. It checks the
// hand-kept files, lists the stored orders, sweeps away what abandoned
// callers left behind, makes and rotates the card key and masks old card
// numbers. It reads and writes the
// files exactly as the programs do; it is never served over the web.
//
// Exit status: 0 done, 1 `check` found a problem, 2 a usage error or a
// failure (named on standard error).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "files/platform.h"
#include "programs/bazaro-admin/card_purge.h"
#include "programs/bazaro-admin/card_view_report.h"
#include "programs/bazaro-admin/catalog_import.h"
#include "programs/bazaro-admin/order_notice.h"
#include "programs/bazaro-admin/order_report.h"
#include "programs/bazaro-admin/shop_check.h"
#include "programs/bazaro-admin/sweep.h"
#include "shopdata/card_key_rotation.h"
#include "shopdata/shop_files.h"
#include "text/shop_error.h"

namespace bazaro::admin {
namespace {

// Exit statuses: kProblemsFound is also passed through from ImportCatalog, which returns 1 when it
// refuses to write.
constexpr int kDone = 0;
constexpr int kProblemsFound = 1;
constexpr int kFailed = 2;

constexpr const char* kUsage =
    "usage: bazaro-admin [-C DIR] COMMAND\n"
    "\n"
    "Works on the shop folder DIR (default: the current folder).\n"
    "\n"
    "  check [--shared-folder]     check bazaro.ini, the catalog and, on a GlusterFS volume, the caches\n"
    "                              several hosts need off; every problem as FILE:LINE: message;\n"
    "                              --shared-folder checks the shared folder alone\n"
    "  orders [--csv]              one line per stored order (never a card number); in the CSV a cell\n"
    "                              starting with = + - @ TAB or CR gets a leading ' (no formula runs)\n"
    "  sweep --days N [--dry-run]  remove the carts, card-attempt and lock files of callers idle\n"
    "                              for more than N days, and temporary files older than an hour\n"
    "  purge-cards --days N        mask the card number of every order posted more than N days ago,\n"
    "                              then rotate the key when any was masked (as rekey)\n"
    "  card-views [--days N]       who was shown which order's card number, when and from where\n"
    "                              (card-views.log; with --days only the last N days)\n"
    "  make-key                    make the card key bazaro.key unless there is one (checks it if so);\n"
    "                              prints the key's id, as sealed card numbers name it\n"
    "  rekey                       rotate the card key: a new key, every stored card number sealed\n"
    "                              again with it, the old key removed; the shop keeps serving\n"
    "  notify [--to ADDR] [--sendmail PATH]\n"
    "                              mail each new order once to ADDR (default: bazaro.ini's admin\n"
    "                              address) through PATH (default /usr/sbin/sendmail); never a card\n"
    "                              number; remembered in notified.log\n"
    "  import-catalog FILE [--dry-run] [--force]\n"
    "                              make the catalog from a spreadsheet's CSV export whose header row\n"
    "                              names bazaro.ini's field names; refuses to move goods that carts\n"
    "                              point to unless --force; --dry-run prints what would change\n";

// Thrown for any bad command line; main prints the message and then the usage text to standard
// error.
struct UsageError {
  std::string message;
};

// The folder the command was started in: a file the operator names is
// found from there, though the command works in the shop folder.
std::string start_folder;

// Writes without adding a line end; stdout is flushed and checked in main.
void Print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void Complain(const std::string& message) { std::fprintf(stderr, "bazaro-admin: %s\n", message.c_str()); }

// The value of "--days N": a whole number of days, 0 or more.
int Days(const std::vector<std::string>& args, size_t& i) {
  // The number is read from the next argument, and `i` is moved onto it so the caller's loop skips
  // it. When --days is given twice, the last value wins.
  if (i + 1 >= args.size()) throw UsageError{"--days needs a number of days"};
  const std::string& text = args[++i];
  // At most six digits, so std::stoi cannot overflow: "1000000" is refused, and "999999" gives
  // 999999.
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) {
    throw UsageError{"--days takes a whole number of days, 0 to 999999, not \"" + text + "\""};
  }
  return std::stoi(text);
}

// Prints each problem, then each note, then a one-line summary. Returns kProblemsFound whenever
// there is at least one problem.
int Check(FileSystem& files, const std::vector<std::string>& args) {
  // --shared-folder is taken only as the single argument; anything else, even alongside it, is a
  // usage error.
  bool shared_folder_only = args.size() == 1 && args[0] == "--shared-folder";
  if (!args.empty() && !shared_folder_only) throw UsageError{"check: unknown option \"" + args[0] + "\""};
  CheckReport report = CheckShop(files, shared_folder_only);
  for (const Problem& problem : report.problems) Print(ProblemLine(problem) + "\n");
  for (const std::string& note : report.notes) Print(note + "\n");
  std::string summary = kShopConfigFile;
  if (shared_folder_only) {
    summary = report.shared_mount.empty() ? "shop folder (not on a GlusterFS volume)"
                                          : "shop folder on " + report.shared_mount;
  } else if (report.catalog_checked) {
    summary += ", " + report.catalog_path + " (" + std::to_string(report.records) +
               (report.records == 1 ? " record)" : " records)");
  } else {
    summary += " (catalog not checked)";
  }
  size_t count = report.problems.size();
  // For example, 12 records and one problem give "..., CATALOG (12 records): 1 problem".
  summary += count == 0 ? ": no problems" : ": " + std::to_string(count) + (count == 1 ? " problem" : " problems");
  Print(summary + "\n");
  return count == 0 ? kDone : kProblemsFound;
}

// An order file that cannot be read is named on standard error and left out. The others are still
// listed, and the status becomes kFailed.
int Orders(FileSystem& files, const std::vector<std::string>& args) {
  bool csv = false;
  for (const std::string& arg : args) {
    if (arg != "--csv") throw UsageError{"orders: unknown option \"" + arg + "\""};
    csv = true;
  }
  int status = kDone;
  std::vector<OrderSummary> orders;
  for (const std::string& file : SortedOrderFiles(files)) {
    try {
      orders.push_back(ReadOrderSummary(files, file));
    } catch (const ShopError& error) {
      Complain(file + ": " + error.description());
      status = kFailed;
    }
  }
  Print(csv ? OrderCsv(orders) : OrderTable(orders));
  return status;
}

int Sweep(FileSystem& files, const std::vector<std::string>& args) {
  int days = -1;
  bool dry_run = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--days") {
      days = Days(args, i);
    } else if (args[i] == "--dry-run") {
      dry_run = true;
    } else {
      throw UsageError{"sweep: unknown option \"" + args[i] + "\""};
    }
  }
  // days stays -1 when --days is missing, which is what marks it as required; --days 0 is
  // accepted.
  if (days < 0) throw UsageError{"sweep needs --days N"};
  // Each name SweepShop reports is printed on its own line, also under --dry-run.
  SweepReport report = SweepShop(files, days, dry_run, [](const std::string& name) { Print(name + "\n"); });
  for (const std::string& failure : report.failures) Complain(failure);
  return report.failures.empty() ? kDone : kFailed;
}

int PurgeCards(FileSystem& files, const std::vector<std::string>& args) {
  int days = -1;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--days") throw UsageError{"purge-cards: unknown option \"" + args[i] + "\""};
    days = Days(args, i);
  }
  if (days < 0) throw UsageError{"purge-cards needs --days N"};
  // The first callback prints each masked order; the second prints each order sealed again during
  // the key rotation.
  PurgeReport report = PurgeCardNumbers(files, 
      days, [](const std::string& name) { Print(name + "\n"); },
      [](const std::string& name) { Print("sealed anew: " + name + "\n"); });
  for (const std::string& failure : report.failures) Complain(failure);
  if (report.rotated) Print(std::string("key rotated: the old ") + kCardKeyFile + " is gone\n");
  return report.failures.empty() ? kDone : kFailed;
}

int CardViews(FileSystem& files, const std::vector<std::string>& args) {
  int days = -1;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--days") throw UsageError{"card-views: unknown option \"" + args[i] + "\""};
    days = Days(args, i);
  }
  // Without --days, days stays -1 and is passed as it is to CardViewTable.
  Print(CardViewTable(ReadCardViews(files), files.Now(), days));
  return kDone;
}

// Reports whether the key was just made or was already present, together with its id.
int MakeKey(FileSystem& files, const std::vector<std::string>& args) {
  if (!args.empty()) throw UsageError{"make-key takes no options"};
  KeyMade key = MakeCardKey(files);
  Print(std::string(kCardKeyFile) + (key.made ? ": made, key " : ": present, key ") + key.id + "\n");
  return kDone;
}

int Rekey(FileSystem& files, const std::vector<std::string>& args) {
  if (!args.empty()) throw UsageError{"rekey takes no options"};
  // The lock is held by the unique_ptr until Rekey returns.
  std::unique_ptr<HeldLock> rotating = LockCardKeyRotation(files);
  KeyRotation rotation = RotateCardKey(files, [](const std::string& name) { Print("sealed anew: " + name + "\n"); });
  for (const std::string& file : rotation.unreadable) {
    Complain(file + ": the card number does not open with " + kCardKeyFile + "; the order is left as it is");
  }
  for (const std::string& failure : rotation.failures) Complain(failure);
  // When the old key is not retired, the command fails, and the message names the file that now
  // holds the new key.
  if (!rotation.retired) {
    Complain(std::string("the old key is kept until every order is sealed anew; run rekey again (") +
             NextCardKeyFile() + " is the new key meanwhile)");
    return kFailed;
  }
  Print(std::string(kCardKeyFile) + ": key " + rotation.new_key_id + " in use, the old key is gone\n");
  // Even when the old key is retired, orders whose card number could not be opened make the status
  // kFailed.
  return rotation.unreadable.empty() ? kDone : kFailed;
}

int Notify(FileSystem& files, const std::vector<std::string>& args) {
  NoticeRequest request;
  request.sendmail = "/usr/sbin/sendmail";
  for (size_t i = 0; i < args.size(); ++i) {
    // Takes --to and --sendmail, each with the next argument as its value; a repeated option keeps
    // the last value.
    bool known = args[i] == "--to" || args[i] == "--sendmail";
    if (!known) throw UsageError{"notify: unknown option \"" + args[i] + "\""};
    if (i + 1 >= args.size()) throw UsageError{"notify: " + args[i] + " needs a value"};
    (args[i] == "--to" ? request.to : request.sendmail) = args[i + 1];
    ++i;
  }
  if (request.sendmail.empty()) throw UsageError{"notify: --sendmail needs a program"};
  // A relative program path is resolved against the folder the command was started in, because Run
  // has already changed to the shop folder.
  if (request.sendmail[0] != '/') request.sendmail = start_folder + "/" + request.sendmail;
  return NotifyNewOrders(files, request, [](const std::string& line) { Print(line + "\n"); }, Complain);
}

// Takes exactly one file name plus the two flags, in any order. A second name, an empty argument
// or any other argument starting with '-' is refused.
int ImportCatalogCommand(FileSystem& files, const std::vector<std::string>& args) {
  ImportRequest request;
  for (const std::string& arg : args) {
    if (arg == "--dry-run") {
      request.dry_run = true;
    } else if (arg == "--force") {
      request.force = true;
    } else if (arg.empty() || arg[0] == '-' || !request.csv_name.empty()) {
      throw UsageError{"import-catalog: unexpected \"" + arg + "\""};
    } else {
      request.csv_name = arg;
    }
  }
  if (request.csv_name.empty()) throw UsageError{"import-catalog needs the CSV file"};
  // As with notify, a relative name is joined to start_folder, since the working directory is now
  // the shop folder.
  request.csv_path = request.csv_name[0] == '/' ? request.csv_name : start_folder + "/" + request.csv_name;
  return ImportCatalog(files, request, [](const std::string& line) { Print(line + "\n"); });
}

// The options are positional: -h or --help counts only as the first argument, and -C DIR must come
// before the command.
int Run(std::vector<std::string> args) {
  if (!args.empty() && (args[0] == "-h" || args[0] == "--help")) {
    Print(kUsage);
    return kDone;
  }
  std::string folder = ".";
  if (!args.empty() && args[0] == "-C") {
    if (args.size() < 2) throw UsageError{"-C needs a folder"};
    folder = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) throw UsageError{"no command given"};
  std::string command = args[0];
  args.erase(args.begin());
  // Check the command before going anywhere.
  int (*action)(FileSystem&, const std::vector<std::string>&) = nullptr;
  if (command == "check") action = Check;
  if (command == "orders") action = Orders;
  if (command == "sweep") action = Sweep;
  if (command == "purge-cards") action = PurgeCards;
  if (command == "card-views") action = CardViews;
  if (command == "make-key") action = MakeKey;
  if (command == "rekey") action = Rekey;
  if (command == "import-catalog") action = ImportCatalogCommand;
  if (command == "notify") action = Notify;
  // An unknown command is refused here, before the folder is changed, so a mistyped command
  // touches nothing.
  if (!action) throw UsageError{"unknown command \"" + command + "\""};
  char here[4096];
  // start_folder is recorded before chdir, since afterwards the starting folder can no longer be
  // found.
  if (getcwd(here, sizeof here) != nullptr) start_folder = here;
  // The programs work in the shop folder; so does every command here.
  if (chdir(folder.c_str()) != 0) {
    Complain(folder + ": " + std::strerror(errno));
    return kFailed;
  }
  // Every command works through this FileSystem, rooted in the shop folder that is now the working
  // directory.
  FileSystem files(PosixPlatform());
  return action(files, args);
}

}  // namespace
}  // namespace bazaro::admin

int main(int argc, char** argv) {
  using namespace bazaro::admin;
  try {
    int status = Run(std::vector<std::string>(argv + 1, argv + argc));
    // A failed flush, for example a full disk or a closed pipe, turns even a successful run into
    // kFailed, so the output is never silently cut short.
    if (std::fflush(stdout) != 0) {
      Complain(std::string("standard output: ") + std::strerror(errno));
      return kFailed;
    }
    return status;
  } catch (const UsageError& error) {
    Complain(error.message);
    std::fputs(kUsage, stderr);
    return kFailed;
  } catch (const bazaro::ShopError& error) {
    Complain(error.description());
    return kFailed;
  }
}
