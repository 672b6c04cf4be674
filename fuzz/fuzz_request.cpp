// Request decoding: CONTENT_LENGTH, the POST body and the query, with any
// method and content type. What must hold:
// - only the errors a request can cause (a bad escape, an absurd length);
// - the table holds entry 0 and one entry per "=" of every text decoded;
// - every name and value decodes as the decoder defined step by step
//   ("+" to blank first, then each escape once, left to right) does;
// - the decoded pairs, encoded again, decode to the very same table;
// - a lookup ignores letter case.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"
#include "runtime/request.h"
#include "text/shop_error.h"
#include "text/numbers.h"
#include "text/toolkit.h"

namespace bazaro {
namespace {

using fuzz::Show;

// The decoder as it is defined: every "+" becomes a blank, then each "%"
// from the left takes the two characters after it (one at the very end) as
// a hexadecimal code; the search goes on behind the character produced.
std::optional<std::string> ReferenceDecode(std::string_view text) {
  std::string s(text);
  std::replace(s.begin(), s.end(), '+', ' ');
  size_t p = 0;
  for (;;) {
    size_t e = s.find('%', p);
    if (e == std::string::npos) return s;
    std::string digits = s.substr(e + 1, 2);
    if (digits.empty()) return std::nullopt;
    for (char c : digits) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    }
    char code = static_cast<char>(std::strtol(digits.c_str(), nullptr, 16));
    s.replace(e, 1 + digits.size(), 1, code);
    p = e + 1;
  }
}

bool ContainsIgnoringCase(std::string text, std::string part) {
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  return upper(text).find(upper(part)) != std::string::npos;
}

int BodyFile() {
  static int fd = memfd_create("body", 0);
  return fd;
}

void CheckTextDecodes(std::string_view text, const FormFields& fields, size_t first, size_t count) {
  // Split as the decoder does, and compare each name and value.
  size_t p = 0;
  for (size_t i = first; i < first + count; ++i) {
    size_t e = text.find('=', p);
    if (e == std::string_view::npos) {
      FUZZ_CHECK(fields[i].Name.empty() && fields[i].Value.empty(), "entry %zu should be empty", i);
      continue;
    }
    size_t a = text.find('&', e);
    if (a == std::string_view::npos) a = text.size();
    std::optional<std::string> name = ReferenceDecode(text.substr(p, e - p));
    std::optional<std::string> value = ReferenceDecode(text.substr(e + 1, a - e - 1));
    FUZZ_CHECK(name && value, "decoded although a part is not decodable: %s", Show(text).c_str());
    FUZZ_CHECK(fields[i].Name == *name, "name %zu of %s: %s", i, Show(text).c_str(),
               Show(fields[i].Name).c_str());
    FUZZ_CHECK(fields[i].Value == *value, "value %zu of %s: %s", i, Show(text).c_str(),
               Show(fields[i].Value).c_str());
    p = std::min(a + 1, text.size());
  }
}

bool Decodable(std::string_view text) {
  // Every stretch that the split hands to the decoder must decode.
  size_t p = 0;
  size_t pairs = static_cast<size_t>(std::count(text.begin(), text.end(), '='));
  for (size_t i = 0; i < pairs; ++i) {
    size_t e = text.find('=', p);
    if (e == std::string_view::npos) break;
    size_t a = text.find('&', e);
    if (a == std::string_view::npos) a = text.size();
    if (!ReferenceDecode(text.substr(p, e - p)) || !ReferenceDecode(text.substr(e + 1, a - e - 1))) {
      return false;
    }
    p = std::min(a + 1, text.size());
  }
  return true;
}

}  // namespace
}  // namespace bazaro

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bazaro;
  fuzz::Input input(data, size);
  static const char* const kMethods[] = {"POST", "GET", "post", "HEAD"};
  static const char* const kTypes[] = {"application/x-www-form-urlencoded", "multipart/form-data; boundary=x",
                                       "", "text/plain; X-WWW-FORM-URLENCODED; charset=latin1"};
  uint8_t flags = input.Byte();
  std::string method = kMethods[flags & 3];
  std::string type = kTypes[(flags >> 2) & 3];
  std::string length_text(input.Text('\x01'));
  std::string query(input.Text('\x01'));
  std::string_view body = input.Rest();
  if (flags & 0x10) length_text = std::to_string(body.size());  // the usual case, announced right

  int fd = BodyFile();
  FUZZ_CHECK(fd >= 0, "no memfd");
  FUZZ_CHECK(ftruncate(fd, 0) == 0, "ftruncate");
  FUZZ_CHECK(pwrite(fd, body.data(), body.size(), 0) == static_cast<ssize_t>(body.size()), "pwrite");
  lseek(fd, 0, SEEK_SET);

  // The variables as the frame reads them: CONTENT_LENGTH is converted on
  // every request, and an absurd one is the overflow error.
  CgiEnvironment environment;
  environment.REQUEST_METHOD = UserText(method);
  environment.CONTENT_TYPE = UserText(type);
  environment.CONTENT_LENGTH = UserText(length_text);
  environment.QUERY_STRING = UserText(query);
  try {
    environment.ContentLength = ToInt32(LeadingNumber(length_text));
  } catch (const ShopError& error) {
    FUZZ_CHECK(error.number() == kOverflow, "CONTENT_LENGTH raised %d", error.number());
    return 0;
  }
  // What the decoder must have decoded.
  const bool post = method == "POST";
  std::string decoded_body;
  bool body_parsed = false;
  if (post && environment.ContentLength >= 0 && environment.ContentLength <= kMaxRequestBody) {
    decoded_body = std::string(body.substr(0, static_cast<size_t>(environment.ContentLength)));
    body_parsed = ContainsIgnoringCase(type, "www-form-urlencoded");
  }

  FormFields fields(1);
  CgiExchange exchange(fd);
  try {
    ReadFormData(environment, exchange, fields);
  } catch (const ShopError& error) {
    if (error.number() == kInvalidArgument) {
      FUZZ_CHECK(post && environment.ContentLength < 0, "invalid-argument error without a negative length");
    } else if (error.number() == kRequestTooLarge) {
      FUZZ_CHECK(post && environment.ContentLength > kMaxRequestBody, "too-large error for a small body");
    } else {
      FUZZ_CHECK(error.number() == kUrlDecodeError, "ReadFormData raised %d", error.number());
      const bool body_bad = body_parsed && !Decodable(decoded_body);
      FUZZ_CHECK(body_bad || !Decodable(query),
                 "decode error for decodable texts: body %s query %s", Show(decoded_body).c_str(),
                 Show(query).c_str());
    }
    return 0;
  }
  FUZZ_CHECK(fields[0].Name.empty() && fields[0].Value.empty(), "entry 0 was filled");
  size_t body_pairs = body_parsed ? static_cast<size_t>(std::count(decoded_body.begin(), decoded_body.end(), '=')) : 0;
  size_t query_pairs = static_cast<size_t>(std::count(query.begin(), query.end(), '='));
  FUZZ_CHECK(fields.size() == 1 + body_pairs + query_pairs, "%zu entries for %zu + %zu pairs", fields.size(),
             body_pairs, query_pairs);
  if (body_parsed) CheckTextDecodes(decoded_body, fields, 1, body_pairs);
  CheckTextDecodes(query, fields, 1 + body_pairs, query_pairs);

  // Encoded again, the pairs decode to the same table.
  std::string again;
  for (size_t i = 1; i < fields.size(); ++i) {
    if (i > 1) again += '&';
    again += UrlEncode(fields[i].Name) + "=" + UrlEncode(fields[i].Value);
  }
  FormFields reparsed(1);
  ParseFormPairs(again, reparsed);
  FUZZ_CHECK(reparsed.size() == fields.size(), "re-encoded %s gave %zu entries, not %zu", Show(again).c_str(),
             reparsed.size(), fields.size());
  for (size_t i = 1; i < fields.size(); ++i) {
    FUZZ_CHECK(reparsed[i].Name == fields[i].Name && reparsed[i].Value == fields[i].Value,
               "entry %zu changed when encoded again: %s", i, Show(again).c_str());
  }

  // Lookups ignore letter case, and find every value of a name.
  if (fields.size() > 1 && fields.size() <= 32768) {
    const std::string& name = fields[1 + flags % (fields.size() - 1)].Name;
    std::string upper = name;
    std::string lower = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = GetFormField(fields, name);
    FUZZ_CHECK(value == GetFormField(fields, upper) && value == GetFormField(fields, lower),
               "lookup of %s depends on letter case", Show(name).c_str());
    for (size_t i = 1; i < fields.size(); ++i) {
      if (fields[i].Name == name) {
        FUZZ_CHECK(value.find(fields[i].Value) != std::string::npos, "lookup lost a value");
      }
    }
  }
  return 0;
}
