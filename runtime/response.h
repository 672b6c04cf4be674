// Page output. Every byte a program sends goes through a Page. The page is
// gathered in memory and leaves in one write at the end of the request, so
// that an error page can replace whatever the run had written before, on a
// pipe as on a file.
#ifndef BAZARO_RUNTIME_RESPONSE_H_
#define BAZARO_RUNTIME_RESPONSE_H_

#include <string>
#include <string_view>

namespace bazaro {

inline constexpr const char* kWhitePage = "#FFFFFF";
inline constexpr const char* kGreenPage = "#C0FFC0";

// The page of one request: its bytes so far, its background colour, and
// the owner's charset and page head that its header carries.
class Page {
 public:
  // `colour`: "#FFFFFF", or "#C0FFC0" on the order desk.
  explicit Page(std::string_view colour = kWhitePage) : colour_(colour) {}

  // Adds the text as it is.
  void SendRaw(std::string_view text) { bytes_.append(text); }
  // Adds the text followed by CR LF.
  void SendLine(std::string_view line);
  // The CGI header and the start of the page, with this title. A normal page
  // carries "200 OK"; the order desk's refusal of a caller who has not signed
  // in and the internal-error page carry their own status. The content type
  // names the charset set by SetCharsetName, if any, and the page head holds
  // the owner's bytes of SetHead right after the title.
  void SendHeader(std::string_view title, std::string_view status = "200 OK");
  // The end of the page.
  void SendFooter() { SendLine("</BODY></HTML>"); }

  // The charset the header names ("" names none: "Content-type: text/html").
  void SetCharsetName(std::string_view name) { charset_name_ = name; }
  // Bytes written into the page head after the title ("" for none).
  void SetHead(std::string head) { head_ = std::move(head); }

  // Everything added so far.
  const std::string& bytes() const { return bytes_; }
  // Forgets everything added so far, freeing its memory.
  void Discard() { std::string().swap(bytes_); }

 private:
  std::string colour_;
  std::string charset_name_;  // named in the header when not empty
  std::string head_;          // the owner's bytes after the title
  std::string bytes_;
};

}  // namespace bazaro

#endif  // BAZARO_RUNTIME_RESPONSE_H_
