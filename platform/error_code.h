#pragma once

#include <string>
#include <utility>
#include <variant>

namespace lintel::platform {

/// The door's fixed error codes; every platform failure is mapped to one of them.
namespace err {
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kSubscriptOutOfRange = 9;
inline constexpr int kDivisionByZero = 11;
inline constexpr int kTypeMismatch = 13;
inline constexpr int kOutOfStringSpace = 14;
inline constexpr int kDeviceTimeout = 24;
inline constexpr int kBadFileNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kFileAlreadyExists = 58;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadRecordNumber = 63;
inline constexpr int kBadFileName = 64;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace err

/// Maps an errno value to the door's error code.
int ErrorCodeFromErrno(int errnum);

/// An expected failure carries one of the codes above.
struct Error {
  int code = 0;
  /// The system's errno behind the failure, 0 when there is none.
  int sysErrno = 0;
  /// What was wrong in the sysop's words, where the code alone does not say it: the file, the
  /// line and the value ("game file /g/stats.dat: line 3 is missing: the file needs 5 lines").
  std::string detail = {};
};

/// A value or an error code.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Error error) : v_(error) {}         // NOLINT(google-explicit-constructor)

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  int code() const { return ok() ? 0 : std::get<1>(v_).code; }
  int sysErrno() const { return ok() ? 0 : std::get<1>(v_).sysErrno; }
  /// The error's detail ("" when it has none, or on success).
  const std::string& detail() const {
    static const std::string kNone;
    return ok() ? kNone : std::get<1>(v_).detail;
  }
  /// The error itself (called only on failure).
  const Error& error() const { return std::get<1>(v_); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }

 private:
  std::variant<T, Error> v_;
};

/// A result without a value: 0 is success.
class Status {
 public:
  Status() = default;
  Status(Error error)  // NOLINT(google-explicit-constructor)
      : code_(error.code), sysErrno_(error.sysErrno), detail_(std::move(error.detail)) {}
  bool ok() const { return code_ == 0; }
  explicit operator bool() const { return ok(); }
  int code() const { return code_; }
  int sysErrno() const { return sysErrno_; }
  const std::string& detail() const { return detail_; }

 private:
  int code_ = 0;
  int sysErrno_ = 0;
  std::string detail_;
};

}  // namespace lintel::platform
