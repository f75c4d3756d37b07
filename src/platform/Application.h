#pragma once

namespace vardek::platform {

// The one application object of a loaded driver library. It has a name (none by default)
// and no behaviour of its own; the driver derives its object from it.
class Application {
 public:
  explicit Application(const char* name = nullptr) : name_(name) {}
  virtual ~Application() = default;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  const char* name() const { return name_; }

 private:
  const char* name_;
};

}  // namespace vardek::platform
