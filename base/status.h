#ifndef BASE_STATUS_H_
#define BASE_STATUS_H_

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace base {

// What a Status can carry as its code: an enumeration of the library whose
// function made the error, naming the failures that its callers may tell
// apart (web::FetchFailure, files::FileFault, ...).
template <typename E>
concept StatusCode = std::is_enum_v<E>;

// The outcome of an operation that can fail: ok, or an error with a message
// ready to be shown to the user (for example "write data.json: permission
// denied"; a function whose callers word the line themselves says in its
// header that it gives the reason alone). An error may carry besides:
//   - a code, one value of an enumeration that the function returning it
//     names, for the callers that must tell failures apart; asked for by its
//     type, so that no caller can mistake the code of one library for that
//     of another (code<web::FetchFailure>() of a file error is empty);
//   - the errno of the failed system call it reports, for the callers that
//     word their own message or tell "no such file" from the rest.
// Library code returns these; only the programs print them.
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
  template <StatusCode E>
  static Status Error(std::string message, E code) {
    Status status = Error(std::move(message));
    status.code_type_ = &kCodeType<E>;
    status.code_ = static_cast<long long>(code);
    return status;
  }
  // An error that a failed system call reports: `error_number` is its errno.
  static Status SystemError(std::string message, int error_number) {
    Status status = Error(std::move(message));
    status.error_number_ = error_number;
    return status;
  }

  bool ok() const { return ok_; }
  // Empty for an ok status.
  const std::string& message() const { return message_; }
  // The code the error was made with, when it is of type E; std::nullopt
  // for an ok status, an error made without a code and one whose code is of
  // another type.
  template <StatusCode E>
  std::optional<E> code() const {
    if (code_type_ != &kCodeType<E>) return std::nullopt;
    return static_cast<E>(code_);
  }
  // The errno of a SystemError; 0 for an ok status and any other error.
  int error_number() const { return error_number_; }

 private:
  // One object per code type, whose address names the type.
  template <StatusCode E>
  static constexpr char kCodeType = 0;

  bool ok_ = true;
  std::string message_;
  const void* code_type_ = nullptr;
  long long code_ = 0;
  int error_number_ = 0;
};

}  // namespace base

#endif  // BASE_STATUS_H_
