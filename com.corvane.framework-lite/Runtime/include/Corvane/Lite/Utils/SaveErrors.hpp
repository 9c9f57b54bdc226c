#pragma once
// The errors the save store raises. Key and file-name errors are argument errors with fixed
// messages; the other two come from reading a value back.
#include <stdexcept>
#include <string>

namespace Corvane::Lite::Utils {

/// A key or file name the store refuses; what() is the fixed message.
class ArgumentError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

/// Stored text that cannot be decoded as the asked type, raised only when the default is null.
class SaveDecodeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// Both the stored value and the default are null.
class SaveNullValueError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace Corvane::Lite::Utils
