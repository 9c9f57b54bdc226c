#pragma once
// Where the samples write what they observed: the engine console or the process's standard output.
#include <iosfwd>
#include <string_view>

namespace Corvane::Lite::Samples {

class ILogger {
  public:
    virtual ~ILogger() = default;
    /// Writes one message.
    virtual void Log(std::string_view message) = 0;
};

/// Writes to the engine console (an information line).
class EngineLog final : public ILogger {
  public:
    /// Writes the message as a console line.
    void Log(std::string_view message) override;
};

/// Writes each message as one line to a stream, standard output unless told otherwise, and to
/// the run trace (kind "log", name "stdout").
class ConsoleLog final : public ILogger {
  public:
    /// Writes to standard output.
    ConsoleLog();
    /// Writes to `out` (tests); the stream must outlive this logger.
    explicit ConsoleLog(std::ostream& out);
    /// Writes the message and a line end, flushed so it interleaves with other output in order.
    void Log(std::string_view message) override;

  private:
    std::ostream* _out;
};

}  // namespace Corvane::Lite::Samples
