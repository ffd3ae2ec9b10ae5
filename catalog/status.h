#ifndef CATALOG_STATUS_H_
#define CATALOG_STATUS_H_

#include <string>
#include <utility>

namespace catalog {

// The outcome of an operation that can fail: ok, or an error with a message
// ready to be shown to the user (for example "write data.json: permission
// denied"), and a code for the callers that must tell failures apart, its
// meaning given by the function that returns it (an errno, or a kind of
// failure that function names). Library code returns these; only the
// programs print them.
class Status {
 public:
  Status() = default;
  static Status Ok() { return Status(); }
  static Status Error(std::string message) {
    Status status;
    status.ok_ = false;
    status.message_ = std::move(message);
    return status;
  }
  static Status Error(std::string message, int code) {
    Status status = Error(std::move(message));
    status.code_ = code;
    return status;
  }

  bool ok() const { return ok_; }
  // Empty for an ok status.
  const std::string& message() const { return message_; }
  // 0 for an ok status and for an error made without a code.
  int code() const { return code_; }

 private:
  bool ok_ = true;
  std::string message_;
  int code_ = 0;
};

}  // namespace catalog

#endif  // CATALOG_STATUS_H_
