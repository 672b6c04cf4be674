// The CGI request: the twenty CGI variables, the POST body, and the table of
// decoded form fields with its lookup.
#ifndef BAZARO_RUNTIME_REQUEST_H_
#define BAZARO_RUNTIME_REQUEST_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/exchange.h"
#include "runtime/user_text.h"

namespace bazaro {

struct CgiEnvironment {
  UserText HTTP_ACCEPT;
  UserText AUTH_TYPE;
  UserText CONTENT_LENGTH;
  UserText CONTENT_TYPE;
  UserText GATEWAY_INTERFACE;
  UserText PATH_INFO;
  UserText PATH_TRANSLATED;
  UserText QUERY_STRING;
  UserText HTTP_REFERER;
  UserText REMOTE_ADDR;
  UserText REMOTE_HOST;
  UserText REMOTE_IDENT;
  UserText REMOTE_USER;
  UserText REQUEST_METHOD;
  UserText SCRIPT_NAME;
  UserText SERVER_SOFTWARE;
  UserText SERVER_NAME;
  UserText SERVER_PORT;
  UserText SERVER_PROTOCOL;
  UserText HTTP_USER_AGENT;
  int32_t ContentLength = 0;  // the leading number of CONTENT_LENGTH
};

struct FormField {
  std::string Name;
  std::string Value;
};

// Entry 0 is always there, empty, and never matched.
using FormFields = std::vector<FormField>;

// The largest POST body a program accepts, unless it sets a smaller limit.
inline constexpr int32_t kMaxRequestBody = 1048576;
// The most entries the form table may hold (entry 0 included): lookups
// count them with a 16-bit index and fail with the overflow error beyond.
inline constexpr size_t kMaxFormFields = 32768;

// Reads the CGI variables of the exchange into `env`. All of them are in
// place before CONTENT_LENGTH is converted, so that the error page of an
// overflowing length still names the script.
void ReadEnvironment(Exchange& exchange, CgiEnvironment& env);
// Reads the POST body from the exchange (until CONTENT_LENGTH bytes have
// arrived or the body ends) and decodes it and QUERY_STRING into `fields`.
// A CONTENT_LENGTH above `max_body` raises the request-too-large error
// before anything is read or allocated; a negative one the invalid-argument
// error.
void ReadFormData(const CgiEnvironment& environment, Exchange& exchange, FormFields& fields,
                  int32_t max_body = kMaxRequestBody);
// Appends the name=value pairs of one url-encoded text. The table never
// grows past kMaxFormFields + 1 entries, however many pairs the text holds.
void ParseFormPairs(std::string_view text, FormFields& fields);
// Decodes "+" and %-escapes; a bad escape raises error 65001.
std::string UrlDecode(std::string_view text);
// The value of every field of that name (letter case ignored), joined by ";".
std::string GetFormField(const FormFields& fields, std::string_view name);

// One request: its CGI variables and its form, read once from an exchange
// (ReadVariables, then ReadForm) and only read afterwards.
class Request {
 public:
  explicit Request(Exchange& exchange) : exchange_(exchange) {}
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  // ReadEnvironment; the variables read stay in place when it raises.
  void ReadVariables() { ReadEnvironment(exchange_, environment_); }
  // ReadFormData, with this limit on the body.
  void ReadForm(int32_t max_body) { ReadFormData(environment_, exchange_, fields_, max_body); }

  const CgiEnvironment& environment() const { return environment_; }
  // The decoded value of a form field, to be escaped wherever it is shown.
  UserText GetFormField(std::string_view name) const { return UserText(bazaro::GetFormField(fields_, name)); }

 private:
  Exchange& exchange_;
  CgiEnvironment environment_;
  FormFields fields_ = FormFields(1);
};

}  // namespace bazaro

#endif  // BAZARO_RUNTIME_REQUEST_H_
