#include "runtime/frame.h"

#include <sys/types.h>
#include <unistd.h>

#include <new>
#include <string>

#include "runtime/response.h"
#include "text/shop_error.h"

namespace bazaro {

namespace {

CgiEnvironment environment;
FormFields form_fields(1);
std::string admin_email;

// Writes the internal-error page. Where standard output is a file, the page
// replaces everything written before; on a pipe it follows it. Every step is
// tried even when an earlier one failed.
void SendErrorPage(const std::string& error_message) noexcept {
  off_t start = lseek(OutputHandle(), 0, SEEK_SET);
  (void)start;
  try {
    SendHeader("Internal Error");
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
  off_t end = lseek(OutputHandle(), 0, SEEK_CUR);
  if (end >= 0) {
    int ignored = ftruncate(OutputHandle(), end);
    (void)ignored;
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

}  // namespace

const CgiEnvironment& Cgi() { return environment; }

UserText GetFormField(std::string_view name) { return UserText(GetFormField(form_fields, name)); }

void SetAdminEmail(std::string address) { admin_email = std::move(address); }

const std::string& AdminEmail() { return admin_email; }

int CgiMain(const ProgramInfo& program) {
  SetPageColour(program.page_colour);
  try {
    admin_email = program.admin_email;
    ReadEnvironment(environment);
    ReadFormData(environment, STDIN_FILENO, form_fields);
    ProgramEntry(program);
  } catch (const ShopError& error) {
    SendErrorPage(ErrorMessage(error.number(), error.description()));
    return 1;
  } catch (const std::bad_alloc&) {
    SendErrorPage(ErrorMessage(kOutOfMemory, "Out of memory."));
    return 1;
  } catch (const std::exception& error) {
    SendErrorPage(ErrorMessage(kPathFileAccess, error.what()));
    return 1;
  }
  return 0;
}

}  // namespace bazaro
