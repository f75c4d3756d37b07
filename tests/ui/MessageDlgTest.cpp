#include "ui/CMessageDlg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DriverFixture.h"

namespace vardek {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class MessageDlgTest : public test::DriverFixture {
 protected:
  MessageDlgTest() { SetUpHost(); }
};

TEST_F(MessageDlgTest, ShowsEachTextAtOnceWhileItExists) {
  CMessageDlg window;
  window.SetText("before");  // no window yet: nothing to show
  ASSERT_EQ(window.CreateWindow(), 1);
  auto windows = host.Windows();
  ASSERT_EQ(windows.size(), 1U);
  EXPECT_FALSE(windows[0].visible);  // created hidden
  EXPECT_EQ(windows[0].caption, " Driver Message");
  window.Show();
  window.SetText("Connecting COM3......");
  window.SetText("Connecting COM4......");
  window.DestroyWindow();
  window.SetText("after");
  windows = host.Windows();
  EXPECT_TRUE(windows[0].destroyed);
  EXPECT_THAT(windows[0].repaints, ElementsAre("Connecting COM3......", "Connecting COM4......"));
}

TEST_F(MessageDlgTest, WithoutAScreenNothingIsCreatedOrShown) {
  SetHostUi(nullptr);
  CMessageDlg window;
  EXPECT_EQ(window.CreateWindow(), 0);
  window.Show();
  window.SetText("Connecting COM3......");
  window.DestroyWindow();
  EXPECT_THAT(host.Windows(), IsEmpty());
}

}  // namespace
}  // namespace vardek
