// Where one request comes from and where its answer goes: the request
// variables and the body in, the page and one error-log line out. A CGI
// process has one (its environment and standard handles, CgiExchange); a
// FastCGI worker has one per request it is handed.
#ifndef BAZARO_RUNTIME_EXCHANGE_H_
#define BAZARO_RUNTIME_EXCHANGE_H_

#include <cstddef>
#include <string_view>

namespace bazaro {

class Exchange {
 public:
  virtual ~Exchange() = default;
  // The value of a request variable (REMOTE_ADDR...); nullptr when unset.
  virtual const char* Variable(const char* name) = 0;
  // Reads up to `size` bytes of the request body into `buffer`; returns how
  // many, 0 at its end or on a failure.
  virtual size_t ReadBody(char* buffer, size_t size) = 0;
  // Sends page bytes to the web server. A failed send is not repeated: the
  // web server reads only what arrives.
  virtual void SendOut(std::string_view bytes) = 0;
  // Sends one line (its line end included) to the web server's error log.
  virtual void SendErrorLog(std::string_view line) = 0;
};

// The CGI process's exchange: the process environment, and the body read
// from standard input, the page written to standard output and the log line
// to standard error (or to the descriptors given).
class CgiExchange : public Exchange {
 public:
  explicit CgiExchange(int input = 0, int output = 1, int error_log = 2)
      : input_(input), output_(output), error_log_(error_log) {}

  const char* Variable(const char* name) override;
  size_t ReadBody(char* buffer, size_t size) override;
  void SendOut(std::string_view bytes) override;
  void SendErrorLog(std::string_view line) override;

 private:
  int input_;
  int output_;
  int error_log_;
};

}  // namespace bazaro

#endif  // BAZARO_RUNTIME_EXCHANGE_H_
