#include "engine/assets.h"

#include <atomic>

namespace cc {

uint64_t nextAssetId() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace cc
