// The FastCGI responder as a web server meets it: one worker serving
// different callers one after the other answers each exactly as the CGI
// program would; a worker killed in the middle of a request is replaced and
// harms no file; workers are renewed after --max-requests; SIGTERM stops
// the pool.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "hardening/shop_fixture.h"
#include "shopdata/caller.h"
#include "testing/cart_test_shop.h"
#include "testing/cgi_run.h"
#include "testing/command_run.h"

namespace bazaro::testing {
namespace {

// Open descriptors of a process.
size_t OpenDescriptors(pid_t pid) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    ++count;
  }
  return count;
}

// The one worker of the responder, once there is one that is not `former`.
pid_t TheWorker(const FastCgiResponder& responder, pid_t former = 0) {
  for (int i = 0; i < 300; ++i) {
    std::vector<pid_t> workers = responder.Workers();
    if (workers.size() == 1 && workers[0] != former) return workers[0];
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << "no worker";
  return 0;
}

CgiRequest Request(const std::string& program, const std::string& address, const std::string& query,
                   const std::string& body = "") {
  CgiRequest request{program, {{"REMOTE_ADDR", address}, {"QUERY_STRING", query}}, body, {}, false};
  request.env["REQUEST_METHOD"] = body.empty() ? "GET" : "POST";
  return request;
}

// Two shops alike: one served by the responder, its twin by the CGI
// programs. Every request goes to both; pages, log lines, statuses and
// files must come out the same.
class Twins : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& bytes) {
    fastcgi_shop_.Write(name, bytes);
    cgi_shop_.Write(name, bytes);
  }
  void Remove(const std::string& name) {
    fastcgi_shop_.Remove(name);
    cgi_shop_.Remove(name);
  }
  void Shop() {
    WriteShop(fastcgi_shop_);
    WriteShop(cgi_shop_);
  }

  // The page, as both gave it.
  std::string Both(FastCgiResponder& responder, const CgiRequest& request) {
    CgiResult fastcgi = RunFastCgi(responder, fastcgi_shop_, request);
    CgiResult cgi = RunCgi(cgi_shop_, request);
    EXPECT_EQ(fastcgi.out, cgi.out);
    EXPECT_EQ(fastcgi.err, cgi.err);
    EXPECT_EQ(fastcgi.exit_code, cgi.exit_code);
    EXPECT_EQ(Differences(TakeSnapshot(cgi_shop_), TakeSnapshot(fastcgi_shop_)), "");
    return fastcgi.out;
  }

  ShopDir fastcgi_shop_;
  ShopDir cgi_shop_;
};

TEST_F(Twins, OneWorkerServesTwoCallersEachAsTheCgiProgramWould) {
  Shop();
  Write("page-head.htm", "<link rel=\"stylesheet\" href=\"/shop.css\">");
  Write("bazaro.conf", "charset = utf-8\n");
  FastCgiResponder responder(fastcgi_shop_, {"--workers", "1"});
  pid_t worker = TheWorker(responder);

  // Caller A fills a cart, on the owner's dressed pages.
  std::string a_page = Both(responder, Request("cartplus", "10.1.1.1", "", "field1=7&field2=2"));
  EXPECT_NE(a_page.find("charset=utf-8"), std::string::npos);
  Both(responder, Request("cartshow", "10.1.1.1", ""));
  size_t descriptors = OpenDescriptors(worker);

  // The owner takes the page settings and the configuration away: caller B
  // gets the plain error page with no contact address, not A's.
  Remove("page-head.htm");
  Remove("bazaro.conf");
  Remove("bazaro.ini");
  std::string b_error = Both(responder, Request("cartshow", "10.2.2.2", ""));
  EXPECT_NE(b_error.find("<A HREF=\"mailto:\">"), std::string::npos) << b_error;
  // A built-in address for one program, none for the next.
  Both(responder, Request("bazaro", "10.2.2.2", "field1=%zz"));
  Both(responder, Request("cartform", "10.2.2.2", "field1=%zz"));

  // B's cart is B's own: empty, nothing of A's form or cart.
  Shop();
  std::string b_page = Both(responder, Request("cartshow", "10.2.2.2", ""));
  EXPECT_EQ(b_page.find("ITEM 7"), std::string::npos);
  Both(responder, Request("cartplus", "10.2.2.2", "field1=9"));  // no quantity: refused
  Both(responder, Request("ordpick", "10.2.2.2", "", ""));      // not signed in

  // A request that fails while it holds A's lock and the cart open lets
  // go of both: the lock is free for any other process at once.
  Remove("catalog.txt");
  Both(responder, Request("cartplus", "10.1.1.1", "", "field1=7&field2=1"));
  Shop();
  int lock_fd = open(fastcgi_shop_.PathOf(LockFileName(CallerStem("10.1.1.1"))).c_str(), O_RDWR);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  EXPECT_EQ(fcntl(lock_fd, F_SETLK, &lock), 0) << "the worker still holds the caller's lock";
  close(lock_fd);

  EXPECT_EQ(responder.Workers(), std::vector<pid_t>{worker});
  EXPECT_EQ(OpenDescriptors(worker), descriptors) << "a file or lock stayed open";
}

TEST(Responder, AnswersOnlyTheShopsScriptNames) {
  ShopDir shop;
  WriteShop(shop);
  FastCgiResponder responder(shop);
  auto named = [](const std::string& script) {
    CgiRequest request = Request("cartshow", kCallerAddr, "");
    request.env["SCRIPT_NAME"] = script;
    return request;
  };
  for (const char* script : {"/cgi-bin/cartshow.exe", "cartshow.exe"}) {
    EXPECT_EQ(RunFastCgi(responder, shop, named(script)).out, RunCgi(shop, named(script)).out);
  }
  const std::string not_found = Header("Not Found", "#FFFFFF", "404 Not Found") +
                                Lines({"<H1>Not Found</H1>", "This address names no program of the shop."}) +
                                Footer();
  for (const char* script : {"/cartshow.exe/x", "/CARTSHOW.EXE", "/cartshow", "/bazaro-admin.exe", "/", ""}) {
    SCOPED_TRACE(script);
    CgiResult result = RunFastCgi(responder, shop, named(script));
    EXPECT_EQ(result.out, not_found);
    EXPECT_EQ(result.exit_code, 1);
  }
  EXPECT_EQ(RunFastCgi(responder, shop, named(kUnset)).out, not_found);
}

TEST(Responder, AWorkerKilledWhileItWaitsForALockHarmsNoFile) {
  ShopDir shop;
  WriteFixtureShop(shop, 200);
  FastCgiResponder responder(shop, {"--workers", "1"});
  const std::string env_addr = kCallerAddr;
  auto add = [&](const std::string& item) {
    return RunFastCgi(responder, shop, Request("cartplus", env_addr, "", "field1=" + item + "&field2=2"));
  };
  ASSERT_NE(add("5").out.find("VIEW CART"), std::string::npos);
  pid_t first = TheWorker(responder);

  // The test holds the caller's lock: the worker waits for it, and dies.
  int lock_fd = open(shop.PathOf(std::string(kCallerStem) + ".lck").c_str(), O_RDWR | O_CREAT, 0660);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(lock_fd, F_SETLK, &lock), 0);
  auto waiting = std::async(std::launch::async, [&] { return add("7"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the worker did not wait";
  responder.KillWorkers();
  CgiResult killed = waiting.get();
  EXPECT_EQ(killed.signal, 0);  // the client saw the connection end
  EXPECT_EQ(killed.out.find("VIEW CART"), std::string::npos);
  close(lock_fd);

  // A new worker answers the next requests; the cart holds whole lines only.
  pid_t second = TheWorker(responder, first);
  EXPECT_NE(second, first);
  ASSERT_NE(add("9").out.find("VIEW CART"), std::string::npos);
  EXPECT_EQ(shop.Read(std::string(kCallerStem) + ".txt"), Lines({"\"5\",\"2\"", "\"9\",\"2\""}));
  CgiResult order = RunFastCgi(responder, shop, Request("ordpost", env_addr, "", EncodeForm(OrderForm())));
  EXPECT_NE(order.out.find("Your order number is: 681020-1.ord"), std::string::npos) << order.out;
  std::vector<std::string> orders;
  for (const auto& name : shop.List()) {
    if (name.ends_with(".ord")) orders.push_back(name);
  }
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_NE(shop.Read(orders[0]).find("\"Order Total\""), std::string::npos);
  EXPECT_FALSE(shop.Exists(std::string(kCallerStem) + ".txt"));  // the cart went with the order
  EXPECT_NE(responder.Log().find("ended by signal 9"), std::string::npos);
}

TEST(Responder, AWorkerIsRenewedAfterItsMaximumOfRequests) {
  ShopDir shop;
  WriteShop(shop);
  FastCgiResponder responder(shop, {"--workers", "1", "--max-requests", "3"});
  std::vector<pid_t> served_by;
  pid_t worker = TheWorker(responder);
  for (int i = 0; i < 7; ++i) {
    if (i % 3 == 0 && i > 0) worker = TheWorker(responder, worker);
    served_by.push_back(worker);
    EXPECT_EQ(RunFastCgi(responder, shop, Request("cartshow", kCallerAddr, "")).exit_code, 0);
  }
  EXPECT_EQ(served_by[0], served_by[2]);
  EXPECT_NE(served_by[2], served_by[3]);
  EXPECT_EQ(served_by[3], served_by[5]);
  EXPECT_NE(served_by[5], served_by[6]);
  EXPECT_EQ(responder.Log(), "");  // a renewal is no failure
}

TEST(Responder, SigtermStopsThePoolAndRemovesTheSocket) {
  ShopDir shop;
  WriteShop(shop);
  FastCgiResponder responder(shop, {"--workers", "3"});
  for (int i = 0; i < 100 && responder.Workers().size() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::vector<pid_t> workers = responder.Workers();
  EXPECT_EQ(workers.size(), 3u);
  int status = responder.Stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (pid_t worker : workers) EXPECT_NE(kill(worker, 0), 0) << "worker " << worker << " still runs";
  EXPECT_FALSE(std::filesystem::exists(responder.socket()));
}

TEST(Responder, TakesASocketPathOnlyFromAResponderGone) {
  ShopDir shop;
  WriteShop(shop);
  // A shop file at the path stays, and nothing is served.
  CommandResult on_file = RunCommand(shop.path(), "bazaro-fcgi", {"--socket", shop.PathOf("bazaro.ini")});
  EXPECT_EQ(on_file.exit_code, 1);
  EXPECT_NE(on_file.err.find("something other than a socket"), std::string::npos) << on_file.err;
  EXPECT_TRUE(shop.Exists("bazaro.ini"));
  // A running responder keeps its socket.
  FastCgiResponder running(shop);
  CommandResult taken = RunCommand(shop.path(), "bazaro-fcgi", {"--socket", running.socket()});
  EXPECT_EQ(taken.exit_code, 1);
  EXPECT_NE(taken.err.find("serves the socket already"), std::string::npos) << taken.err;
  EXPECT_EQ(RunFastCgi(running, shop, Request("cartshow", kCallerAddr, "")).exit_code, 0);
  // The socket of one that was killed is taken over.
  kill(running.pid(), SIGSTOP);  // no worker is replaced meanwhile
  running.KillWorkers();
  kill(running.pid(), SIGKILL);
  running.Stop();
  ASSERT_TRUE(std::filesystem::exists(running.socket()));
  pid_t next = fork();
  if (next == 0) {
    if (chdir(shop.path().c_str()) != 0) _exit(126);
    std::string program = ProgramPath("bazaro-fcgi");
    execl(program.c_str(), program.c_str(), "--socket", running.socket().c_str(), "--workers", "1", nullptr);
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(next, SIGTERM);
  int status = 0;
  waitpid(next, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(std::filesystem::exists(running.socket()));  // removed at the end, being its own
}

// As a spawner starts it: the listening socket on descriptor 0, no option.
TEST(Responder, ServesTheSocketItIsHandedOnDescriptorZero) {
  ShopDir shop;
  WriteShop(shop);
  ShopDir sockets;
  const std::string path = sockets.PathOf("spawned.sock");
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  pid_t spawned = fork();
  if (spawned == 0) {
    if (chdir(shop.path().c_str()) != 0) _exit(126);
    dup2(listener, 0);
    close(listener);
    std::string program = ProgramPath("bazaro-fcgi");
    execl(program.c_str(), program.c_str(), "--workers", "2", nullptr);
    _exit(127);
  }
  close(listener);
  CgiRequest request = Request("cartshow", kCallerAddr, "");
  EXPECT_EQ(RunFastCgiAt(path, shop, request).out, RunCgi(shop, request).out);
  kill(spawned, SIGTERM);
  int status = 0;
  waitpid(spawned, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // Without one, it says so rather than start workers that cannot serve.
  CommandResult unhanded = RunCommand(shop.path(), "bazaro-fcgi", {});
  EXPECT_EQ(unhanded.exit_code, 1);
  EXPECT_NE(unhanded.err.find("descriptor 0 is no listening socket"), std::string::npos) << unhanded.err;
}

TEST(Responder, RefusesABadCommandLine) {
  ShopDir shop;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--workers"}, {"--workers", "0"}, {"--workers", "2x"}, {"--max-requests", "-1"},
           {"--socket", ""}, {"--listen", "8080"}, {"--listen", ":8080"}, {"--listen", "127.0.0.1:"}, {"--socket", "a", "--listen", "127.0.0.1:1"}, {"--fork"}}) {
    CommandResult run = RunCommand(shop.path(), "bazaro-fcgi", args);
    EXPECT_EQ(run.exit_code, 2) << args[0];
    EXPECT_NE(run.err.find("usage: bazaro-fcgi"), std::string::npos);
  }
}

}  // namespace
}  // namespace bazaro::testing
