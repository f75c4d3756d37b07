#include "ui/CMessageDlg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DriverFixture.h"
#include "hoststub/DialogView.h"

// Rectangles compare and print in the host record's own namespace, where lookup finds them.
static bool operator==(const HostRect& a, const HostRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Only gtest uses this, to print rectangles in failure messages, so it may go unused.
[[maybe_unused]] static void PrintTo(const HostRect& r, std::ostream* out) {
  *out << '{' << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom << '}';
}

namespace vardek {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class MessageDlgTest : public test::DriverFixture {
 protected:
  MessageDlgTest() { SetUpHost(); }
};

// Text set before creation or after destruction reaches no window. So the repaints hold exactly
// the two texts set while the window existed.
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

#if !defined(_WIN32)  // on Windows the default is the system's own user interface
// With no host user interface, CreateWindow returns 0, and the calls after it create no window.
TEST_F(MessageDlgTest, WithoutAScreenNothingIsCreatedOrShown) {
  SetHostUi(nullptr);
  CMessageDlg window;
  EXPECT_EQ(window.CreateWindow(), 0);
  window.Show();
  window.SetText("Connecting COM3......");
  window.DestroyWindow();
  EXPECT_THAT(host.Windows(), IsEmpty());
}
#endif

class MessageWindowEventsTest : public MessageDlgTest {
 protected:
  // Creating and showing the window here gives every test a live window. full keeps the rectangle
  // from before any event, the baseline that the roll-up tests return to.
  MessageWindowEventsTest() {
    EXPECT_EQ(window.CreateWindow(), 1);
    window.Show();
    handle = host.WindowHandle(0);
    full = Rect();
  }
  HostRect Rect() const { return host.Windows().at(0).rect; }
  hoststub::DialogView View() const {
    const auto w = host.Windows().at(0);
    return hoststub::DialogView(w.dialog, w.ops);
  }

  int parentWindow = 0;
  // The parent pointer is only compared by the tests, so any address serves.
  CMessageDlg window{&parentWindow};
  void* handle = nullptr;
  HostRect full{};
};

// The template lacks the visible style, so Show decides when the window appears. It carries the
// sizing style, so the user can resize it.
TEST_F(MessageWindowEventsTest, CreatedUnderItsParentWithTheTemplateStyles) {
  EXPECT_EQ(View().Parent(), &parentWindow);
  const HostDialogTemplate& t = View().Template();
  EXPECT_EQ(t.style & VARDEK_DLG_VISIBLE, 0U);
  EXPECT_NE(t.style & VARDEK_DLG_SIZING, 0U);
  EXPECT_EQ(View().Control(CMessageDlg::kTextBoxId).textColor, CMessageDlg::kTextColor);
}

// Rolled up, the window keeps its top edge and loses only its client height, so only the frame and
// the caption bar are left. The second toggle gives back the full rectangle.
TEST_F(MessageWindowEventsTest, CloseBoxRollsUpToTheCaptionAndBack) {
  const int clientHeight =
      full.bottom - full.top - hoststub::HostStandIn::kFrame - hoststub::HostStandIn::kCaptionBar;
  View().CloseBox();
  EXPECT_EQ(window.collapsed, 1);
  EXPECT_EQ(Rect(), (HostRect{full.left, full.top, full.right, full.bottom - clientHeight}));
  EXPECT_FALSE(host.Windows()[0].destroyed);
  View().Cancel();  // Esc does the same
  EXPECT_EQ(window.collapsed, 0);
  EXPECT_EQ(Rect(), full);
}

// Moved to (40, 30) while rolled up, the window unrolls at that place with its full height. So the
// height kept from before the roll-up wins over the rolled height it had during the move.
TEST_F(MessageWindowEventsTest, RolledUpWindowMovedComesBackAtTheNewPlaceWithItsHeight) {
  View().CloseBox();
  const int rolledHeight = Rect().bottom - Rect().top;
  host.UserMovesWindow(handle, HostRect{40, 30, 40 + full.right - full.left, 30 + rolledHeight});
  View().CloseBox();
  EXPECT_EQ(Rect(), (HostRect{40, 30, 40 + full.right - full.left, 30 + full.bottom - full.top}));
}

// OK changes nothing: the window does not roll up, does not close, and keeps its text.
TEST_F(MessageWindowEventsTest, EnterDoesNothing) {
  window.SetText("Connecting COM3......");
  View().Ok();
  EXPECT_EQ(window.collapsed, 0);
  EXPECT_EQ(Rect(), full);
  EXPECT_FALSE(host.Windows()[0].destroyed);
  EXPECT_EQ(View().Control(CMessageDlg::kTextBoxId).text, "Connecting COM3......");
}

TEST_F(MessageWindowEventsTest, TextBoxFillsTheClientAreaAfterASize) {
  EXPECT_FALSE(View().Control(CMessageDlg::kTextBoxId).placed);
  host.UserResizesWindow(handle, HostRect{0, 0, 308, 226});
  const auto box = View().Control(CMessageDlg::kTextBoxId);
  EXPECT_TRUE(box.placed);
  EXPECT_EQ(box.placement, (HostRect{0, 0, 300, 200}));
}

// Widening the window by 50 while it is rolled up changes only the width. When it unrolls, it gets
// the full height back with the new right edge.
TEST_F(MessageWindowEventsTest, SizingWhileRolledUpKeepsTheFullHeight) {
  View().CloseBox();
  const HostRect rolled = Rect();
  host.UserResizesWindow(handle,
                         HostRect{rolled.left, rolled.top, rolled.right + 50, rolled.bottom});
  View().CloseBox();
  EXPECT_EQ(Rect(), (HostRect{full.left, full.top, full.right + 50, full.bottom}));
}

}  // namespace
}  // namespace vardek
