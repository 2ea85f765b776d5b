// The in-memory registry that discovery tests build.
#include <gtest/gtest.h>

#include "ports/machine/MemoryRegistry.h"

namespace {

// Builds a small registry tree, then walks it through key handles, checking the result code of
// each way a lookup can end.
TEST(MemoryRegistryTest, OpensEnumeratesAndReadsLikeTheSystemRegistry) {
  CMemoryRegistry reg;
  reg.SetValue("HARDWARE\\DEVICEMAP\\SERIALCOMM", "\\Device\\Serial0", "COM1");
  reg.SetValue("HARDWARE\\DEVICEMAP\\SERIALCOMM", "Count", "2", REG_DWORD);
  reg.AddKey("SYSTEM\\Enum\\USB");

  IRegistryView::Key key = 0;
  // Set in upper case and opened in lower case: key paths match without regard to case.
  ASSERT_EQ(reg.OpenKey(IRegistryView::ROOT, "hardware\\devicemap\\serialcomm", key), RegResult::Ok);
  std::string name;
  EXPECT_EQ(reg.EnumValue(key, 0, name), RegResult::Ok);
  EXPECT_EQ(name, "\\Device\\Serial0");
  // Two values were set, at indexes 0 and 1, so 2 is the first past the end.
  EXPECT_EQ(reg.EnumValue(key, 2, name), RegResult::NoMoreItems);
  std::string value;
  EXPECT_EQ(reg.QueryString(key, "\\DEVICE\\SERIAL0", value), RegResult::Ok);
  EXPECT_EQ(value, "COM1");
  EXPECT_EQ(reg.QueryString(key, "Count", value), RegResult::WrongType);
  EXPECT_EQ(reg.QueryString(key, "Missing", value), RegResult::NotFound);
  reg.CloseKey(key);
  // A closed handle gives Error, not NoMoreItems, so it can't pass for an empty key.
  EXPECT_EQ(reg.EnumValue(key, 0, name), RegResult::Error);

  IRegistryView::Key system = 0;
  ASSERT_EQ(reg.OpenKey(IRegistryView::ROOT, "SYSTEM", system), RegResult::Ok);
  // AddKey named only the full path; its parents exist too, and enumeration gives direct children
  // only.
  EXPECT_EQ(reg.EnumKey(system, 0, name), RegResult::Ok);
  EXPECT_EQ(name, "Enum");
  EXPECT_EQ(reg.EnumKey(system, 1, name), RegResult::NoMoreItems);
  IRegistryView::Key usb = 0;
  EXPECT_EQ(reg.OpenKey(system, "Enum\\USB", usb), RegResult::Ok);
  EXPECT_EQ(reg.OpenKey(system, "Enum\\PCI", usb), RegResult::NotFound);
  // The failed open clears the handle left by the successful one above.
  EXPECT_EQ(usb, 0);
}

}  // namespace
