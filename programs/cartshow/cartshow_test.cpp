/*
 * Runs cartshow, and for the concurrency case cartplus as well, in a test shop directory, checking
 * the full page, the cart file's bytes afterwards and the files left in the directory. Expected
 * pages come from CartPage, which wraps rows and a total in the heading, the command bar and the
 * page end. Beyond the plain cases, one test holds the caller's lock from a forked process to time
 * the ten-second wait, and another races additions against consolidations in two threads. The
 * file-level FileSystem below reads the cart back the way the programs do.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "files/file_system.h"
#include "files/platform.h"
#include "shopdata/item_reader.h"
#include "testing/cart_test_shop.h"
#include "text/numbers.h"

namespace bazaro::testing {
namespace {

// The operating system's files, as the programs use them.
FileSystem files{PosixPlatform()};

std::string PageEnd() {
  return Lines({"<hr width=75%>", "<center><b>Press BACK key to return to previous page</b></center>"}) + Footer();
}

std::string CommandBar() {
  return Lines({
      "<table width=100%>",
      "<tr>",
      "<td><center><b>",
      "<a href=\"/bazaro.htm\">ADD</a><br>",
      "<font size=\"-1\">Add to Cart</font>",
      "</b></center></td>",
      "<td><center><b>",
      "<a href=\"cartform.exe\">SEND</a><br>",
      "<font size=\"-1\">Shipment data entry</font>",
      "</b></center></td>",
      "<td><center><b>",
      "<a href=\"cartdrop.exe\">KILL</a><br>",
      "<font size=\"-1\">Deletes ENTIRE order</font>",
      "</b></center></td>",
      "<td><center><b>",
      "<a href=\"cartfix.exe\">EDIT</a><br>",
      "<font size=\"-1\">Change quantity or delete</font>",
      "</b></center></td></tr></table>",
  });
}

// The rows may be empty, which gives a table with only the head and the total.
std::string CartPage(std::string_view rows, std::string_view total) {
  return Header("CARTSHOW") + Lines({"<center><h3>Your Shopping Cart Contents</h3></center>"}) + HeadEach() +
         std::string(rows) + TotalRows(total) + CommandBar() + PageEnd();
}

class CartShow : public ::testing::Test {
 protected:
  CartShow() { WriteShop(shop_); }
  ShopDir shop_;
};

TEST_F(CartShow, NoCartIsAnEmptyCart) {
  EXPECT_EQ(Get(shop_, "cartshow").out,
            Header("CARTSHOW") + Lines({"<center><b>Your Cart is Empty</b></center>"}) + PageEnd());
  // Showing a cart never creates a cart file.
  EXPECT_FALSE(shop_.Exists(kCart));
}

TEST_F(CartShow, ConsolidatesAndShowsEveryLine) {
  // Item 7's 2 and 3 merge into 5 at its first place: 5 x $1.25 = $6.25, plus $0.25, plus 4 x
  // $2.00 = $8.00, for a total of $14.50.
  shop_.Write(kCart, "\"7\",\"2\"\r\n\"9\",\"1\"\r\n\"7\",\"3\"\r\n\"2\",\"4\"\r\n");
  EXPECT_EQ(Get(shop_, "cartshow").out,
            CartPage(Row("7", "S-7", "ITEM 7", "5", "$1.25", "$6.25") + Row("9", "S-9", "ITEM 9", "1", "$0.25", "$0.25") +
                         Row("2", "<I>S-2</I>", "BOLTS, & NUTS", "4", "$2.00", "$8.00"),
                     "$14.50"));
  // The file is rewritten consolidated, with quantities unquoted.
  EXPECT_EQ(shop_.Read(kCart), "\"7\",5\r\n\"9\",1\r\n\"2\",4\r\n");
}

TEST_F(CartShow, ACartNettedToNothingIsAnEmptyTable) {
  shop_.Write(kCart, "\"7\",\"2\"\r\n\"7\",-2\r\n");
  // A netted cart still gets the table and the command bar with no rows, and its file is emptied
  // but kept.
  EXPECT_EQ(Get(shop_, "cartshow").out, CartPage("", "$0.00"));
  EXPECT_EQ(shop_.Read(kCart), "");
}

TEST_F(CartShow, TotalsAreSummedInTenThousandths) {
  // 0.00494 + 0.00004 is 0.0049 and so $0.00 in ten-thousandths; as a real
  // number it would be 0.00498 and show as $0.01.
  shop_.Write("catalog.txt", "A,ONE,0.00494\r\nB,TWO,0.00004\r\n");
  shop_.Write(kCart, "\"1\",\"1\"\r\n\"2\",\"1\"\r\n");
  EXPECT_EQ(Get(shop_, "cartshow").out,
            CartPage(Row("1", "A", "ONE", "1", "$0.00", "$0.00") + Row("2", "B", "TWO", "1", "$0.00", "$0.00"),
                     "$0.00"));
}

TEST_F(CartShow, RowsFollowTheCartNotTheCatalog) {
  // More lines than the old fixed cart held, in the reverse of catalog order,
  // fetched in one pass.
  WriteShop(shop_, 100);
  std::string cart;
  std::string rows;
  for (int n = 100; n >= 31; --n) {
    std::string item = std::to_string(n);
    cart += "\"" + item + "\",\"1\"\r\n";
    rows += Row(item, "S-" + item, "ITEM " + item, "1", "$" + item + ".00", "$" + item + ".00");
  }
  shop_.Write(kCart, cart);
  EXPECT_EQ(Get(shop_, "cartshow").out, CartPage(rows, "$4,585.00"));
}

TEST_F(CartShow, AnItemPastTheCatalogEndFailsAtItsRow) {
  shop_.Write(kCart, "\"7\",\"1\"\r\n\"13\",\"1\"\r\n\"9\",\"1\"\r\n");
  // The row for item 7 is sent before item 13 fails; with output on a pipe, the error page still
  // replaces it.
  CgiRequest request{"cartshow", {}, "", {}, /*stdout_is_pipe=*/true};
  EXPECT_EQ(RunCgi(shop_, request).out,
            ErrorPage("/cartshow.exe", ErrorMessage("Read past the end of the file.", 62), "admin@shop.test"));
}

TEST_F(CartShow, ACartThatCannotBeConsolidatedStaysAsItWas) {
  const std::string cart = "\"7\",\"1\"\r\n\"abc\",\"1\"\r\n";
  shop_.Write(kCart, cart);
  EXPECT_EQ(Get(shop_, "cartshow").out,
            ErrorPage("/cartshow.exe", ErrorMessage("Text cannot be read as a number.", 13), "admin@shop.test"));
  // The unreadable item stops consolidation before the file is touched, and no temporary file is
  // left.
  EXPECT_EQ(shop_.Read(kCart), cart);
  EXPECT_EQ(shop_.List(), (std::vector<std::string>{"681020.lck", kCart, "bazaro.ini", "catalog.txt"}));
}

// A request that finds the caller's lock held gives up after ten seconds
// with the error page, its cart untouched.
TEST_F(CartShow, ALockHeldTooLongEndsWithTheErrorPage) {
  const std::string cart = "\"7\",\"2\"\r\n\"7\",\"3\"\r\n";
  shop_.Write(kCart, cart);
  // The held pipe tells the parent that the child has the lock; the done pipe tells the child to
  // let it go.
  int held[2];
  int done[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t holder = fork();
  // The child takes the lock through its own FileSystem and holds it until the parent writes to
  // done, then leaves through _exit without running the parent's cleanup.
  if (holder == 0) {
    FileSystem files(PosixPlatform());
    auto lock = files.Lock(shop_.PathOf("681020.lck"));
    char byte = 'x';
    (void)!write(held[1], &byte, 1);
    (void)!read(done[0], &byte, 1);
    _exit(0);
  }
  char byte;
  ASSERT_EQ(read(held[0], &byte, 1), 1);
  auto start = std::chrono::steady_clock::now();
  std::string page = Get(shop_, "cartshow").out;
  auto waited = std::chrono::steady_clock::now() - start;
  (void)!write(done[1], "x", 1);
  waitpid(holder, nullptr, 0);
  for (int fd : {held[0], held[1], done[0], done[1]}) close(fd);
  EXPECT_EQ(page, ErrorPage("/cartshow.exe", ErrorMessage("Lock not granted within 10 seconds (681020.lck).", 75),
                            "admin@shop.test"));
  // The wait is bounded on both sides: at least just under ten seconds, and well under thirteen.
  EXPECT_GE(waited, std::chrono::milliseconds(9900));
  EXPECT_LT(waited, std::chrono::seconds(13));
  EXPECT_EQ(shop_.Read(kCart), cart);
}

// Without the settings no admin address is known, so the error page shows an empty one.
TEST_F(CartShow, AMissingConfigurationNamesNoAddress) {
  shop_.Remove("bazaro.ini");
  EXPECT_EQ(Get(shop_, "cartshow").out,
            ErrorPage("/cartshow.exe", ErrorMessage("File not found (bazaro.ini).", 53), ""));
}

// Two customers' worth of requests on one cart at once: additions racing
// consolidations. Every added quantity must be in the cart at the end.
TEST_F(CartShow, ConsolidationLosesNoLineAddedMeanwhile) {
  constexpr int kAdditions = 120;
  std::atomic<bool> adding{true};
  // 120 additions of quantity 1 spread over items 1 to 12, so each item gets 10.
  std::thread adder([&] {
    for (int i = 0; i < kAdditions; ++i) {
      Post(shop_, "cartplus", "field1=" + std::to_string(1 + i % 12) + "&field2=1");
    }
    adding = false;
  });
  int shows = 0;
  // cartshow runs in a loop for as long as additions go on, so consolidations overlap them.
  while (adding) {
    Get(shop_, "cartshow");
    ++shows;
  }
  adder.join();
  // One last show consolidates whatever the loop left, so the file holds one line per item.
  Get(shop_, "cartshow");
  ItemReader reader(files, shop_.PathOf(kCart));
  int lines = 0;
  double sum = 0;
  while (!reader.AtEnd()) {
    // The first read of each line is the item, which is discarded; the second is the quantity that
    // gets summed.
    reader.ReadItem();
    sum += LeadingNumber(reader.ReadItem());
    ++lines;
  }
  EXPECT_EQ(lines, 12);
  EXPECT_EQ(sum, kAdditions) << "after " << shows << " consolidations";
  // Only the lock file remains beside the cart and the shop's own files.
  EXPECT_EQ(shop_.List(), (std::vector<std::string>{"681020.lck", kCart, "bazaro.ini", "catalog.txt"}));
}

}  // namespace
}  // namespace bazaro::testing
