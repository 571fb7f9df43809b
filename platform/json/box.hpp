// An optional value held behind a pointer: an absent record costs one pointer, not its size,
// and a list entry the service sent as null stays absent rather than becoming an empty record.
// Its interface follows std::optional so that code written against one reads the same.
#pragma once

#include <concepts>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform::json {

template <class T>
class Box {
 public:
  using value_type = T;

  Box() noexcept = default;
  Box(std::nullopt_t) noexcept {}  // NOLINT: implicit, like std::optional's
  Box(const T& value) : ptr_(std::make_unique<T>(value)) {}  // NOLINT
  Box(T&& value) : ptr_(std::make_unique<T>(std::move(value))) {}  // NOLINT
  Box(const std::optional<T>& value) {  // NOLINT
    if (value) ptr_ = std::make_unique<T>(*value);
  }
  Box(const Box& other) : ptr_(other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr) {}
  Box(Box&&) noexcept = default;
  ~Box() = default;

  Box& operator=(const Box& other) {
    if (this != &other) {
      if (!other.ptr_) {
        ptr_.reset();
      } else if (ptr_) {
        *ptr_ = *other.ptr_;
      } else {
        ptr_ = std::make_unique<T>(*other.ptr_);
      }
    }
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  Box& operator=(std::nullopt_t) noexcept {
    ptr_.reset();
    return *this;
  }
  // A template, as std::optional's, so that `box = {}` picks the move above and empties.
  template <class U = T>
    requires std::same_as<std::remove_cvref_t<U>, T>
  Box& operator=(U&& value) {
    if (ptr_) {
      *ptr_ = std::forward<U>(value);
    } else {
      ptr_ = std::make_unique<T>(std::forward<U>(value));
    }
    return *this;
  }

  bool has_value() const noexcept { return ptr_ != nullptr; }
  explicit operator bool() const noexcept { return ptr_ != nullptr; }

  T& operator*() & { return *ptr_; }
  const T& operator*() const& { return *ptr_; }
  T&& operator*() && { return std::move(*ptr_); }
  T* operator->() { return ptr_.get(); }
  const T* operator->() const { return ptr_.get(); }

  T& value() & { return checked(), *ptr_; }
  const T& value() const& { return checked(), *ptr_; }
  template <class U>
  T value_or(U&& fallback) const& {
    return ptr_ ? *ptr_ : static_cast<T>(std::forward<U>(fallback));
  }

  template <class... Args>
  T& emplace(Args&&... args) {
    ptr_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *ptr_;
  }
  void reset() noexcept { ptr_.reset(); }

  friend bool operator==(const Box& box, std::nullopt_t) noexcept { return !box.ptr_; }
  friend bool operator==(const Box& a, const Box& b)
    requires std::equality_comparable<T>
  {
    if (!a.ptr_ || !b.ptr_) return !a.ptr_ && !b.ptr_;
    return *a.ptr_ == *b.ptr_;
  }

 private:
  void checked() const {
    if (!ptr_) throw std::bad_optional_access();
  }
  std::unique_ptr<T> ptr_;
};

// The present entries of a list of boxes, as references to their values: a table gives an
// absent entry no row. An absent list has no entries.
template <class T>
class PresentEntries {
 public:
  using Boxes = std::vector<Box<T>>;
  explicit PresentEntries(const Boxes* list) : list_(list) {}

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;
    iterator() = default;
    iterator(typename Boxes::const_iterator at, typename Boxes::const_iterator end) : at_(at), end_(end) {
      settle();
    }
    const T& operator*() const { return **at_; }
    const T* operator->() const { return &**at_; }
    iterator& operator++() {
      ++at_;
      settle();
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator& other) const { return at_ == other.at_; }

   private:
    void settle() {
      while (at_ != end_ && !at_->has_value()) ++at_;
    }
    typename Boxes::const_iterator at_{};
    typename Boxes::const_iterator end_{};
  };

  // An absent list is two equal empty iterators: a static empty list instead would cost
  // every start its initialisation, once for each type of entry.
  iterator begin() const { return list_ ? iterator(list_->begin(), list_->end()) : iterator(); }
  iterator end() const { return list_ ? iterator(list_->end(), list_->end()) : iterator(); }
  bool empty() const { return begin() == end(); }

 private:
  const Boxes* list_;  // null: absent
};

template <class T>
PresentEntries<T> present(const std::vector<Box<T>>& list) {
  return PresentEntries<T>(&list);
}
template <class T>
PresentEntries<T> present(const std::optional<std::vector<Box<T>>>& list) {
  return PresentEntries<T>(list ? &*list : nullptr);
}

}  // namespace platform::json
