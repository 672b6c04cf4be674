/*
 * Runs cartdrop through a GET against a shop directory written by WriteShop and checks both the
 * exact page and which files remain afterwards. One test shows that only the caller's cart file is
 * deleted. Another shows that a missing cart gives the same page as a real drop. The last shows
 * that a missing bazaro.ini stops the run before the cart is touched.
 */
#include <gtest/gtest.h>

#include "testing/cart_test_shop.h"

namespace bazaro::testing {
namespace {

class CartDrop : public ::testing::Test {
 protected:
  CartDrop() { WriteShop(shop_); }
  ShopDir shop_;
};

TEST_F(CartDrop, DeletesTheCartOnly) {
  shop_.Write(kCart, "\"7\",\"2\"\r\n");
  // Two files that must survive: one with a different extension, and another caller's cart.
  shop_.Write("681020.bad", "1234\r\n");
  shop_.Write("0001.txt", "\"7\",\"2\"\r\n");  // the cart of 10.0.0.1
  EXPECT_EQ(Get(shop_, "cartdrop").out,
            Header("CARTDROP") +
                Lines({
                    "<h2><center>",
                    "Your Shopping Cart is now Empty",
                    "</center></h2>",
                    "<center><b>Click here for <a href=\"http://shop.test/home.htm?a=1,b=2\">Home Page</a></b></center>",
                }) +
                Footer());
  EXPECT_FALSE(shop_.Exists(kCart));
  EXPECT_TRUE(shop_.Exists("681020.bad"));
  EXPECT_TRUE(shop_.Exists("0001.txt"));
}

// KILL pressed twice, or on a cart never filled: the cart is as empty as a
// dropped one, and the page says so.
TEST_F(CartDrop, NoCartAnswersLikeADroppedCart) {
  // The first drop finds no cart at all, so its page is the model for every later one.
  std::string dropped = Get(shop_, "cartdrop").out;
  EXPECT_EQ(dropped.substr(0, 16), "Status: 200 OK\r\n");
  EXPECT_NE(dropped.find("Your Shopping Cart is now Empty"), std::string::npos);
  shop_.Write(kCart, "\"7\",\"2\"\r\n");
  EXPECT_EQ(Get(shop_, "cartdrop").out, dropped);
  EXPECT_EQ(Get(shop_, "cartdrop").out, dropped);
  EXPECT_FALSE(shop_.Exists(kCart));
}

TEST_F(CartDrop, AMissingConfigurationDeletesNothing) {
  shop_.Write(kCart, "\"7\",\"2\"\r\n");
  shop_.Remove("bazaro.ini");
  // The error page names no contact: the program sets none, and the address that bazaro.ini would
  // give is never read.
  EXPECT_EQ(Get(shop_, "cartdrop").out,
            ErrorPage("/cartdrop.exe", ErrorMessage("File not found (bazaro.ini).", 53), ""));
  EXPECT_TRUE(shop_.Exists(kCart));
}

}  // namespace
}  // namespace bazaro::testing
