// The staff's notice of new orders: each order file not yet announced is
// mailed once, through the system's sendmail interface, to the staff.
#ifndef BAZARO_PROGRAMS_BAZARO_ADMIN_ORDER_NOTICE_H_
#define BAZARO_PROGRAMS_BAZARO_ADMIN_ORDER_NOTICE_H_

#include <functional>
#include <string>
#include <vector>

#include "files/file_system.h"

namespace bazaro::admin {

// An order as its file holds it, every text as stored. The card number,
// its sealed form and the expiry date are not read into it.
struct StoredOrder {
  std::string posted;
  std::string name;
  std::string company;
  std::vector<std::string> address;  // the lines of the address that are not empty
  std::string phone;
  std::string email;
  std::string comment;
  struct Line {
    std::string stock;
    std::string description;
    std::string quantity;
    std::string each;
    std::string net;
  };
  std::vector<Line> lines;
  std::string total;
};

// Reads an order file. A file too short for its header raises the
// input-past-end error.
StoredOrder ReadStoredOrder(FileSystem& files, const std::string& file);

// The whole message for sendmail (LF line ends): headers From (`from`, left
// out when it is no plain address), To, Subject naming the order, Date,
// Message-ID, MIME headers, and the body in quoted-printable in `charset`.
// No customer text can add a header line: CR and LF become blanks, and a
// subject holding other than printable ASCII is encoded (RFC 2047).
std::string OrderMail(const std::string& order_name, const StoredOrder& order, const std::string& from,
                      const std::string& to, const std::string& charset);

// Whether the text is one plain mail address: local@domain, printable ASCII
// without blanks, double quotes, angle brackets, brackets, parentheses,
// commas, colons, semicolons or backslashes, not beginning with "-". Only
// such an address is handed to sendmail and written into a header.
bool IsPlainMailAddress(const std::string& address);

struct NoticeRequest {
  std::string to;        // empty: bazaro.ini's AdminEmail
  std::string sendmail;  // the sendmail program
};

// Mails every order of the shop folder not yet in notified.log, oldest name
// first, one message each, and appends its name to notified.log once
// sendmail has exited with 0. Holds notify.lck throughout, so two runs
// never mail the same order. The first run (no notified.log yet) takes the
// orders already stored as announced and mails none. A send that fails
// stops the run: that order and the later ones wait for the next run.
// Every line of the report goes to `print`, every failure to `complain`.
// Returns 0 when every new order was mailed, 1 when one could not be, 2
// when the recipient is no plain mail address (nothing sent).
// Raises ShopError when bazaro.ini, the lock or notified.log fail.
int NotifyNewOrders(FileSystem& files, const NoticeRequest& request,
                    const std::function<void(const std::string&)>& print,
                    const std::function<void(const std::string&)>& complain);

}  // namespace bazaro::admin

#endif  // BAZARO_PROGRAMS_BAZARO_ADMIN_ORDER_NOTICE_H_
