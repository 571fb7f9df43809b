// A parsed document that is freed without taking memory. nlohmann's own teardown of an array
// or object first gathers its children in a list as long as the array: when memory has run
// out, that allocation fails inside a destructor and the program aborts. Here the deepest
// values go first, so each array or object is empty by the time it is freed.
#pragma once

#include <nlohmann/json.hpp>

namespace platform::json {

// Frees what the value holds, leaving it null; allocates nothing. It recurses once per level,
// so it is for documents as deep as the reader walks (parsed ones, and small ones of code).
void release(nlohmann::json& value) noexcept;

class Document {
 public:
  Document() = default;
  explicit Document(nlohmann::json value) noexcept : value_(std::move(value)) {}
  Document(Document&& other) noexcept = default;
  Document& operator=(Document&& other) noexcept {
    if (this != &other) {
      release(value_);
      value_ = std::move(other.value_);
    }
    return *this;
  }
  ~Document() { release(value_); }

  nlohmann::json& operator*() { return value_; }
  const nlohmann::json& operator*() const { return value_; }
  nlohmann::json* operator->() { return &value_; }
  const nlohmann::json* operator->() const { return &value_; }
  // The value itself, for an owner that frees it in its own way.
  nlohmann::json take() && { return std::move(value_); }

 private:
  nlohmann::json value_;
};

}  // namespace platform::json
