// Byte sources for request bodies and uploads. Output goes to std::ostream; inputs come
// through Reader so that a regular file can say its size and be streamed, not slurped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.hpp"

namespace platform::io {

class Reader {
 public:
  virtual ~Reader() = default;
  // Reads up to n bytes; 0 means the end.
  virtual Result<size_t> read(char* buf, size_t n) = 0;
  // The bytes left to read when they are known in advance (a regular file), else none.
  virtual std::optional<uint64_t> remainingSize() const { return std::nullopt; }
};

// Called first in main. On Windows the standard streams become binary (text mode would turn
// every "\n" of an answer into "\r\n") and a console shows our UTF-8 as text; elsewhere a
// closed standard descriptor is opened on the null device, where writes fail.
void initStandardStreams();

// The command line as UTF-8: on Windows from its UTF-16 form, not the ANSI code page.
std::vector<std::string> commandLine(int argc, char** argv);

// The most that is read whole from a source whose size is not known ahead (standard input, a
// pipe, a device): room for any request body, and flat memory for a source that never ends.
inline constexpr uint64_t kMaxUnsizedBytes = uint64_t{64} << 20;

// The payload of readAll's error once the source has more than its limit.
struct TooLarge {
  uint64_t limit = 0;
};

// Reads everything that is left; a source with more than `limit` bytes fails with a TooLarge
// error once the byte past it arrives. Memory never passes the limit plus one read's worth.
Result<std::string> readAll(Reader& r, uint64_t limit = UINT64_MAX);

// A reader over bytes held in memory.
class StringReader : public Reader {
 public:
  explicit StringReader(std::string data) : data_(std::move(data)) {}
  Result<size_t> read(char* buf, size_t n) override;
  std::optional<uint64_t> remainingSize() const override { return data_.size() - pos_; }

 private:
  std::string data_;
  size_t pos_ = 0;
};

}  // namespace platform::io
