// The frame every program runs: read the request, write the header, run the
// program's main procedure, send the page, and turn any run-time error into
// the internal-error page (with its HTTP status) in place of the page and
// one line of the web server's error log. A program supplies only what
// ProgramInfo holds.
#ifndef BAZARO_RUNTIME_FRAME_H_
#define BAZARO_RUNTIME_FRAME_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/request.h"
#include "runtime/user_text.h"
#include "text/letter_case.h"

namespace bazaro {

inline constexpr const char* kWhitePage = "#FFFFFF";
inline constexpr const char* kGreenPage = "#C0FFC0";

struct ProgramInfo {
  const char* title;          // ProgramTitle, the page title
  const char* page_colour;    // kWhitePage, or kGreenPage on the order desk
  const char* admin_email;    // built-in contact of the error page ("" for none)
  void (*main_procedure)();
  bool footer_by_entry = false;  // the frame, not the main procedure, ends the page
  bool staff_only = false;       // served only to a signed-in member of staff
  int32_t max_request_body = kMaxRequestBody;  // a longer POST body is refused unread
  // Reads the shop's page settings at the start of the run and hands them on
  // (SetShopCharset, SetPageHead); what it raises ends in the error page,
  // which shows whatever was handed on before. nullptr: the plain pages.
  void (*dress_pages)() = nullptr;
};

// Runs one request and returns the process's exit status: 0, or 1 after an
// error page.
int CgiMain(const ProgramInfo& program);

// The request being served.
const CgiEnvironment& Cgi();
// The decoded value of a form field, to be escaped wherever it is shown.
UserText GetFormField(std::string_view name);

// The charset the shop's texts are written in: the one the owner named
// (and the header names), else Windows-1252, which the header leaves unnamed.
void SetShopCharset(std::optional<Charset> named);
Charset ShopCharset();

// The contact address of the internal-error page.
void SetAdminEmail(std::string address);
const std::string& AdminEmail();

}  // namespace bazaro

#endif  // BAZARO_RUNTIME_FRAME_H_
