// Page output. Every byte a program sends goes through these routines. The
// page is gathered in memory and leaves the process in one write at the end
// of the run (SendPage), so that an error page can replace whatever the run
// had written before, on a pipe as on a file.
#ifndef BAZARO_RUNTIME_RESPONSE_H_
#define BAZARO_RUNTIME_RESPONSE_H_

#include <string>
#include <string_view>

namespace bazaro {

// Adds the text as it is.
void SendRaw(std::string_view text);
// Appends CR LF to the caller's variable, then adds all of it.
void SendLine(std::string& line);
// Adds the text followed by CR LF.
void SendLine(std::string_view line);
// The CGI header and the start of the page, with this title. A normal page
// carries "200 OK"; the order desk's refusal of a caller who has not signed
// in and the internal-error page carry their own status. The content type
// names the charset set by SetPageCharsetName, if any, and the page head
// holds the owner's bytes of SetPageHead right after the title.
void SendHeader(std::string_view title, std::string_view status = "200 OK");
// The end of the page.
void SendFooter();

// Forgets everything added so far, freeing its memory.
void DiscardPage();
// Writes the page gathered so far to standard output and empties it. A
// failed write is not repeated: the web server reads only what arrives.
void SendPage();
// Writes one line (its line end included) to standard error, the web
// server's error log, at once and the same way.
void SendErrorLogLine(std::string_view line);

// The page background of this program ("#FFFFFF", or "#C0FFC0" on the order
// desk); set once by the frame.
void SetPageColour(std::string_view colour);
// The charset the header names ("" names none: "Content-type: text/html").
void SetPageCharsetName(std::string_view name);
// Bytes written into every page head after the title ("" for none).
void SetPageHead(std::string head);

}  // namespace bazaro

#endif  // BAZARO_RUNTIME_RESPONSE_H_
