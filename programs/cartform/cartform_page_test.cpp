/*
 * Runs cartform against a test shop directory and compares the whole page with one built from the
 * helpers below: header, final cart table, notes, order form and page end. Each case writes the
 * shop's settings, a cart file and sometimes a failure file, runs the program, then checks both
 * the page and what became of those files. The notes' fax line and the form's card section are
 * optional, so Notes and Form take flags that each case sets to match its shop. The cases cover
 * consolidation, a cart netted to nothing, a missing cart, the failure limit and an item beyond
 * the catalog.
 */
#include <gtest/gtest.h>

#include "testing/cart_page_expect.h"
#include "testing/cgi_run.h"
#include "testing/test_shop.h"

namespace bazaro::testing {
namespace {

// The order form's shop: its fax number stands quoted, as the form's notes
// show it.
TestShop FormShop(const std::string& fax = "1-800-555-0199") {
  // The quotes become part of the stored fax text itself; Notes expects them printed around the
  // number.
  return TestShop().Home("http://shop.example/").Fax("\"" + fax + "\"");
}

// The order form shows the cart under its own heading.
std::string FinalCartHead() { return Lines({"<center><h3>Final Shopping Cart Contents</h3></center>"}) + HeadBase(); }

// The fax argument must match the one given to FormShop, because the fax line embeds it between
// quotes.
std::string Notes(bool fax_line, const std::string& fax = "1-800-555-0199") {
  std::string notes = Lines({
      "<hr width=75%>",
      "<center><b>Please fill in the following short form.</b></center>",
      "<center><b>You MUST include either a phone number or email address</b></center>",
      "<center><b>so a representative may contact you to confirm your order</b></center>",
      "<center><b>and advise what (if any) tax and shipping charges are applicable.</b></center>",
      "<center><b>If you include an email address you'll be able to check the status of your order.</b></center>",
      "<center><b>--------------------</b></center>",
  });
  // Whether the fax line appears depends on the shop's fax text, which the cases below set one by
  // one.
  if (fax_line) {
    notes += Lines({"<center><b>If you prefer - just PRINT this form and fax it to us at \"" + fax +
                    "\"</b></center>"});
  }
  return notes;
}

// The card section sits between the email row and the special instructions, and its VISA and MC
// options are what the shop set up by FormShop offers.
std::string Form(bool card_section) {
  std::string form = Lines({
      "<form action=\"ordpost.exe\" method=\"post\">",
      "<table width=100%><tr><td>",
      "<b>Name: <input type=\"text\" name=\"field1\" size=25> Company: <input type=\"text\" name=\"field2\" "
      "size=25></b>",
      "</td></tr>",
      "<tr><td>",
      "<b>Billing Address 1: <input type=\"text\" name=\"field3\" size=40></b></td>",
      "</tr><tr><td>",
      "<b>Billing Address 2: <input type=\"text\" name=\"field4\" size=40></b>",
      "</td></tr><tr><td>",
      "<b>City: <input type=\"text\" name=\"field5\" size=40> ST: <input type=\"text\" name=\"field6\" size=2> "
      "Zip: <input type=\"text\" name=\"field7\" size=12></b>",
      "</td></tr>",
      "<tr><td>",
      "<b>Country <font size=\"-1\">(leave blank for USA) </font><input type=\"text\" name=\"field16\" "
      "size=\"40\"></b>",
      "</td></tr>",
      "<tr><td>",
      "<b>Voice Phone: <input type=\"text\" name=\"field8\" size=25> Fax: <input type=\"text\" name=\"field9\" "
      "size=25></b>",
      "</td></tr><tr><td>",
      "<b>Email address: <input type=\"text\" name=\"field10\" size=30></b>",
      "</td></tr><tr><td>",
  });
  // Left out when the shop lists no card types, as with CardTypes({}) below.
  if (card_section) {
    form += Lines({
        "<b>If this is a credit card order enter your card type:",
        "<SELECT NAME=\"field11\" >",
        "<option>VISA",
        "<option>MC",
        "</SELECT>",
        "<br>Card #: <input type=\"text\" name=\"field12\" size=30> Expiration Date: <input type=\"text\" "
        "name=\"field13\" size=5>",
    });
  }
  // The blank first option of the instructions list is padded with spaces and is compared byte for
  // byte like every other line.
  form += Lines({
      "<p><b>Special Instructions: </b>",
      "<SELECT NAME=\"field14\" >",
      "<option>                           ",
      "<option> Contact me before shipping",
      "<option> Please ship C.O.D. via UPS",
      "<option> Local ... Prepare for Pickup",
      "</SELECT>",
      "</td></tr>",
      "<tr><td>",
      "<b>Enter comments or Shipping Address here.</b><br>",
      "<TEXTAREA NAME=\"Field15\" COLS=\"63\" ROWS=\"8\" WRAP=VIRTUAL></TEXTAREA><br>",
      "</td></tr>",
      "<tr><td>",
      "<input type=\"submit\" value=\"Send Order\"><input type=\"reset\" value=\"Cancel this NOW!\">",
      "</td></tr></table>",
      "</form>",
  });
  return form;
}

// Every cartform page, with a cart or without, ends with the back hint and the shared footer.
const std::string kPageEnd = Lines({"<center><b>Press BACK key to return to previous page</b></center>"}) + Footer();
// The page for a missing or forfeited cart: the header, one line and the end, with no table, notes
// or form.
const std::string kNoCart =
    Header("CARTFORM") + Lines({"<center><b>Cart File not found</b></center>"}) + kPageEnd;

// Four lines for three items: item 2's quantities 1 and 2 merge into 3 at its first position, so
// the rows run 2, 1, 3. The nets are 3 x $1,234.50 = $3,703.50, 3 x $2.50 = $7.50 and $0.50, for a
// total of $3,711.50.
TEST(Cartform, ConsolidatesTheCartAndShowsItWithTheOrderForm) {
  ShopDir shop;
  FormShop().WriteTo(shop);
  shop.Write("681020.txt", Lines({"\"2\",\"1\"", "\"1\",\"3\"", "\"2\",\"2\"", "\"3\",\"1\""}));
  // Each failure line is five bytes (quote, digit, quote, CR, LF), so two of them make the 10
  // bytes checked below.
  shop.Write("681020.bad", "\"1\"\r\n\"1\"\r\n");  // two failures: below the limit
  EXPECT_EQ(Get(shop, "cartform").out,
            Header("CARTFORM") + FinalCartHead() + Row("2", "CD-200", "GADGET, LARGE", "3", "$1,234.50", "$3,703.50") +
                Row("1", "AB-100", "WIDGET", "3", "$2.50", "$7.50") +
                Row("3", "EF-300", "GIZMO", "1", "$0.50", "$0.50") +
                TotalRows("$3,711.50") + Notes(true) + Form(true) + kPageEnd);
  // The cart is rewritten consolidated, with its quantities now unquoted.
  EXPECT_EQ(shop.Read("681020.txt"), Lines({"\"2\",3", "\"1\",3", "\"3\",1"}));
  // Below the limit the failure file is left exactly as it was.
  EXPECT_EQ(shop.Read("681020.bad").size(), 10u);
}

TEST(Cartform, AnEmptyCartStillGetsTheForm) {
  ShopDir shop;
  FormShop().WriteTo(shop);
  // The 2 and -2 of item 1 net to nothing: no rows and a $0.00 total, yet the notes and form are
  // still offered.
  shop.Write("681020.txt", Lines({"\"1\",\"2\"", "\"1\",-2"}));
  EXPECT_EQ(Get(shop, "cartform").out,
            Header("CARTFORM") + FinalCartHead() + TotalRows("$0.00") + Notes(true) + Form(true) + kPageEnd);
  // The netted cart stays as an empty file rather than being removed.
  EXPECT_EQ(shop.Read("681020.txt"), "");
}

TEST(Cartform, NoCardSectionAndNoFaxLineWhenTheShopHasNeither) {
  ShopDir shop;
  // This fax text together with an empty card-type list drops both optional parts at once.
  FormShop("0-000-000-0000").CardTypes({}).WriteTo(shop);
  shop.Write("681020.txt", Lines({"\"1\",\"1\""}));
  EXPECT_EQ(Get(shop, "cartform").out, Header("CARTFORM") + FinalCartHead() +
                                           Row("1", "AB-100", "WIDGET", "1", "$2.50", "$2.50") + TotalRows("$2.50") +
                                           Notes(false) + Form(false) + kPageEnd);
}

TEST(Cartform, AnyOtherFaxTextIsPrinted) {
  // Fax texts close to the one that hides the line, such as one with a trailing blank, still print
  // it; only the notes block is searched for.
  for (std::string fax : {"0-000-000-0000 ", ""}) {
    ShopDir shop;
    FormShop(fax).WriteTo(shop);
    shop.Write("681020.txt", Lines({"\"1\",\"1\""}));
    std::string page = Get(shop, "cartform").out;
    // The fax is streamed between quotes so that blanks in it stay visible in a failure message.
    EXPECT_NE(page.find(Notes(true, fax)), std::string::npos) << '"' << fax << '"';
  }
}

// With no cart file the page says so; a failure file below the limit stays, and no cart is
// created.
TEST(Cartform, NoCart) {
  ShopDir shop;
  FormShop().WriteTo(shop);
  shop.Write("681020.bad", "\"1\"\r\n\"1\"\r\n");
  EXPECT_EQ(Get(shop, "cartform").out, kNoCart);
  EXPECT_EQ(shop.Read("681020.bad").size(), 10u);  // below the limit it stays
  EXPECT_FALSE(shop.Exists("681020.txt"));
}

// Three failure lines reach the limit: the cart and the failure file are both deleted, and the
// page reads as if there had been no cart.
TEST(Cartform, ThreeFailuresCostTheCart) {
  ShopDir shop;
  FormShop().WriteTo(shop);
  shop.Write("681020.txt", Lines({"\"1\",\"1\""}));
  shop.Write("681020.bad", "\"1\"\r\n\"1\"\r\n\"1\"\r\n");
  EXPECT_EQ(Get(shop, "cartform").out, kNoCart);
  EXPECT_FALSE(shop.Exists("681020.txt"));
  EXPECT_FALSE(shop.Exists("681020.bad"));
}

TEST(Cartform, AnItemPastTheCatalogFailsInTheTable) {
  ShopDir shop;
  FormShop().WriteTo(shop);
  shop.Write("681020.txt", Lines({"\"1\",\"1\"", "\"4\",\"1\""}));
  // The catalog has three items, so item 4 fails while rows are being sent; with output on a pipe,
  // the error page still replaces what had been sent.
  CgiRequest request{"cartform", {}, "", {}, /*stdout_is_pipe=*/true};
  EXPECT_EQ(RunCgi(shop, request).out,
            ErrorPage("/cartform.exe", "Read past the end of the file. Error Number =  62", "admin@shop.example"));
}

}  // namespace
}  // namespace bazaro::testing
