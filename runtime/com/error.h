// Raised errors of the component world: number, source, description, help file
// and help context travel together as one C++ exception type, the way COM's
// IErrorInfo travels with an HRESULT. The late-bound boundary and the program
// turn them back into values.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace rt {

// Well-known error numbers of the automation runtime that callers test for.
inline constexpr int32_t kErrInvalidProcCall = 5;       // invalid procedure call or argument
inline constexpr int32_t kErrOverflow = 6;              // overflow
inline constexpr int32_t kErrSubscript = 9;             // subscript out of range
inline constexpr int32_t kErrTypeMismatch = 13;         // type mismatch
inline constexpr int32_t kErrObjectRequired = 424;      // object required
inline constexpr int32_t kErrCannotCreate = 429;        // component can't create object
inline constexpr int32_t kErrNotSupported = 438;        // object doesn't support this property or method
inline constexpr int32_t kErrArgNotOptional = 449;      // argument not optional
inline constexpr int32_t kErrDuplicateKey = 457;        // key already associated with an element
inline constexpr int32_t kErrInvalidUseOfNull = 94;     // invalid use of Null
inline constexpr int32_t kErrObjectNotSet = 91;         // object variable not set
inline constexpr int32_t kErrWrongArgCount = 450;       // wrong number of arguments

// The one exception type of the product. Thread-safe to copy; immutable once thrown
// except through the setters used while chaining.
class ComError : public std::runtime_error {
 public:
  ComError(int32_t number, std::string source, std::string description,
           std::string help_file = "", int32_t help_context = 0);

  int32_t Number() const { return number_; }
  const std::string& Source() const { return source_; }
  const std::string& Description() const { return description_; }
  const std::string& HelpFile() const { return help_file_; }
  int32_t HelpContext() const { return help_context_; }

 private:
  int32_t number_;
  std::string source_;
  std::string description_;
  std::string help_file_;
  int32_t help_context_;
};

// Where an operation's own tag stands relative to the caught source when it raises
// a caught error again.
enum class TagOrder { kTagFirst, kTagLast };

// Raises `caught` again with its number and description, the source being the
// caught source and `tag` joined by CR LF in the given order. Help file and help
// context are carried over only when `keep_help` is true. Never returns.
[[noreturn]] void Rethrow(const ComError& caught, const std::string& tag, TagOrder order,
                          bool keep_help);

// Raises 6, "Overflow", with no source: a number outside its type's range.
[[noreturn]] void RaiseOverflow();

// Converts any exception in flight into a ComError (a std::exception becomes number
// 440 with its what() as description). Call only inside a catch block.
ComError CurrentAsComError();

// The pending error of the calling thread, the counterpart of VB's Err object: the
// last error caught and not cleared. Thread-local.
struct PendingError {
  int32_t number = 0;
  std::string source;
  std::string description;
  std::string help_file;
  int32_t help_context = 0;
};
PendingError& Err();
void SetPendingError(const ComError& error);
void ClearPendingError();

}  // namespace rt
