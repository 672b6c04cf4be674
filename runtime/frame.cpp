#include "runtime/frame.h"

#include <unistd.h>

#include <new>
#include <string>
#include <string_view>

#include "runtime/response.h"
#include "text/letter_case.h"
#include "text/shop_error.h"

namespace bazaro {

namespace {

CgiEnvironment environment;
FormFields form_fields(1);
std::string admin_email;
Charset shop_charset = Charset::kWindows1252;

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
// before. Every step is tried even when an earlier one failed.
void SendErrorPage(int number, const std::string& error_message) noexcept {
  try {
    SendHeader("Internal Error", ErrorStatus(number));
    SendLine("<H1>Error in " + environment.SCRIPT_NAME + "</H1>");
    SendLine(std::string_view("The following internal error has occurred:"));
    // A description may name a file built from request text: escaped.
    SendLine("<PRE>" + UserText(error_message) + "</PRE>");
    SendLine(std::string_view("<I>Please</I> note what you were doing when this problem occurred, "));
    SendLine(std::string_view("so we can identify and correct it. Write down the Web page you were "));
    SendLine(std::string_view("using, any data you may have entered into a form or search box, "));
    SendLine(std::string_view("and anything else that may help us duplicate the problem."));
    SendLine(std::string_view("Then contact the administrator of this service: "));
    // The address is the shop's own (built in, or from bazaro.ini).
    SendLine("<A HREF=\"mailto:" + admin_email + "\">");
    SendLine("<ADDRESS>&lt;" + admin_email + "&gt;</ADDRESS></A>");
    SendFooter();
  } catch (...) {
    // Memory ran out while building a line: the page ends where it is.
  }
  SendPage();
}

// One line for the web server's error log: "NAME.exe: description Error
// Number = N". Control bytes of the description (it may name a file built
// from request text) are left out, so no request can add lines of its own.
void LogError(const ProgramInfo& program, int number, std::string_view description) noexcept {
  try {
    std::string line;
    for (const char* c = program.title; *c; ++c) line += LowerLetter(*c);
    line += ".exe: ";
    for (char c : description) {
      unsigned char byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && byte != 0x7f) line += c;
    }
    line += " Error Number = " + std::to_string(number) + "\n";
    SendErrorLogLine(line);
  } catch (...) {
    // No memory for the log line: the page has gone out all the same.
  }
}

std::string ErrorMessage(int number, const std::string& description) {
  // The number follows " Error Number = " with a blank in place of a sign.
  std::string sign = number < 0 ? "" : " ";
  return description + " Error Number = " + sign + std::to_string(number);
}

void ProgramEntry(const ProgramInfo& program) {
  if (program.staff_only && environment.REMOTE_USER.empty()) {
    // The web server signs the staff in; without a user nothing is read.
    SendHeader(program.title, "403 Forbidden");
    SendLine(std::string_view("<center><b>Staff sign-in required</b></center>"));
    SendFooter();
    return;
  }
  SendHeader(program.title);
  program.main_procedure();
  if (program.footer_by_entry) SendFooter();
}

// The trap: the error page in place of the page, and the log line.
void EndWithError(const ProgramInfo& program, int number, std::string_view description) noexcept {
  DiscardPage();  // first, so that memory held by the page is free again
  try {
    SendErrorPage(number, ErrorMessage(number, std::string(description)));
  } catch (...) {
    SendErrorPage(number, std::string());
  }
  LogError(program, number, description);
}

}  // namespace

const CgiEnvironment& Cgi() { return environment; }

UserText GetFormField(std::string_view name) { return UserText(GetFormField(form_fields, name)); }

void SetShopCharset(std::optional<Charset> named) {
  shop_charset = named.value_or(Charset::kWindows1252);
  SetPageCharsetName(named ? CharsetName(*named) : std::string_view());
}

Charset ShopCharset() { return shop_charset; }

void SetAdminEmail(std::string address) { admin_email = std::move(address); }

const std::string& AdminEmail() { return admin_email; }

int CgiMain(const ProgramInfo& program) {
  SetPageColour(program.page_colour);
  try {
    admin_email = program.admin_email;
    ReadEnvironment(environment);
    // Before the form, so that a page refusing the request wears them too.
    if (program.dress_pages != nullptr) program.dress_pages();
    ReadFormData(environment, STDIN_FILENO, form_fields, program.max_request_body);
    ProgramEntry(program);
    SendPage();
    return 0;
  } catch (const ShopError& error) {
    EndWithError(program, error.number(), error.description());
  } catch (const std::bad_alloc&) {
    EndWithError(program, kOutOfMemory, "Out of memory.");
  } catch (const std::exception& error) {
    EndWithError(program, kPathFileAccess, error.what());
  }
  return 1;
}

}  // namespace bazaro
