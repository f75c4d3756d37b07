#include "ui/CDriverApp.h"

namespace vardek {
namespace {

CDriverApp theApp;

}  // namespace

CDriverApp& DriverApp() { return theApp; }

}  // namespace vardek
