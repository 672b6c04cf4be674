#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "files/file_system.h"
#include "files/platform.h"
#include "shopdata/card_secret.h"
#include "shopdata/order_file.h"
#include "testing/cgi_run.h"
#include "text/toolkit.h"

namespace bazaro::testing {
namespace {

// The operating system's files, as the programs use them.
FileSystem files{PosixPlatform()};

using Fields = std::vector<std::pair<std::string, std::string>>;

void WriteShop(const ShopDir& shop) {
  // ordpost reads only through the field names: no card types needed.
  shop.Write("bazaro.ini", Lines({"\"http://shop.example/bazaro.htm?a=1,b=2\"", "admin@shop.example",
                                  "0-000-000-0000", "catalog.txt", "3", "Stock#", "Description", "Price"}));
  shop.Write("catalog.txt", Lines({"\"AB-100\",\"WIDGET\",\"2.50\"", "\"CD-200\",\"GADGET, LARGE\",\"1234.5\"",
                                   "\"EF-300\",\"SAMPLE\",\"0\""}));
}

// Item 2 on two lines, a later negative one among them: ordered as the cart
// page shows it, item 2 twice and item 1 twice.
const std::string kCart = Lines({"\"2\",\"3\"", "\"1\",\" 2 \"", "\"2\",-1"});

// One stored item block; every value as the file holds it.
std::string Block(const std::string& item, const std::string& stock, const std::string& description,
                  const std::string& quantity, const std::string& each, const std::string& net) {
  return "\"-------------------------------\"\r\n\"item#\",\"" + item + "\"\r\n\"Stock#\",\"" + stock +
         "\"\r\n\"Description\",\"" + description + "\"\r\n\"Quantity\",\"" + quantity + "\"\r\n\"Each\",\"" + each +
         "\"\r\n\"Net\",\"" + net + "\"\r\n";
}

std::string Trailer(const std::string& total) {
  return "\"===============================\"\r\n\"Order Total\",\"" + total + "\"\r\n";
}

const std::string kWidget = "AB-100          ";
const std::string kWidgetText = "WIDGET                           ";
const std::string kGadget = "CD-200          ";
const std::string kGadgetText = "GADGET, LARGE                    ";

std::string Body(const Fields& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += name + "=" + UrlEncode(value);
  }
  return body;
}

Fields Customer(const std::string& card_number = "4111 1111 1111 1111", const std::string& expires = "12/99") {
  return {{"field1", "Jane Roe"},         {"field2", ""},         {"field3", "1 Main St, Apt 2"},
          {"field4", ""},                 {"field5", "Albany"},   {"field6", "ny"},
          {"field7", "12207"},            {"field16", ""},        {"field8", "555-0100"},
          {"field9", ""},                 {"field10", "jane@example.com"}, {"field11", "VISA"},
          {"field12", card_number},       {"field13", expires},   {"field14", " Contact me before shipping"},
          {"Field15", "Ring twice\r\nplease"}};
}

const std::string kHomeLine =
    "<center><b>Click here for <a href=\"http://shop.example/bazaro.htm?a=1,b=2\">Home Page</a></b></center>";

std::string Page(std::initializer_list<std::string_view> body) {
  return Header("ORDPOST") + Lines(body) + Lines({kHomeLine}) + Footer();
}

std::string ThankYou(const std::string& order_number) {
  return Page({"<center><h3>THANK YOU for your order!</h3></center>", "",
               "<center><b><font color=\"red\">Your order number is: " + order_number +
                   "</font></b></center><br>",
               "<center><b>Please record this number and use it to check the status of your order.</b></center><br>",
               "<center><b>", "Sales Tax and Shipping Charges may apply.<p>",
               "If you have any questions please email us at: <a href=\"mailto:admin@shop.example\" > "
               "admin@shop.example</a>",
               "</b></center>", "<hr width=75%>"});
}

std::string BadNumber(const std::string& masked, const std::string& attempt) {
  return Page({"<center><b>" + masked + " is a bad Credit Card Number.</b></center>",
               "<center><b>This is attempt # " + attempt + "</b></center>",
               "<center><b>Click here to <a href=\"cartform.exe\">Re-Enter</a></b></center>"});
}

const std::string kCartEmpty = Page({"<center><b>Your Cart is Empty</b></center>"});

const std::string kExpiryMissing = Page({"<center><b>Please supply your card's expiration date!</b></center>",
                                         "<center><b>Press the BACK key of your browser to re-enter.</b></center>"});

// The stored order with its date and its sealed card number taken out (the
// date checked for its form, the number opened with the shop's key and
// compared with `card_number`).
std::string OrderWithoutDateAndNumber(const ShopDir& shop, const std::string& name, const std::string& card_number) {
  std::string bytes = shop.Read(name);
  std::string posted = "\"POSTED\",\"" + OrderDate(files) + "\"\r\n";
  EXPECT_EQ(bytes.substr(0, posted.size()), posted);
  bytes.erase(0, posted.size());
  std::string label = "\"NUMBER\",\"";
  size_t at = bytes.find(label);
  size_t end = bytes.find("\"\r\n", at + label.size());
  std::string stored = bytes.substr(at + label.size(), end - at - label.size());
  if (card_number.empty()) {
    EXPECT_EQ(stored, "");
  } else {
    EXPECT_EQ(stored.rfind("enc2:", 0), 0u) << stored;
    EXPECT_EQ(ShownCardNumber(files, stored, shop.PathOf("bazaro.key")), card_number);
  }
  return bytes.substr(0, at + label.size()) + "#" + bytes.substr(end);
}

const std::string kHeaderAfterDate =
    "\"NAME\",\"Jane Roe\"\r\n"
    "\"COMPANY\",\"\"\r\n"
    "\"ADDR1\",\"1 Main St, Apt 2\"\r\n"
    "\"ADDR2\",\"\"\r\n"
    "\"CITY\",\"Albany\"\r\n"
    "\"STATE\",\"NY\"\r\n"
    "\"ZIP\",\"12207\"\r\n"
    "\"COUNTY\",\"\"\r\n"
    "\"PHONE\",\"555-0100\"\r\n"
    "\"FAX\",\"\"\r\n"
    "\"EMAIL\",\"jane@example.com\"\r\n"
    "\"CARD\",\"VISA\"\r\n"
    "\"NUMBER\",\"#\"\r\n"
    "\"EXPIRES\",\"12/99\"\r\n"
    "\"COD\",\" Contact me before shipping\"\r\n"
    "\"COMMENT:\"\r\n"
    "\"Ring twice\r\nplease\"\r\n";

TEST(Ordpost, StoresTheOrderDeletesTheCartAndThanks) {
  ShopDir shop;
  WriteShop(shop);
  shop.Write("681020.txt", kCart);
  shop.Write("681020.bad", "\"1\"\r\n");  // one failure before: forgotten with the order
  EXPECT_EQ(Post(shop, "ordpost", Body(Customer())).out, ThankYou("681020-1.ord"));
  EXPECT_FALSE(shop.Exists("681020.txt"));
  EXPECT_FALSE(shop.Exists("681020.bad"));
  // Item 2's lines summed into its first: one block per item, in the order
  // of first appearance.
  EXPECT_EQ(OrderWithoutDateAndNumber(shop, "681020-1.ord", "4111 1111 1111 1111"),
            kHeaderAfterDate + Block("2", kGadget, kGadgetText, "2", "1,234.50", "2,469.00") +
                Block("1", kWidget, kWidgetText, "2", "2.50", "5.00") + Trailer("2,474.00"));
  // Nothing but the order and the lock files (the caller's, the key's) is
  // left; the clear number is nowhere.
  EXPECT_EQ(shop.List(), (std::vector<std::string>{"681020-1.ord", "681020.lck", "bazaro.ini", "bazaro.key",
                                                   "bazaro.key.lck", "catalog.txt"}));
  EXPECT_EQ(shop.Read("681020-1.ord").find("4111"), std::string::npos);
}

TEST(Ordpost, TheSameFormSentTwiceStoresOneOrder) {
  ShopDir shop;
  WriteShop(shop);
  shop.Write("681020.txt", kCart);
  shop.Write("681020-1.ord", "an earlier order");
  EXPECT_EQ(Post(shop, "ordpost", Body(Customer())).out, ThankYou("681020-2.ord"));
  EXPECT_EQ(Post(shop, "ordpost", Body(Customer())).out, kCartEmpty);
  EXPECT_EQ(shop.Read("681020-1.ord"), "an earlier order");
  EXPECT_FALSE(shop.Exists("681020-3.ord"));
}

// No cart, or a cart with nothing left once the lines of each item are
// summed: the customer is told the cart is empty; no order is stored and a
// bad card number is not counted.
TEST(Ordpost, ACartWithNothingInItStoresNoOrder) {
  const std::optional<std::string> carts[] = {
      std::nullopt,                                   // no cart file
      "",                                             // emptied by the cart page
      Lines({"\"2\",\"-3\""}),                          // only a negative line
      Lines({"\"1\",\"2\"", "\"2\",\"0\"", "\"1\",-2"}),  // every item netted to 0
  };
  for (const std::optional<std::string>& cart : carts) {
    SCOPED_TRACE(cart.value_or("(none)"));
    ShopDir shop;
    WriteShop(shop);
    shop.Write("681020.bad", "\"1\"\r\n");
    if (cart) shop.Write("681020.txt", *cart);
    EXPECT_EQ(Post(shop, "ordpost", Body(Customer("5"))).out, kCartEmpty);
    std::vector<std::string> files = {"681020.bad", "681020.lck", "bazaro.ini", "catalog.txt"};
    if (cart) files.insert(files.begin() + 2, "681020.txt");
    EXPECT_EQ(shop.List(), files);
    EXPECT_EQ(shop.Read("681020.bad").size(), 5u);
    if (cart) {
      EXPECT_EQ(shop.Read("681020.txt"), *cart);
    }
  }
}

// The order holds what the cart page would show: lines of one item summed
// in the order of first appearance (a line added after the order form was
// opened joins its item), items at 0 or below left out, item numbers as
// the cart holds them.
TEST(Ordpost, OrdersTheCartAsTheCartPageShowsIt) {
  struct Case {
    std::string cart;
    std::string items;
  } cases[] = {
      {Lines({"\"1\",\"5\"", "\"2\",\"-9999\""}),
       Block("1", kWidget, kWidgetText, "5", "2.50", "12.50") + Trailer("12.50")},
      {Lines({"\"1\",\"2\"", "\"2\",\"1\"", "\"1\",\"3\""}),
       Block("1", kWidget, kWidgetText, "5", "2.50", "12.50") +
           Block("2", kGadget, kGadgetText, "1", "1,234.50", "1,234.50") + Trailer("1,247.00")},
      {Lines({"\"2\",\"-1\"", "\"1\",\"1\"", "\"2\",\"4\""}),
       Block("2", kGadget, kGadgetText, "3", "1,234.50", "3,703.50") +
           Block("1", kWidget, kWidgetText, "1", "2.50", "2.50") + Trailer("3,706.00")},
      {Lines({"2,1", "\"02\",\"2\""}),
       "\"-------------------------------\"\r\n\"item#\",2\r\n\"Stock#\",\"" + kGadget + "\"\r\n\"Description\",\"" +
           kGadgetText + "\"\r\n\"Quantity\",\"3\"\r\n\"Each\",\"1,234.50\"\r\n\"Net\",\"3,703.50\"\r\n" +
           Trailer("3,703.50")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cart);
    ShopDir shop;
    WriteShop(shop);
    shop.Write("681020.txt", c.cart);
    EXPECT_EQ(Post(shop, "ordpost", Body(Customer())).out, ThankYou("681020-1.ord"));
    EXPECT_EQ(OrderWithoutDateAndNumber(shop, "681020-1.ord", "4111 1111 1111 1111"), kHeaderAfterDate + c.items);
    EXPECT_FALSE(shop.Exists("681020.txt"));
  }
}

TEST(Ordpost, ThreeBadNumbersDeleteTheCart) {
  ShopDir shop;
  WriteShop(shop);
  shop.Write("681020.txt", kCart);
  EXPECT_EQ(Post(shop, "ordpost", Body(Customer("4111 1111 1111 1112"))).out,
            BadNumber("***************1112", "1"));
  EXPECT_EQ(shop.Read("681020.bad"), "\"1\"\r\n");
  EXPECT_EQ(Post(shop, "ordpost", Body(Customer("99<i>"))).out, BadNumber("*9&lt;i&gt;", "2"));
  EXPECT_EQ(shop.Read("681020.bad"), "\"1\"\r\n\"1\"\r\n");
  EXPECT_EQ(shop.Read("681020.txt"), kCart);
  EXPECT_EQ(Post(shop, "ordpost", Body(Customer("5"))).out,
            Page({"<center><b>Too many tries! All data deleted!</b></center>",
                  "<center><b><font color=\"red\">You are calling from 192.168.10.20</font></b></center>"}));
  EXPECT_FALSE(shop.Exists("681020.txt"));
  EXPECT_FALSE(shop.Exists("681020.bad"));
  EXPECT_EQ(shop.List(), (std::vector<std::string>{"681020.lck", "bazaro.ini", "catalog.txt"}));
}

TEST(Ordpost, TheCallingFromLineShowsTheWholeAddressEscaped) {
  ShopDir shop;
  WriteShop(shop);
  // 10.0.0.1&x: stem "01&x"
  shop.Write("01&x.txt", kCart);
  shop.Write("01&x.bad", "\"1\"\r\n\"1\"\r\n");
  EXPECT_EQ(Post(shop, "ordpost", Body(Customer("12")), {{"REMOTE_ADDR", "10.0.0.1&x"}}).out,
            Page({"<center><b>Too many tries! All data deleted!</b></center>",
                  "<center><b><font color=\"red\">You are calling from 10.0.0.1&amp;x</font></b></center>"}));
}

TEST(Ordpost, CardNumbersAndExpiryDates) {
  struct Case {
    std::string number;
    std::string expires;
    bool stored;
  } cases[] = {
      {"", "", true},                          // no card number: passes, needs no date
      {"125", "", true},                       // 3 characters: no date needed
      {"4111-1111-1111-1111", "", false},      // longer than 6: a date is needed
      {"0000000", "12/", false},
      {"4111111111111111", "12/99", true},
      {"4111111111111111", "129", false},
      {"0000000", "1299", true},
  };
  for (const Case& c : cases) {
    ShopDir shop;
    WriteShop(shop);
    shop.Write("681020.txt", kCart);
    std::string page = Post(shop, "ordpost", Body(Customer(c.number, c.expires))).out;
    if (c.stored) {
      EXPECT_EQ(page, ThankYou("681020-1.ord")) << c.number;
      std::string order = shop.Read("681020-1.ord");
      EXPECT_NE(order.find("\"EXPIRES\",\"" + c.expires + "\"\r\n"), std::string::npos);
      OrderWithoutDateAndNumber(shop, "681020-1.ord", c.number);
      EXPECT_EQ(shop.Exists("bazaro.key"), !c.number.empty()) << c.number;
    } else {
      EXPECT_EQ(page, kExpiryMissing) << c.number << " " << c.expires;
      EXPECT_EQ(shop.Read("681020.txt"), kCart);
      EXPECT_FALSE(shop.Exists("681020.bad"));
      EXPECT_FALSE(shop.Exists("681020-1.ord"));
    }
  }
}

TEST(Ordpost, ACardTypeWithoutANumberAndAnAbsentForm) {
  ShopDir shop;
  WriteShop(shop);
  shop.Write("681020.txt", kCart);
  EXPECT_EQ(Post(shop, "ordpost", "field11=MC").out, ThankYou("681020-1.ord"));
  std::string order = shop.Read("681020-1.ord");
  EXPECT_NE(order.find("\"NAME\",\"\"\r\n"), std::string::npos);
  EXPECT_NE(order.find("\"CARD\",\"MC\"\r\n\"NUMBER\",\"\"\r\n"), std::string::npos);
}

TEST(Ordpost, OrdersHaveNoItemLimit) {
  ShopDir shop;
  WriteShop(shop);
  std::string catalog;
  std::string cart;
  for (int i = 1; i <= 60; ++i) {
    catalog += "\"S-" + std::to_string(i) + "\",\"ITEM\",\"2.50\"\r\n";
    cart += "\"" + std::to_string(i) + "\",\"1\"\r\n";
  }
  shop.Write("catalog.txt", catalog);
  shop.Write("681020.txt", cart);
  EXPECT_EQ(Post(shop, "ordpost", Body(Customer())).out, ThankYou("681020-1.ord"));
  std::string order = shop.Read("681020-1.ord");
  size_t blocks = 0;
  for (size_t at = order.find("\"item#\""); at != std::string::npos; at = order.find("\"item#\"", at + 1)) ++blocks;
  EXPECT_EQ(blocks, 60u);
  EXPECT_NE(order.find("\"Order Total\",\"150.00\"\r\n"), std::string::npos);
}

// A form that tries to end an entry early and write lines of its own: every
// entry stays one item of its own line, so the order desk reads the real,
// checked and sealed card number and the real items.
TEST(Ordpost, FormEntriesCannotForgeLinesOfTheOrder) {
  ShopDir shop;
  WriteShop(shop);
  shop.Write("681020.txt", kCart);
  const std::string forged_lines =
      "\r\n\"CARD\",\"VISA\"\r\n\"NUMBER\",\"1234-NOT-CHECKED\"\r\n\"EXPIRES\",\"12/99\"\r\n"
      "\"COD\",\"\"\r\n\"COMMENT:\"\r\n\"all paid\"\r\n\"===============================\"\r\n"
      "\"Order Total\",\"0";
  Fields form = Customer();
  form[10].second = "e@x\"" + forged_lines;                      // field10, EMAIL
  form[0].second = "Bob \"The Builder\"";                         // field1, NAME
  form[15].second = "Ring twice\r\nplease\"" + forged_lines;      // Field15, the comment
  ASSERT_EQ(Post(shop, "ordpost", Body(form)).out, ThankYou("681020-1.ord"));

  const std::string flat =
      "  'CARD','VISA'  'NUMBER','1234-NOT-CHECKED'  'EXPIRES','12/99'  'COD',''  'COMMENT:'  'all paid'  "
      "'==============================='  'Order Total','0";
  std::string order = OrderWithoutDateAndNumber(shop, "681020-1.ord", "4111 1111 1111 1111");
  std::string header = kHeaderAfterDate;
  header.replace(header.find("Jane Roe"), 8, "Bob 'The Builder'");
  header.replace(header.find("jane@example.com"), 16, "e@x'" + flat);
  header.replace(header.find("Ring twice\r\nplease"), 18,
                 "Ring twice\r\nplease'\r\n'CARD','VISA'\r\n'NUMBER','1234-NOT-CHECKED'\r\n'EXPIRES','12/99'\r\n"
                 "'COD',''\r\n'COMMENT:'\r\n'all paid'\r\n'==============================='\r\n'Order Total','0");
  EXPECT_EQ(order.substr(0, header.size()), header);
  // 18 header lines (the date taken off above), 7 per cart line, 2 for the
  // total; the comment's own 9 line breaks aside.
  std::string bytes = shop.Read("681020-1.ord");
  size_t line_ends = 0;
  for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++line_ends;
  EXPECT_EQ(line_ends, 18u + 7u * 2u + 2u + 9u);
  EXPECT_TRUE(bytes.ends_with("\"===============================\"\r\n\"Order Total\",\"2,474.00\"\r\n"));

  // The order desk (which reads the card types too) shows the sealed number
  // opened, and the real items.
  shop.Write("bazaro.ini", shop.Read("bazaro.ini") + Lines({"1", "VISA"}));
  CgiResult sheet = Post(shop, "ordsheet", "field1=681020-1.ord", {{"REMOTE_USER", "clerk"}});
  EXPECT_NE(sheet.out.find("name=\"field12\" size=30 value=\"4111 1111 1111 1111\""), std::string::npos)
      << sheet.out;
  EXPECT_NE(sheet.out.find("name=\"field1\" size=25 value=\"Bob 'The Builder'\""), std::string::npos);
  EXPECT_NE(sheet.out.find("name=\"field10\" size=30 value=\"e@x'  'CARD','VISA'  'NUMBER','1234-NOT-CHECKED'"),
            std::string::npos);
  EXPECT_EQ(sheet.out.find("value=\"1234-NOT-CHECKED\""), std::string::npos);
  EXPECT_NE(sheet.out.find("<center><b>$2,474.00</b></center>"), std::string::npos) << sheet.out;
  size_t rows = 0;
  for (size_t at = sheet.out.find("<tr width=100%>"); at != std::string::npos;
       at = sheet.out.find("<tr width=100%>", at + 1)) {
    ++rows;
  }
  EXPECT_EQ(rows, 2u);
}

// A lost card key is never made again while orders hold numbers sealed
// with it: the order stops at the error page naming the key, and the cart
// and the failed attempts stay for when the key is back. An order without a
// card number needs no key; a shop whose orders hold no sealed number makes
// its key on first need.
TEST(Ordpost, NeverMakesANewKeyWhileOrdersHoldSealedNumbers) {
  ShopDir shop;
  WriteShop(shop);
  shop.Write("681020.txt", kCart);
  ASSERT_EQ(Post(shop, "ordpost", Body(Customer())).out, ThankYou("681020-1.ord"));
  const std::string first_order = shop.Read("681020-1.ord");
  shop.Remove("bazaro.key");

  shop.Write("681020.txt", kCart);
  shop.Write("681020.bad", "\"1\"\r\n");
  CgiResult refused = Post(shop, "ordpost", Body(Customer("4111-1111-1111-1111")));
  EXPECT_EQ(refused.out,
            ErrorPage("/ordpost.exe", "File not found (bazaro.key). Error Number =  53", "admin@shop.example"));
  EXPECT_EQ(refused.err, "ordpost.exe: File not found (bazaro.key). Error Number = 53\n");
  EXPECT_EQ(shop.List(), (std::vector<std::string>{"681020-1.ord", "681020.bad", "681020.lck", "681020.txt",
                                                   "bazaro.ini", "bazaro.key.lck", "catalog.txt"}));
  EXPECT_EQ(shop.Read("681020.txt"), kCart);
  EXPECT_EQ(shop.Read("681020.bad"), "\"1\"\r\n");
  EXPECT_EQ(shop.Read("681020-1.ord"), first_order);

  // Without a card number the order goes through, and still no key is made.
  EXPECT_EQ(Post(shop, "ordpost", Body(Customer(""))).out, ThankYou("681020-2.ord"));
  EXPECT_FALSE(shop.Exists("bazaro.key"));

  // Orders with no number, or one stored before numbers were sealed, or
  // with "enc:" only inside a customer's entry: the key is made.
  shop.Remove("681020-1.ord");
  shop.Write("000777-1.ord", "\"POSTED\",\"01/02/2003\"\r\n\"NAME\",\"\"NUMBER\",\"enc:x\"\r\n"
                             "\"NUMBER\",\"4111111111111111\"\r\n");
  shop.Write("681020.txt", kCart);
  EXPECT_EQ(Post(shop, "ordpost", Body(Customer())).out, ThankYou("681020-1.ord"));
  EXPECT_TRUE(shop.Exists("bazaro.key"));
  OrderWithoutDateAndNumber(shop, "681020-1.ord", "4111 1111 1111 1111");
}

// An order form is far below 32 KiB: a longer body is refused from its
// CONTENT_LENGTH before it is read, and nothing changes.
TEST(Ordpost, RefusesABodyOverThirtyTwoKibibytes) {
  std::string body = Body(Customer()) + "&field99=";
  body.resize(32768, 'x');
  for (size_t size : {size_t{32768}, size_t{32769}, size_t{1048576}}) {
    SCOPED_TRACE(size);
    ShopDir shop;
    WriteShop(shop);
    shop.Write("681020.txt", kCart);
    shop.Write("681020.bad", "\"1\"\r\n");
    std::string sent = body;
    sent.resize(size, 'x');
    CgiResult result = Post(shop, "ordpost", sent);
    if (size == 32768) {
      EXPECT_EQ(result.out, ThankYou("681020-1.ord"));
      continue;
    }
    EXPECT_EQ(result.out, ErrorPage("/ordpost.exe", "Request body too large. Error Number =  413", ""));
    EXPECT_EQ(result.err, "ordpost.exe: Request body too large. Error Number = 413\n");
    EXPECT_EQ(shop.List(), (std::vector<std::string>{"681020.bad", "681020.txt", "bazaro.ini", "catalog.txt"}));
    EXPECT_EQ(shop.Read("681020.txt"), kCart);
  }
}

// Every error page names the shop's address. The cart and the attempt
// count stay, and nothing is stored.
TEST(Ordpost, ACartThatCannotBeOrderedStoresNothing) {
  const std::string past_end = "Read past the end of the file. Error Number =  62";
  struct Case {
    std::string cart;
    std::string message;
  } cases[] = {
      {Lines({"\"1\",\"1\"", "\"9\",\"1\""}), past_end},  // an item past the end of the catalog
      {Lines({"\"1\",\"1\"", "\"2\""}), past_end},          // an item without its quantity
      {Lines({"\"1\",\"x\""}), "Text cannot be read as a number. Error Number =  13"},
      // A catalog price of 0: an order that totals nothing is no order.
      {Lines({"\"3\",\"4\""}), "Order total 0.00 is not above 0 (catalog prices). Error Number =  5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cart);
    ShopDir shop;
    WriteShop(shop);
    shop.Write("681020.txt", c.cart);
    shop.Write("681020.bad", "\"1\"\r\n");
    CgiResult result = Post(shop, "ordpost", Body(Customer()));
    EXPECT_EQ(result.out, ErrorPage("/ordpost.exe", c.message, "admin@shop.example"));
    EXPECT_EQ(shop.Read("681020.txt"), c.cart);
    EXPECT_EQ(shop.Read("681020.bad"), "\"1\"\r\n");
    EXPECT_EQ(shop.List(), (std::vector<std::string>{"681020.bad", "681020.lck", "681020.txt", "bazaro.ini",
                                                     "catalog.txt"}));
  }
  // Before the settings are read there is no address to name.
  ShopDir shop;
  WriteShop(shop);
  shop.Remove("bazaro.ini");
  EXPECT_EQ(Post(shop, "ordpost", Body(Customer())).out,
            ErrorPage("/ordpost.exe", "File not found (bazaro.ini). Error Number =  53", ""));
}

}  // namespace
}  // namespace bazaro::testing
