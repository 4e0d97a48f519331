#include "engine/assets.h"

#include <atomic>

namespace cc {

uint64_t nextAssetId() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

void Mesh::readyToDraw() const {
  if (!pendingBuild_) return;
  // Taken out first: the build may leave another one waiting.
  std::function<void(Mesh&)> build = std::move(pendingBuild_);
  pendingBuild_ = nullptr;
  build(const_cast<Mesh&>(*this));
}

}  // namespace cc
