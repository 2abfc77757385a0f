#pragma once
// An ordered list of object references: member count, member at a 0-based
// offset, replacement at an offset, append at the end, and a visit from first
// to last. The list does not own its members.
//
// Every list is also a probe-able object of class "List" (ListBase): a window
// on it shows its count and its members, and an operation that takes a list
// takes any list dropped onto it, whatever its members' class.
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Object.h"

namespace platform {

class ListBase : public Object {
 public:
  std::string_view className() const override { return "List"; }

  virtual size_t getCount() const = 0;
  // The member at `offset` as an object; null past the end (and for members
  // that are no objects).
  virtual Object* objectAtOffset(size_t offset) const = 0;
  // Exchanges the members at two offsets, both below getCount().
  virtual void swapMembers(size_t first, size_t second) = 0;
};

template <class T>
class List final : public ListBase {
 public:
  size_t getCount() const override { return members_.size(); }
  T* atOffset(size_t offset) const { return members_[offset]; }
  void atOffsetPut(size_t offset, T* member) { members_[offset] = member; }
  void addLast(T* member) { members_.push_back(member); }
  // Room for `count` members in all (a hint; throws std::bad_alloc as an
  // append would).
  void reserve(size_t count) { members_.reserve(count); }

  Object* objectAtOffset(size_t offset) const override {
    if constexpr (std::is_base_of_v<Object, T>) {
      return offset < members_.size() ? members_[offset] : nullptr;
    } else {
      return nullptr;
    }
  }
  void swapMembers(size_t first, size_t second) override { std::swap(members_[first], members_[second]); }

  // Visits the members as the list stands when the visit starts.
  template <class F>
  void forEach(F&& visit) const {
    const size_t count = members_.size();
    for (size_t i = 0; i < count; ++i) visit(members_[i]);
  }

  auto begin() const { return members_.begin(); }
  auto end() const { return members_.end(); }

 private:
  std::vector<T*> members_;
};

}  // namespace platform
