/*
 * Gives objects slots in the table and takes them back, reusing the most recently freed slot
 * before growing.
 */
#include "engine/handle.h"

namespace cc {

Handle ObjectTable::add(Object* object) {
  uint32_t index;
  if (slots_.empty()) slots_.emplace_back();
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  slots_[index].object = object;
  ++live_;
  return {index, slots_[index].generation};
}

void ObjectTable::remove(Handle handle) {
  // A second removal with the same handle stops here, before the slot is freed twice.
  if (get(handle) == nullptr) return;
  Slot& slot = slots_[handle.index];
  slot.object = nullptr;
  ++slot.generation;
  free_.push_back(handle.index);
  --live_;
}

}  // namespace cc
