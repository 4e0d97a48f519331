#pragma once
// Weak references to scene objects and components.
//
// Every scene object and component registers in one slot table when it is made. A `Ref<T>` keeps
// the slot index and the slot's generation; destroying the object bumps the generation, so every
// `Ref` that still names it reads as unset from then on — in lists of cats, in single-instance
// statics, in markers — and a stale reference is detected, never dereferenced.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace cc {

class Object;

/// A slot index and the generation it was taken at. The default value names nothing.
struct Handle {
  uint32_t index = 0;
  uint32_t generation = 0;
  friend bool operator==(Handle, Handle) = default;
};

/// The process-wide slot table. Main thread only.
class ObjectTable {
 public:
  /// Registers a live object and returns its handle. [Limit: about 4 billion live objects]
  Handle add(Object* object);
  /// Forgets the object: every handle to it reads as null from now on.
  void remove(Handle handle);
  /// The live object, or null when the handle is unset or stale.
  Object* get(Handle handle) const {
    if (handle.index == 0 || handle.index >= slots_.size()) return nullptr;
    const Slot& slot = slots_[handle.index];
    return slot.generation == handle.generation ? slot.object : nullptr;
  }
  /// Number of live objects.
  size_t size() const { return live_; }

 private:
  struct Slot {
    Object* object = nullptr;
    uint32_t generation = 1;
  };
  // Slot 0, made with the first object, is never used, so {0, 0} is "none". Empty to begin with,
  // so that the table is made before any code runs (see objectTable).
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  size_t live_ = 0;
};

namespace detail {
// Constant-initialized: made before anything that registers, gone after it, and read without the
// check for a first use that a function's static costs at every read of a `Ref`.
inline constinit ObjectTable theObjectTable;
}  // namespace detail

/// The one table; inline, for it is looked up on every read of a `Ref`.
inline ObjectTable& objectTable() { return detail::theObjectTable; }

/// Base of everything a `Ref` can name. Registers itself for its whole lifetime.
class Object {
 public:
  Object() : handle_(objectTable().add(this)) {}
  virtual ~Object() { objectTable().remove(handle_); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  Handle handle() const { return handle_; }

 private:
  Handle handle_;
};

/// A weak reference: reads as null once its object is destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) : handle_(object ? static_cast<const Object*>(object)->handle() : Handle{}) {}
  template <class U>
    requires std::is_base_of_v<T, U>
  Ref(const Ref<U>& other) : Ref(other.get()) {}

  /// The object, or null when unset or destroyed.
  T* get() const { return static_cast<T*>(objectTable().get(handle_)); }
  /// Dereferencing an unset reference is a programming error.
  T* operator->() const {
    T* object = get();
    assert(object && "dereferenced a destroyed or unset reference");
    return object;
  }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const { return get() != nullptr; }
  /// Two references are equal when they name the same live object or are both unset.
  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }
  Handle handle() const { return handle_; }

 private:
  Handle handle_;
};

}  // namespace cc
