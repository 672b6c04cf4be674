// The frame every program runs: read the request, write the header, run the
// program's main procedure, send the page, and turn any run-time error into
// the internal-error page (with its HTTP status) in place of the page and
// one line of the web server's error log. A program supplies only what
// ProgramInfo holds; everything of one request lives in its Context, so one
// process may serve any number of requests one after the other.
#ifndef BAZARO_RUNTIME_FRAME_H_
#define BAZARO_RUNTIME_FRAME_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_system.h"
#include "runtime/exchange.h"
#include "runtime/request.h"
#include "runtime/response.h"
#include "runtime/user_text.h"
#include "text/letter_case.h"

namespace bazaro {

// What a main procedure is handed: its request, its page, the shop's files,
// and what the error page and the texts of this request depend on.
struct Context {
  Context(Request& request, Page& page, FileSystem& files) : request(request), page(page), files(files) {}

  Request& request;
  Page& page;
  FileSystem& files;
  // The contact address of the internal-error page: the program's built-in
  // one, until the configuration names the shop's.
  std::string admin_email;
  // The charset the shop's texts are written in: the one the owner named
  // (and the header names), else Windows-1252, which the header leaves
  // unnamed (SetShopCharset).
  Charset charset = Charset::kWindows1252;

  const CgiEnvironment& cgi() const { return request.environment(); }
  // The decoded value of a form field, to be escaped wherever it is shown.
  UserText GetFormField(std::string_view name) const { return request.GetFormField(name); }
  // Sets `charset` and the charset the page's header names.
  void SetShopCharset(std::optional<Charset> named);
};

struct ProgramInfo {
  const char* title;          // ProgramTitle, the page title
  const char* page_colour;    // kWhitePage, or kGreenPage on the order desk
  const char* admin_email;    // built-in contact of the error page ("" for none)
  void (*main_procedure)(Context&);
  bool footer_by_entry = false;  // the frame, not the main procedure, ends the page
  bool staff_only = false;       // served only to a signed-in member of staff
  int32_t max_request_body = kMaxRequestBody;  // a longer POST body is refused unread
  // Reads the shop's page settings at the start of the run and hands them on
  // (Context::SetShopCharset, Page::SetHead); what it raises ends in the
  // error page, which shows whatever was handed on before. nullptr: the
  // plain pages.
  void (*dress_pages)(Context&) = nullptr;
};

// Serves one request of the program through the exchange, over `files`,
// and returns its exit status: 0, or 1 after an error page. Raises nothing.
int ServeRequest(const ProgramInfo& program, Exchange& exchange, FileSystem& files);

// Serves the CGI request of this process (CgiExchange, over the operating
// system's files).
int CgiMain(const ProgramInfo& program);

}  // namespace bazaro

#endif  // BAZARO_RUNTIME_FRAME_H_
