#include "programs/bazaro-admin/order_notice.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "files/file_system.h"
#include "programs/bazaro-admin/child_process.h"
#include "programs/bazaro-admin/order_report.h"
#include "shopdata/item_reader.h"
#include "shopdata/order_file.h"
#include "shopdata/page_settings.h"
#include "shopdata/shop_config.h"
#include "shopdata/shop_files.h"
#include "text/shop_error.h"

namespace bazaro::admin {

namespace {

// A mail transport that hangs must not hold the lock for ever; the next run
// of the minute takes over the order.
constexpr std::chrono::seconds kSendLimit{120};

// One line of header text: a line end or other control character becomes
// a blank, so the text cannot end its header line.
std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return line;
}

bool IsPrintableAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) return false;
  }
  return true;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t chunk = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) chunk |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) chunk |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(chunk >> 18) & 63];
    out += kDigits[(chunk >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(chunk >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[chunk & 63] : '=';
  }
  return out;
}

// A header's text: as it is when printable ASCII (and no "=?" that a mail
// reader would take for an encoded word), else as RFC 2047 encoded words of
// at most 30 bytes each, never splitting a UTF-8 character, on folded lines.
std::string HeaderText(std::string_view text, const std::string& charset) {
  std::string line = OneLine(text);
  if (IsPrintableAscii(line) && line.find("=?") == std::string::npos) return line;
  std::string out;
  size_t at = 0;
  while (at < line.size()) {
    size_t end = std::min(line.size(), at + 30);
    while (end < line.size() && end > at + 1 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
    if (!out.empty()) out += "\n ";
    out += "=?" + charset + "?B?" + Base64(std::string_view(line).substr(at, end - at)) + "?=";
    at = end;
  }
  return out;
}

// The body in quoted-printable (RFC 2045): lines of at most 76 characters,
// every byte outside printable ASCII and every "=" written as =XX, blanks at
// a line's end encoded, so the message passes any transport unchanged.
std::string QuotedPrintable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  size_t column = 0;
  // A line of up to 76 characters stands whole; a longer one is broken
  // with "=" at the end of each piece of at most 75.
  auto put = [&](std::string_view piece, bool last_on_line) {
    size_t room = last_on_line ? 76 : 75;
    if (column + piece.size() > room) {
      out += "=\n";
      column = 0;
    }
    out += piece;
    column += piece.size();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += '\n';
      column = 0;
      continue;
    }
    bool at_line_end = i + 1 == text.size() || text[i + 1] == '\n';
    bool plain = (c >= 0x21 && c <= 0x7e && c != '=') || ((c == ' ' || c == '\t') && !at_line_end);
    // A line that begins with a point or "From " is left alone by every transport when encoded.
    if (column == 0 && (c == '.' || (c == 'F' && text.substr(i, 5) == "From "))) plain = false;
    if (plain) {
      char one = static_cast<char>(c);
      put(std::string_view(&one, 1), at_line_end);
    } else {
      char code[3] = {'=', kHex[c >> 4], kHex[c & 15]};
      put(std::string_view(code, 3), at_line_end);
    }
  }
  return out;
}

std::string Trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return std::string(text);
}

std::string RightAligned(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string LeftAligned(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string MailDate() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char zone[8];
  std::strftime(zone, sizeof zone, "%z", &local);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d %s", kDays[local.tm_wday], local.tm_mday,
                kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, zone);
  return text;
}

// A Message-ID of the order, unique per send.
std::string MessageId(const std::string& order_name) {
  std::string local;
  for (char c : order_name) {
    bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
    local += plain ? c : '.';
  }
  char host[256] = "localhost";
  if (gethostname(host, sizeof host - 1) != 0) std::snprintf(host, sizeof host, "localhost");
  std::string domain;
  for (char c : std::string_view(host)) {
    bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.';
    domain += plain ? c : '-';
  }
  if (domain.empty()) domain = "localhost";
  return "<order." + local + "." + std::to_string(std::time(nullptr)) + "." + std::to_string(getpid()) + "@" +
         domain + ">";
}

}  // namespace

bool IsPlainMailAddress(const std::string& address) {
  if (address.empty() || address.size() > 254 || address[0] == '-') return false;
  size_t at = address.find('@');
  if (at == std::string::npos || at == 0 || at + 1 == address.size() || address.find('@', at + 1) != std::string::npos) {
    return false;
  }
  for (char c : address) {
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) return false;
    if (std::string_view("\"<>(),;:\\[]").find(c) != std::string_view::npos) return false;
  }
  return true;
}

StoredOrder ReadStoredOrder(FileSystem& files, const std::string& file) {
  ItemReader reader(files, file);
  OrderHeader header = ReadOrderHeader(reader);
  StoredOrder order;
  order.posted = header.posted;
  order.name = header.name;
  order.company = header.company;
  std::string town = Trimmed(Trimmed(header.city) + " " + Trimmed(header.state) + " " + Trimmed(header.zip));
  for (const std::string& line : {header.addr1, header.addr2, town, header.country}) {
    if (!Trimmed(line).empty()) order.address.push_back(line);
  }
  order.phone = header.phone;
  order.email = header.email;
  order.comment = header.comment;
  OrderItem block;
  while (ReadOrderItem(reader, block)) {
    order.lines.push_back({block.stock, block.description, block.quantity, block.each, block.net});
  }
  // ReadOrderItem stops at the line of equals signs, or at the end of a
  // file cut short: such a file has no total to show.
  if (!reader.AtEnd()) order.total = ReadOrderTotal(reader);
  return order;
}

std::string OrderMail(const std::string& order_name, const StoredOrder& order, const std::string& from,
                      const std::string& to, const std::string& charset) {
  // The subject names the customer in at most 100 bytes (the body has the
  // whole name), cut before a UTF-8 character's continuation bytes.
  std::string customer = Trimmed(order.name);
  if (customer.size() > 100) {
    size_t cut = 100;
    while (cut > 0 && (static_cast<unsigned char>(customer[cut]) & 0xC0) == 0x80) --cut;
    customer = customer.substr(0, cut) + "...";
  }
  std::string subject = "New order " + order_name;
  if (!customer.empty()) subject += " from " + customer;
  std::string mail;
  if (IsPlainMailAddress(from)) mail += "From: " + from + "\n";
  mail += "To: " + OneLine(to) + "\n";
  mail += "Subject: " + HeaderText(subject, charset) + "\n";
  mail += "Date: " + MailDate() + "\n";
  mail += "Message-ID: " + MessageId(order_name) + "\n";
  mail += "MIME-Version: 1.0\n";
  mail += "Content-Type: text/plain; charset=" + charset + "\n";
  mail += "Content-Transfer-Encoding: quoted-printable\n";
  mail += "\n";

  std::string body = "Order " + OneLine(order_name) + "\n\n";
  body += "Date:     " + order.posted + "\n";
  body += "Name:     " + order.name + "\n";
  body += "Company:  " + order.company + "\n";
  for (size_t i = 0; i < order.address.size(); ++i) {
    body += std::string(i == 0 ? "Address:  " : "          ") + order.address[i] + "\n";
  }
  if (order.address.empty()) body += "Address:\n";
  body += "Phone:    " + order.phone + "\n";
  body += "E-mail:   " + order.email + "\n\n";
  // Columns as wide as the order file's own (16 and 33 characters) and
  // amounts to 999,999.99, within a mail line of 76 characters.
  auto row = [](const std::string& stock, const std::string& description, const std::string& quantity,
                const std::string& each, const std::string& net) {
    std::string line = LeftAligned(stock, 16) + " " + LeftAligned(description, 33) + " " + RightAligned(quantity, 5) +
                       " " + RightAligned(each, 9) + " " + RightAligned(net, 9);
    return Trimmed(line) + "\n";
  };
  body += row("Stock#", "Description", "Qty", "Each", "Net");
  for (const StoredOrder::Line& line : order.lines) {
    body += row(line.stock, line.description, line.quantity, line.each, line.net);
  }
  body += "\nTotal: " + order.total + "\n\n";
  body += "Comment:\n";
  std::string comment = order.comment;
  for (size_t i = 0; i < comment.size(); ++i) {
    if (comment[i] == '\r' && i + 1 < comment.size() && comment[i + 1] == '\n') comment.erase(i, 1);
  }
  body += comment + "\n";
  return mail + QuotedPrintable(body);
}

int NotifyNewOrders(FileSystem& files, const NoticeRequest& request,
                    const std::function<void(const std::string&)>& print,
                    const std::function<void(const std::string&)>& complain) {
  ShopConfig config = ReadShopConfig(files, ConfigScope::kThroughFieldNames);
  std::string to = request.to.empty() ? config.AdminEmail : request.to;
  if (!IsPlainMailAddress(to)) {
    complain("notify: the recipient \"" + OneLine(to) + "\" is no plain mail address (name@domain)");
    return 2;  // a failure of the settings, as a usage error is
  }
  std::unique_ptr<HeldLock> lock = files.Lock(kNotifyLock);
  std::optional<std::string> log = files.ReadIfPresent(kNotifiedLog);
  std::vector<std::string> orders = SortedOrderFiles(files);
  if (!log) {
    std::string names;
    for (const std::string& name : orders) names += name + "\n";
    files.ReplaceDurably(kNotifiedLog, names);
    print("notify: first run: " + std::to_string(orders.size()) +
          (orders.size() == 1 ? " order" : " orders") + " stored before it taken as announced; "
          "every later order is mailed to " + to);
    return 0;
  }
  std::set<std::string> announced;
  for (size_t at = 0; at < log->size();) {
    size_t end = log->find('\n', at);
    if (end == std::string::npos) end = log->size();
    announced.insert(log->substr(at, end - at));
    at = end + 1;
  }
  // The order's texts are in the shop's character set; the mail says which.
  const std::string charset(CharsetName(ReadShopSettings(files).TextCharset()));
  int status = 0;
  for (const std::string& name : orders) {
    // A name with a line end cannot be noted in the log: it is left alone.
    if (announced.count(name) || name.find('\n') != std::string::npos) continue;
    StoredOrder order;
    try {
      order = ReadStoredOrder(files, name);
    } catch (const ShopError& error) {
      complain(name + ": " + error.description() + "; not mailed");
      status = 1;
      continue;
    }
    std::string mail = OrderMail(name, order, config.AdminEmail, to, charset);
    // The recipient after "--": it can only be a recipient, never an option.
    ChildResult sent = RunChild({request.sendmail, "-i", "--", to}, mail, false, kSendLimit);
    if (!sent.started || sent.timed_out || sent.exit_code != 0) {
      std::string why = !sent.failure.empty() ? sent.failure
                                              : request.sendmail + " exited with " + std::to_string(sent.exit_code);
      complain(name + ": not mailed (" + why + "); left for the next run");
      return 1;
    }
    files.AppendWhole(kNotifiedLog, name + "\n");
    print("mailed " + name + " to " + to);
  }
  return status;
}

}  // namespace bazaro::admin
