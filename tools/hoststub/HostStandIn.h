#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hoststub/DriverLibrary.h"
#include "hoststub/MainWindow.h"
#include "vardek/host_interface.h"

namespace vardek::hoststub {

// Plays the host debugger for a loaded deliverable: its main window, its callback, its
// project record, PC variable and breakpoint list, and its user interface. It records
// everything the driver hands back. One stand-in is active per process at a time (the
// driver's callback carries no context).
class HostStandIn {
 public:
  static constexpr std::uint32_t kHostMessage = 0x4711;

  struct WindowMessage {
    bool posted = false;
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    std::string text;       // for the print messages 6 and 12
    SerialRecord serial{};  // for message 3
  };
  struct CallbackCall {
    std::uint32_t code = 0;
    std::string text;               // for the text codes 4 and 8
    ProgressRecord progress{};      // for code 2
    RegisterViewDescriptor view{};  // for code 3
  };
  struct MessageBox {
    std::string text;
    std::string caption;  // empty for the default title
    std::uint32_t type = 0;
    void* owner = nullptr;  // the window the box is modal to, null for none
  };
  // The save-file dialog: what the driver asked.
  struct SaveFileRequest {
    std::string title;
    std::string filter;
  };

  // Hears what the driver hands back as it happens, on the thread that hands it (a run's
  // messages arrive on the thread waiting in the go). Called without the stand-in's lock.
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void OnWindowMessage(const WindowMessage& /*message*/) {}
    virtual void OnCallback(const CallbackCall& /*call*/) {}
    // The answer to a message box; none takes the queued answer (or OK).
    virtual std::optional<int> OnMessageBox(const MessageBox& /*box*/) { return std::nullopt; }
    // The next download block (callback 15); null leaves it to SetDownloadBlocks.
    virtual const DownloadBlock* OnNextBlock(const DownloadBlock* /*last*/) { return nullptr; }
    // The path the user chose in a save-file dialog, an empty one when the user cancelled;
    // none takes the queued answer (or cancels).
    virtual std::optional<std::string> OnSaveFile(const SaveFileRequest& /*request*/) {
      return std::nullopt;
    }
  };

  explicit HostStandIn(DriverExports& driver);
  ~HostStandIn();
  HostStandIn(const HostStandIn&) = delete;
  HostStandIn& operator=(const HostStandIn&) = delete;

  DriverExports& driver() { return driver_; }

  // Hands over window, message number, callback, breakpoint list, PC variable and the
  // project record (EnumUv351 code 2), and installs the recording user interface.
  void SetUp(const std::string& projectFolder, const std::string& optionText = "");
  std::uint32_t Init(std::uint32_t code, std::uintptr_t argument = 0);
  std::uint32_t StartSession() { return Init(0x100); }
  std::uint32_t EndSession() { return Init(0x40C); }

  // What the driver handed back.
  std::vector<WindowMessage> Messages() const;
  std::vector<CallbackCall> Callbacks() const;
  std::vector<MessageBox> MessageBoxes() const;
  std::vector<std::string> OutputLines() const;   // callback 8 texts
  std::vector<std::string> PrintedTexts() const;  // window messages 6 and 12
  int CountMessages(std::uintptr_t wParam) const;
  int beeps() const;
  int dispatches() const;
  void ClearRecords();
  void SetListener(Listener* listener);
  // Recording can be switched off for long sessions; the listener still hears everything.
  void SetRecording(bool on);

  // Answers of the next message boxes (VARDEK_IDOK when none is queued).
  void QueueMessageBoxAnswer(int answer);
  // Blocks handed out through callback 15.
  void SetDownloadBlocks(std::vector<DownloadBlock> blocks);

  // The driver's windows as the host shows them.
  struct Window {
    HostDialog* dialog = nullptr;
    const HostDialogOps* ops = nullptr;
    std::string caption;
    bool visible = false;
    bool destroyed = false;
    bool centered = false;
    HostRect rect{};
    std::vector<std::string> repaints;  // the edit texts at each repaint
  };
  std::vector<Window> Windows() const;
  // The edit texts the user saw at every repaint of any window, in order.
  std::vector<std::string> WindowTexts() const;
  // Plays the user of the next modal dialogs; without a script the user cancels them.
  using ModalScript = std::function<void(HostDialog*, const HostDialogOps*)>;
  void SetModalScript(ModalScript script);
  // The handle of the index-th window the driver created.
  void* WindowHandle(std::size_t index);
  // The windows the host showed modal dialogs in, one per run, in order.
  std::vector<Window> ModalWindows() const;
  void* ModalWindowHandle(std::size_t index);
  // The user drags or sizes a window: the host moves it, then tells the driver.
  void UserMovesWindow(void* window, const HostRect& rect);
  void UserResizesWindow(void* window, const HostRect& rect);
  // Client area of a window: its rectangle less a frame of kFrame pixels and a caption bar.
  static constexpr std::int32_t kFrame = 4;
  static constexpr std::int32_t kCaptionBar = 22;
  static constexpr std::int32_t kScreenWidth = 1024;
  static constexpr std::int32_t kScreenHeight = 768;

  // The answers of the next save-file dialogs (the user cancels when none is queued).
  void QueueSaveFileAnswer(std::string path);
  std::vector<SaveFileRequest> SaveFileRequests() const;

  EnumRecord& enumRecord() { return enumRecord_; }
  std::uint32_t pcVariable = 0;
  HostBreakpoint* breakpointList = nullptr;
  void* activeDialog = nullptr;

 private:
  static void VARDEK_CALL Post(HostWindow* window, std::uint32_t message, std::uintptr_t wParam,
                               std::intptr_t lParam);
  static std::intptr_t VARDEK_CALL Send(HostWindow* window, std::uint32_t message,
                                        std::uintptr_t wParam, std::intptr_t lParam);
  static std::uintptr_t VARDEK_CALL Callback(std::uint32_t code, std::uintptr_t argument);
  static std::int32_t VARDEK_CALL OnMessageBox(void* context, void* owner, const char* text,
                                               const char* caption, std::uint32_t type);
  static void VARDEK_CALL OnBeep(void* context, std::uint32_t type);
  static std::int32_t VARDEK_CALL OnDispatch(void* context);
  static intptr_t VARDEK_CALL OnRunModal(void* context, HostDialog* dialog,
                                         const HostDialogOps* ops);
  static void* VARDEK_CALL OnCreateWindow(void* context, HostDialog* dialog,
                                          const HostDialogOps* ops, std::int32_t visible);
  static void VARDEK_CALL OnShowWindow(void* context, void* window, std::int32_t show);
  static void VARDEK_CALL OnMoveWindow(void* context, void* window, const HostRect* rect);
  static void VARDEK_CALL OnGetWindowRect(void* context, void* window, HostRect* rect);
  static void VARDEK_CALL OnRedrawWindow(void* context, void* window);
  static void VARDEK_CALL OnDestroyWindow(void* context, void* window);
  static void VARDEK_CALL OnCenterWindow(void* context, void* window);
  static void VARDEK_CALL OnGetClientRect(void* context, void* window, HostRect* rect);
  static std::int32_t VARDEK_CALL OnSaveFile(void* context, void* owner, const char* title,
                                             const char* filter, char* path,
                                             std::uint32_t pathSize);

  void Record(bool posted, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

  DriverExports& driver_;
  HostWindow window_{};
  HostUi ui_{};
  EnumRecord enumRecord_{};
  std::string projectFolder_;

  mutable std::mutex mutex_;
  std::vector<WindowMessage> messages_;
  std::vector<CallbackCall> callbacks_;
  std::vector<MessageBox> boxes_;
  std::deque<int> boxAnswers_;
  std::vector<DownloadBlock> blocks_;
  std::deque<Window> windows_;  // stable addresses: they are the window handles
  std::deque<Window> modalWindows_;
  ModalScript modalScript_;
  std::vector<SaveFileRequest> saveRequests_;
  std::deque<std::string> saveAnswers_;
  int beeps_ = 0;
  int dispatches_ = 0;
  Listener* listener_ = nullptr;
  bool recording_ = true;
  // Last: on Windows its thread records until it goes.
  MainWindow mainWindow_{window_,
                         [this](bool posted, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) { Record(posted, message, wParam, lParam); }};
};

}  // namespace vardek::hoststub
