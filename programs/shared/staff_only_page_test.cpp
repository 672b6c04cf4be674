// What the staff-only programs (the order desk: ordpick lists the orders,
// ordsheet shows one) share: a caller the web server has not signed in (no
// REMOTE_USER, or an empty one) gets the sign-in page with status 403 and
// nothing of the shop's orders, and the shop's files stay as they were.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "testing/cgi_run.h"
#include "testing/test_shop.h"

namespace bazaro::testing {
namespace {

struct StaffProgram {
  std::string name;
  std::string title;
  std::string body;  // a POST body; a GET when empty
};

TEST(StaffOnlyPrograms, RefuseACallerWhoHasNotSignedIn) {
  const StaffProgram programs[] = {
      {"ordpick", "ORDPICK", ""},
      {"ordsheet", "ORDSHEET", "field1=681020-1.ord"},
  };
  const std::map<std::string, std::string> unsigned_callers[] = {{}, {{"REMOTE_USER", ""}}};
  for (const StaffProgram& program : programs) {
    for (const auto& env : unsigned_callers) {
      SCOPED_TRACE(program.name + (env.empty() ? " without REMOTE_USER" : " with an empty REMOTE_USER"));
      ShopDir shop;
      TestShop().WriteTo(shop);
      shop.Write("681020-1.ord", "\"POSTED\",\"01/02/2025\"\r\n\"NAME\",\"Jane Roe\"\r\n");
      const auto files_before = shop.List();
      CgiResult page = program.body.empty() ? Get(shop, program.name, "", env)
                                            : Post(shop, program.name, program.body, env);
      EXPECT_EQ(page.out, "Status: 403 Forbidden\r\nContent-type: text/html\r\n\r\n<HTML><HEAD><TITLE>" +
                              program.title + "</TITLE></HEAD>\r\n<BODY bgcolor=\"#C0FFC0\">\r\n" +
                              "<center><b>Staff sign-in required</b></center>\r\n" + Footer());
      EXPECT_EQ(shop.List(), files_before);
      EXPECT_EQ(shop.Read("681020-1.ord"), "\"POSTED\",\"01/02/2025\"\r\n\"NAME\",\"Jane Roe\"\r\n");
    }
  }
}

}  // namespace
}  // namespace bazaro::testing
