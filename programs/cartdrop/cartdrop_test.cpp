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

TEST_F(CartDrop, NoCartIsAnError) {
  EXPECT_EQ(Get(shop_, "cartdrop").out,
            ErrorPage("/cartdrop.exe", ErrorMessage("File not found (681020.txt).", 53), "admin@shop.test"));
}

TEST_F(CartDrop, AMissingConfigurationDeletesNothing) {
  shop_.Write(kCart, "\"7\",\"2\"\r\n");
  shop_.Remove("bazaro.ini");
  EXPECT_EQ(Get(shop_, "cartdrop").out,
            ErrorPage("/cartdrop.exe", ErrorMessage("File not found (bazaro.ini).", 53), ""));
  EXPECT_TRUE(shop_.Exists(kCart));
}

}  // namespace
}  // namespace bazaro::testing
