#pragma once
// An ordered list of object references: member count, member at a 0-based
// offset, replacement at an offset, append at the end, and a visit from first
// to last. The list does not own its members.
#include <cstddef>
#include <vector>

namespace platform {

template <class T>
class List {
 public:
  size_t getCount() const { return members_.size(); }
  T* atOffset(size_t offset) const { return members_[offset]; }
  void atOffsetPut(size_t offset, T* member) { members_[offset] = member; }
  void addLast(T* member) { members_.push_back(member); }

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
