// Page output. Every byte a program sends goes through these routines, one
// write per line, nothing held back, so that what was written before a
// failure is already out when the error page takes over.
#ifndef BAZARO_RUNTIME_RESPONSE_H_
#define BAZARO_RUNTIME_RESPONSE_H_

#include <string>
#include <string_view>

namespace bazaro {

// Writes the text as it is.
void SendRaw(std::string_view text);
// Appends CR LF to the caller's variable, then writes all of it.
void SendLine(std::string& line);
// Writes the text followed by CR LF.
void SendLine(std::string_view line);
// The CGI header and the start of the page, with this title. Every page
// carries "200 OK" but the order desk's refusal of a caller who has not
// signed in.
void SendHeader(std::string_view title, std::string_view status = "200 OK");
// The end of the page.
void SendFooter();

// The page background of this program ("#FFFFFF", or "#C0FFC0" on the order
// desk); set once by the frame.
void SetPageColour(std::string_view colour);
// The descriptor pages go to; the frame leaves it at standard output.
int OutputHandle();

}  // namespace bazaro

#endif  // BAZARO_RUNTIME_RESPONSE_H_
