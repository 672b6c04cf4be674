/*
 * Serves FastCGI requests in one worker process. RunWorker accepts one request at a time, maps the
 * last SCRIPT_NAME segment to one of twelve programs through a static table, and hands a
 * FastCgiExchange over the request's streams to ServeRequest, or sends a 404 page. The serving and
 * stop_asked flags, shared with StopWorker in the signal handler, let a stop end the process at
 * once while idle, or only after the current request is finished.
 */
#include "programs/bazaro-fcgi/responder.h"

#include <fcgiapp.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <csignal>
#include <utility>

#include "files/file_system.h"
#include "files/platform.h"
#include "programs/bazaro/bazaro.h"
#include "programs/cartdrop/cartdrop.h"
#include "programs/cartfix/cartfix.h"
#include "programs/cartform/cartform.h"
#include "programs/cartplus/cartplus.h"
#include "programs/cartshow/cartshow.h"
#include "programs/dbpeek/dbpeek.h"
#include "programs/dbscan/dbscan.h"
#include "programs/ordpick/ordpick.h"
#include "programs/ordpost/ordpost.h"
#include "programs/ordsheet/ordsheet.h"
#include "programs/shared/shop_main.h"
#include "programs/zeroitem/zeroitem.h"
#include "runtime/response.h"

namespace bazaro {

namespace {

// One FastCGI request as the frame's exchange: its parameters, its stdin
// stream for the body, its stdout stream for the page and its stderr stream
// for the error-log line.
class FastCgiExchange : public Exchange {
 public:
  explicit FastCgiExchange(FCGX_Request& request) : request_(request) {}

  const char* Variable(const char* name) override { return FCGX_GetParam(name, request_.envp); }

  size_t ReadBody(char* buffer, size_t size) override {
    // FCGX_GetStr takes an int count, so one read is capped at INT_MAX; anything but a positive
    // count is reported as 0 bytes, the end of the body.
    int n = FCGX_GetStr(buffer, static_cast<int>(std::min<size_t>(size, INT_MAX)), request_.in);
    return n > 0 ? static_cast<size_t>(n) : 0;
  }

  void SendOut(std::string_view bytes) override { Put(bytes, request_.out); }
  void SendErrorLog(std::string_view line) override { Put(line, request_.err); }

 private:
  // Writes in chunks of at most INT_MAX bytes; a short write means the stream failed, and the rest
  // is dropped rather than retried.
  static void Put(std::string_view bytes, FCGX_Stream* stream) {
    while (!bytes.empty()) {
      int n = static_cast<int>(std::min<size_t>(bytes.size(), INT_MAX));
      if (FCGX_PutStr(bytes.data(), n, stream) != n) return;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

  FCGX_Request& request_;
};

struct NamedProgram {
  std::string_view script;  // the last segment of SCRIPT_NAME
  ProgramInfo program;
};

// Built once on first use; the names are compared exactly, so "CARTSHOW.EXE" finds no program.
const std::array<NamedProgram, 12>& Programs() {
  static const std::array<NamedProgram, 12> programs = {{
      {"bazaro.exe", ShopProgram(kBazaroProgram)},
      {"cartdrop.exe", ShopProgram(kCartdropProgram)},
      {"cartfix.exe", ShopProgram(kCartfixProgram)},
      {"cartform.exe", ShopProgram(kCartformProgram)},
      {"cartplus.exe", ShopProgram(kCartplusProgram)},
      {"cartshow.exe", ShopProgram(kCartshowProgram)},
      {"dbpeek.exe", ShopProgram(kDbpeekProgram)},
      {"dbscan.exe", ShopProgram(kDbscanProgram)},
      {"ordpick.exe", ShopProgram(kOrdpickProgram)},
      {"ordpost.exe", ShopProgram(kOrdpostProgram)},
      {"ordsheet.exe", ShopProgram(kOrdsheetProgram)},
      {"zeroitem.exe", ShopProgram(kZeroitemProgram)},
  }};
  return programs;
}

// The answer to a script name that is none of the shop's programs.
void SendNotFound(Exchange& exchange) {
  Page page;
  page.SendHeader("Not Found", "404 Not Found");
  page.SendLine("<H1>Not Found</H1>");
  page.SendLine("This address names no program of the shop.");
  page.SendFooter();
  exchange.SendOut(page.bytes());
}

volatile std::sig_atomic_t serving = 0;
volatile std::sig_atomic_t stop_asked = 0;

}  // namespace

const ProgramInfo* ProgramOfScript(std::string_view script_name) {
  size_t slash = script_name.rfind('/');
  // Only the text after the last slash counts: "/shop/cartplus.exe" gives "cartplus.exe", while
  // "/cartplus.exe/x" gives "x" and no program.
  std::string_view last = slash == std::string_view::npos ? script_name : script_name.substr(slash + 1);
  for (const NamedProgram& named : Programs()) {
    if (named.script == last) return &named.program;
  }
  return nullptr;
}

void StopWorker() {
  stop_asked = 1;
  // _exit, not exit, because this runs in a signal handler; while a request is served, the loop
  // sees stop_asked after FCGX_Finish_r and ends.
  if (!serving) _exit(0);
}

int RunWorker(int listen_fd, long max_requests) {
  Programs();  // made before the first request, not inside one
  FCGX_Request request;
  if (FCGX_InitRequest(&request, listen_fd, 0) != 0) return 1;
  int status_of_worker = 0;
  // served counts accepted requests, so with max_requests 3 the worker answers three and returns
  // 0, to be replaced.
  for (long served = 0; served < max_requests && !stop_asked; ++served) {
    if (FCGX_Accept_r(&request) < 0) {
      // The listen socket fails: a worker in its place would fail alike,
      // and the pool waits before it starts one.
      if (!stop_asked) status_of_worker = 1;
      break;
    }
    // Set before any work on the request, so a stop signal from here on waits for the answer
    // instead of exiting mid-request.
    serving = 1;
    FastCgiExchange exchange(request);
    const char* script = FCGX_GetParam("SCRIPT_NAME", request.envp);
    const ProgramInfo* program = ProgramOfScript(script != nullptr ? script : "");
    int status = 1;
    if (program == nullptr) {
      SendNotFound(exchange);
    } else {
      // A fresh FileSystem for each request, destroyed when this branch ends, before the next
      // accept.
      FileSystem files(PosixPlatform());
      status = ServeRequest(*program, exchange, files);
    }
    // The status reaches the web server as the request's exit status before FCGX_Finish_r flushes
    // and closes its streams.
    FCGX_SetExitStatus(status, request.out);
    FCGX_Finish_r(&request);
    serving = 0;
  }
  FCGX_Free(&request, 0);
  return status_of_worker;
}

}  // namespace bazaro
