#include "engine/assets.h"

#include <atomic>
#include <cmath>

namespace cc {

uint64_t nextAssetId() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

float srgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

void Mesh::readyToDraw() const {
  if (!pendingBuild_) return;
  // Taken out first: the build may leave another one waiting.
  std::function<void(Mesh&)> build = std::move(pendingBuild_);
  pendingBuild_ = nullptr;
  build(const_cast<Mesh&>(*this));
}

}  // namespace cc
