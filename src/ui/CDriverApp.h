#pragma once

#include "platform/Application.h"

namespace vardek {

// The driver's application object: constructed with no name when the library is loaded,
// destroyed when it is unloaded; nothing of its own.
class CDriverApp : public platform::Application {
 public:
  CDriverApp() : Application(nullptr) {}
};

CDriverApp& DriverApp();

}  // namespace vardek
