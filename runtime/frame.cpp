#include "runtime/frame.h"

#include <new>
#include <string>
#include <string_view>

#include "files/platform.h"
#include "text/letter_case.h"
#include "text/shop_error.h"

namespace bazaro {

namespace {

// The HTTP status of an error page: the caller's fault for a bad escape or
// an oversized body, the shop's for everything else.
std::string_view ErrorStatus(int number) {
  switch (number) {
    case kUrlDecodeError: return "400 Bad Request";
    case kRequestTooLarge: return "413 Content Too Large";
    default: return "500 Internal Server Error";
  }
}

// Writes the internal-error page in place of everything the run had written
// before.
void SendErrorPage(Context& context, int number, const std::string& error_message) noexcept {
  Page& page = context.page;
  try {
    page.SendHeader("Internal Error", ErrorStatus(number));
    page.SendLine("<H1>Error in " + context.cgi().SCRIPT_NAME + "</H1>");
    page.SendLine("The following internal error has occurred:");
    // A description may name a file built from request text: escaped.
    page.SendLine("<PRE>" + UserText(error_message) + "</PRE>");
    page.SendLine("<I>Please</I> note what you were doing when this problem occurred, ");
    page.SendLine("so we can identify and correct it. Write down the Web page you were ");
    page.SendLine("using, any data you may have entered into a form or search box, ");
    page.SendLine("and anything else that may help us duplicate the problem.");
    page.SendLine("Then contact the administrator of this service: ");
    // The address is the shop's own (built in, or from bazaro.ini).
    page.SendLine("<A HREF=\"mailto:" + context.admin_email + "\">");
    page.SendLine("<ADDRESS>&lt;" + context.admin_email + "&gt;</ADDRESS></A>");
    page.SendFooter();
  } catch (...) {
    // Memory ran out while building a line: the page ends where it is.
  }
}

// One line for the web server's error log: "NAME.exe: description Error
// Number = N". Control bytes of the description (it may name a file built
// from request text) are left out, so no request can add lines of its own.
void LogError(const ProgramInfo& program, Exchange& exchange, int number, std::string_view description) noexcept {
  try {
    std::string line;
    for (const char* c = program.title; *c; ++c) line += LowerLetter(*c);
    line += ".exe: ";
    for (char c : description) {
      unsigned char byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && byte != 0x7f) line += c;
    }
    line += " Error Number = " + std::to_string(number) + "\n";
    exchange.SendErrorLog(line);
  } catch (...) {
    // No memory for the log line: the page has gone out all the same.
  }
}

std::string ErrorMessage(int number, const std::string& description) {
  // The number follows " Error Number = " with a blank in place of a sign.
  std::string sign = number < 0 ? "" : " ";
  return description + " Error Number = " + sign + std::to_string(number);
}

void ProgramEntry(const ProgramInfo& program, Context& context) {
  if (program.staff_only && context.cgi().REMOTE_USER.empty()) {
    // The web server signs the staff in; without a user nothing is read.
    context.page.SendHeader(program.title, "403 Forbidden");
    context.page.SendLine("<center><b>Staff sign-in required</b></center>");
    context.page.SendFooter();
    return;
  }
  context.page.SendHeader(program.title);
  program.main_procedure(context);
  if (program.footer_by_entry) context.page.SendFooter();
}

// The trap: the error page in place of the page, and the log line.
void EndWithError(const ProgramInfo& program, Context& context, Exchange& exchange, int number,
                  std::string_view description) noexcept {
  context.page.Discard();  // first, so that memory held by the page is free again
  try {
    SendErrorPage(context, number, ErrorMessage(number, std::string(description)));
  } catch (...) {
    SendErrorPage(context, number, std::string());
  }
  exchange.SendOut(context.page.bytes());
  LogError(program, exchange, number, description);
}

}  // namespace

void Context::SetShopCharset(std::optional<Charset> named) {
  charset = named.value_or(Charset::kWindows1252);
  page.SetCharsetName(named ? CharsetName(*named) : std::string_view());
}

int ServeRequest(const ProgramInfo& program, Exchange& exchange, FileSystem& files) {
  Request request(exchange);
  Page page(program.page_colour);
  Context context(request, page, files);
  try {
    context.admin_email = program.admin_email;
    request.ReadVariables();
    // Before the form, so that a page refusing the request wears them too.
    if (program.dress_pages != nullptr) program.dress_pages(context);
    request.ReadForm(program.max_request_body);
    ProgramEntry(program, context);
    exchange.SendOut(page.bytes());
    return 0;
  } catch (const ShopError& error) {
    EndWithError(program, context, exchange, error.number(), error.description());
  } catch (const std::bad_alloc&) {
    EndWithError(program, context, exchange, kOutOfMemory, "Out of memory.");
  } catch (const std::exception& error) {
    EndWithError(program, context, exchange, kPathFileAccess, error.what());
  }
  return 1;
}

int CgiMain(const ProgramInfo& program) {
  CgiExchange exchange;
  FileSystem files(PosixPlatform());
  return ServeRequest(program, exchange, files);
}

}  // namespace bazaro
