#pragma once
// Engine modules that live as long as their runtime (physics, navigation). Their headers include
// this one, not the runtime's, so code that uses a module never sees the runtime's internals.

namespace cc {

class Runtime;

/// An engine module that lives as long as its runtime (physics, navigation): made on first use
/// by `Runtime::system<T>()`, with a constructor taking the runtime.
class System {
 public:
  virtual ~System() = default;
};

}  // namespace cc
