// One QApplication for all tests, created through the program's own entry.
#include <gtest/gtest.h>

#include <QtGlobal>

#include "QtTestSupport.h"
#include "ui/qt/QtFrontEnd.h"

namespace {
IFrontEnd* g_pFrontEnd = nullptr;
}  // namespace

IFrontEnd& TheFrontEnd() { return *g_pFrontEnd; }

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Test discovery runs this program too, with no display to open.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::unique_ptr<IFrontEnd> pFrontEnd =
      CreateQtFrontEnd(argc, argv, false);  // the tests catch the signals themselves
  g_pFrontEnd = pFrontEnd.get();
  return RUN_ALL_TESTS();
}
