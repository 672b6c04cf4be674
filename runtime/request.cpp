#include "runtime/request.h"

#include <algorithm>
#include <cstdlib>

#include "text/shop_error.h"
#include "text/letter_case.h"
#include "text/numbers.h"

namespace bazaro {

namespace {

bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) return false;
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (EqualIgnoringCase(text.substr(i, part.size()), part)) return true;
  }
  return false;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void ReadEnvironment(Exchange& exchange, CgiEnvironment& env) {
  auto Variable = [&exchange](const char* name) {
    const char* value = exchange.Variable(name);
    return UserText(value ? value : "");
  };
  env.HTTP_ACCEPT = Variable("HTTP_ACCEPT");
  env.AUTH_TYPE = Variable("AUTH_TYPE");
  env.CONTENT_LENGTH = Variable("CONTENT_LENGTH");
  env.CONTENT_TYPE = Variable("CONTENT_TYPE");
  env.GATEWAY_INTERFACE = Variable("GATEWAY_INTERFACE");
  env.PATH_INFO = Variable("PATH_INFO");
  env.PATH_TRANSLATED = Variable("PATH_TRANSLATED");
  env.QUERY_STRING = Variable("QUERY_STRING");
  env.HTTP_REFERER = Variable("HTTP_REFERER");
  env.REMOTE_ADDR = Variable("REMOTE_ADDR");
  env.REMOTE_HOST = Variable("REMOTE_HOST");
  env.REMOTE_IDENT = Variable("REMOTE_IDENT");
  env.REMOTE_USER = Variable("REMOTE_USER");
  env.REQUEST_METHOD = Variable("REQUEST_METHOD");
  env.SCRIPT_NAME = Variable("SCRIPT_NAME");
  env.SERVER_SOFTWARE = Variable("SERVER_SOFTWARE");
  env.SERVER_NAME = Variable("SERVER_NAME");
  env.SERVER_PORT = Variable("SERVER_PORT");
  env.SERVER_PROTOCOL = Variable("SERVER_PROTOCOL");
  env.HTTP_USER_AGENT = Variable("HTTP_USER_AGENT");
  // Read on every request, whatever the method: an absurd length is an error.
  env.ContentLength = ToInt32(LeadingNumber(env.CONTENT_LENGTH.text()));
}

void ReadFormData(const CgiEnvironment& environment, Exchange& exchange, FormFields& fields, int32_t max_body) {
  if (fields.empty()) fields.emplace_back();
  if (environment.REQUEST_METHOD.text() == "POST") {
    int32_t length = environment.ContentLength;
    if (length < 0) Raise(kInvalidArgument);
    // Refused before anything is allocated or read.
    if (length > max_body) Raise(kRequestTooLarge);
    // A web server may hand the body over in several pieces: read until it
    // has all arrived or the input ends. What arrived is the body.
    std::string body(static_cast<size_t>(length), '\0');
    size_t got = 0;
    while (got < body.size()) {
      size_t n = exchange.ReadBody(body.data() + got, body.size() - got);
      if (n == 0) break;
      got += n;
    }
    body.resize(got);
    if (ContainsIgnoringCase(environment.CONTENT_TYPE.text(), "www-form-urlencoded")) {
      ParseFormPairs(body, fields);
    }
  }
  ParseFormPairs(environment.QUERY_STRING.text(), fields);
}

void ParseFormPairs(std::string_view text, FormFields& fields) {
  if (fields.empty()) fields.emplace_back();
  size_t equals = static_cast<size_t>(std::count(text.begin(), text.end(), '='));
  if (equals == 0) return;
  // The table grows once per text, by its count of "=": a value holding
  // "=" leaves one entry empty at the end of this text's run. A table past
  // kMaxFormFields fails every lookup, so it is never grown more than one
  // entry past that: the pairs beyond are decoded (a bad escape is still an
  // error) but not kept, and a body of "=" costs no more than a real form.
  size_t first = fields.size();
  size_t end = first + equals;
  size_t kept = std::min(end, std::max(first, kMaxFormFields + 1));
  fields.resize(kept);
  size_t p = 0;
  for (size_t i = first; i < end; ++i) {
    size_t e = text.find('=', p);
    if (e == std::string_view::npos) break;
    size_t a = text.find('&', e);
    if (a == std::string_view::npos) a = text.size();
    std::string name = UrlDecode(text.substr(p, e - p));
    std::string value = UrlDecode(text.substr(e + 1, a - e - 1));
    if (i < kept) {
      fields[i].Name = std::move(name);
      fields[i].Value = std::move(value);
    }
    p = a + 1;
    if (p > text.size()) p = text.size();
  }
}

std::string UrlDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c != '%') {
      out += c;
    } else {
      // Two hexadecimal digits, or a single one at the very end of the text.
      size_t left = text.size() - i - 1;
      int high = left >= 1 ? HexValue(text[i + 1]) : -1;
      if (left == 1 && high >= 0) {
        out += static_cast<char>(high);
        i += 1;
        continue;
      }
      int low = left >= 2 ? HexValue(text[i + 2]) : -1;
      if (high < 0 || low < 0) Raise(kUrlDecodeError);
      out += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return out;
}

std::string GetFormField(const FormFields& fields, std::string_view name) {
  // The table is counted with a 16-bit index.
  if (fields.size() > kMaxFormFields) Raise(kOverflow);
  std::string result;
  for (size_t i = 1; i < fields.size(); ++i) {
    if (!EqualIgnoringCase(fields[i].Name, name)) continue;
    if (!result.empty()) {
      result += ';';
      result += fields[i].Value;
    } else {
      result = fields[i].Value;
    }
  }
  return result;
}

}  // namespace bazaro
