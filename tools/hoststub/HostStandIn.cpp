/*
 * Stands in for the host debugger around a loaded driver. The constructor fills the window record
 * and the user-interface table with static trampolines whose context is this object. SetUp then
 * hands these, the callback and the addresses of the public members to the driver through Init.
 * Each entry point the driver calls copies what it receives into a record under mutex_, appends it
 * only while recording is on (except save requests), and then tells the listener outside the lock.
 * Where the driver wants an answer, the listener is asked first and queued or preset answers are
 * the fallback. The accessors return copies, and those built on Messages flush the main window
 * first.
 */
#include "hoststub/HostStandIn.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

namespace vardek::hoststub {
namespace {

std::atomic<HostStandIn*> activeHost{nullptr};

// Turns an integer-passed C string into a std::string, giving an empty string for a zero pointer
// instead of constructing from null.
std::string TextAt(std::uintptr_t pointer) {
  const char* text = reinterpret_cast<const char*>(pointer);
  return text != nullptr ? std::string(text) : std::string();
}

// Writes at most size - 1 bytes and always leaves a terminating zero. For example, with size 8 and
// an 11-character text, 7 bytes are copied and byte 7 stays zero. size must be at least 1, which
// OnSaveFile checks before calling.
void CopyText(char* field, std::size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

}  // namespace

// Every trampoline recovers this object from its context field, so both tables are complete before
// SetUp passes them on. Constructing also makes this the active host for Callback.
HostStandIn::HostStandIn(DriverExports& driver) : driver_(driver) {
  window_.context = this;
  window_.post = &HostStandIn::Post;
  window_.send = &HostStandIn::Send;
  ui_.size = sizeof(HostUi);
  ui_.context = this;
  ui_.messageBox = &HostStandIn::OnMessageBox;
  ui_.beep = &HostStandIn::OnBeep;
  ui_.dispatchMessage = &HostStandIn::OnDispatch;
  ui_.runModal = &HostStandIn::OnRunModal;
  ui_.createWindow = &HostStandIn::OnCreateWindow;
  ui_.showWindow = &HostStandIn::OnShowWindow;
  ui_.moveWindow = &HostStandIn::OnMoveWindow;
  ui_.getWindowRect = &HostStandIn::OnGetWindowRect;
  ui_.redrawWindow = &HostStandIn::OnRedrawWindow;
  ui_.destroyWindow = &HostStandIn::OnDestroyWindow;
  ui_.centerWindow = &HostStandIn::OnCenterWindow;
  ui_.getClientRect = &HostStandIn::OnGetClientRect;
  ui_.saveFileDialog = &HostStandIn::OnSaveFile;
  activeHost = this;
}

HostStandIn::~HostStandIn() {
  if (driver_.SetHostUi != nullptr) driver_.SetHostUi(nullptr);
  HostStandIn* self = this;
  activeHost.compare_exchange_strong(self, nullptr);
}

void HostStandIn::SetUp(const std::string& projectFolder, const std::string& optionText) {
  projectFolder_ = projectFolder;
  enumRecord_.projectFolder = projectFolder_.c_str();
  CopyText(enumRecord_.name, sizeof enumRecord_.name, "Vardek");
  CopyText(enumRecord_.options, sizeof enumRecord_.options, optionText);
  // A Windows driver has no SetHostUi: its dialogs and message boxes are the system's.
  if (driver_.SetHostUi != nullptr) driver_.SetHostUi(&ui_);
  // The last three calls pass the addresses, not the values, of the public activeDialog,
  // breakpointList and pcVariable members. These addresses are handed over before the project
  // record is sent.
  Init(0x30A, mainWindow_.Handle());
  Init(0x311, kHostMessage);
  Init(0x312, reinterpret_cast<std::uintptr_t>(&HostStandIn::Callback));
  Init(0x309, reinterpret_cast<std::uintptr_t>(&activeDialog));
  Init(0x30E, reinterpret_cast<std::uintptr_t>(&breakpointList));
  Init(0x30F, reinterpret_cast<std::uintptr_t>(&pcVariable));
  // Code 2 hands over the project record filled above.
  driver_.EnumUv351(&enumRecord_, 2);
}

// Forwards straight to the driver's AG_Init and returns its answer; nothing is recorded.
std::uint32_t HostStandIn::Init(std::uint32_t code, std::uintptr_t argument) {
  return driver_.AG_Init(code, argument);
}

void HostStandIn::Record(bool posted, std::uint32_t message, std::uintptr_t wParam,
                         std::intptr_t lParam) {
  WindowMessage record{posted, message, wParam, lParam, {}, {}};
  if (wParam == VARDEK_MSG_PRINT || wParam == VARDEK_MSG_PRINT_DOWNLOAD)
    record.text = TextAt(static_cast<std::uintptr_t>(lParam));
  // A serial message whose lParam is 0 keeps the zeroed serial record.
  if (wParam == VARDEK_MSG_SERIAL && lParam != 0)
    record.serial = *reinterpret_cast<const SerialRecord*>(lParam);
  Listener* listener = nullptr;
  {
    const std::lock_guard lock(mutex_);
    listener = listener_;
    if (recording_) messages_.push_back(record);
  }
  if (listener != nullptr) listener->OnWindowMessage(record);
}

void HostStandIn::SetListener(Listener* listener) {
  const std::lock_guard lock(mutex_);
  listener_ = listener;
}

void HostStandIn::SetRecording(bool on) {
  const std::lock_guard lock(mutex_);
  recording_ = on;
}

// Post and Send differ only in the posted flag. Send always answers 0.
void VARDEK_CALL HostStandIn::Post(HostWindow* window, std::uint32_t message, std::uintptr_t wParam,
                                   std::intptr_t lParam) {
  static_cast<HostStandIn*>(window->context)->Record(true, message, wParam, lParam);
}

std::intptr_t VARDEK_CALL HostStandIn::Send(HostWindow* window, std::uint32_t message,
                                            std::uintptr_t wParam, std::intptr_t lParam) {
  static_cast<HostStandIn*>(window->context)->Record(false, message, wParam, lParam);
  return 0;
}

std::uintptr_t VARDEK_CALL HostStandIn::Callback(std::uint32_t code, std::uintptr_t argument) {
  HostStandIn* host = activeHost.load();
  if (host == nullptr) return 0;
  CallbackCall call{code, {}, {}, {}};
  if (code == VARDEK_CB_COMMAND || code == VARDEK_CB_OUTPUT_LINE) call.text = TextAt(argument);
  if (code == VARDEK_CB_PROGRESS && argument != 0)
    call.progress = *reinterpret_cast<const ProgressRecord*>(argument);
  if (code == VARDEK_CB_REGISTER_VIEW && argument != 0)
    call.view = *reinterpret_cast<const RegisterViewDescriptor*>(argument);
  Listener* listener = nullptr;
  {
    const std::lock_guard lock(host->mutex_);
    listener = host->listener_;
    if (host->recording_) host->callbacks_.push_back(call);
  }
  if (listener != nullptr) listener->OnCallback(call);
  // Only the next-block request returns something: the listener's block if it gives one, otherwise
  // the next entry of the list set by SetDownloadBlocks.
  if (code != VARDEK_CB_NEXT_BLOCK) return 0;
  if (listener != nullptr) {
    if (const DownloadBlock* block =
            listener->OnNextBlock(reinterpret_cast<const DownloadBlock*>(argument)))
      return reinterpret_cast<std::uintptr_t>(block);
  }
  const std::lock_guard lock(host->mutex_);
  // The next block after the one given; a block of length 0 ends the download.
  static const DownloadBlock kEnd{};
  const auto* last = reinterpret_cast<const DownloadBlock*>(argument);
  auto& blocks = host->blocks_;
  // A null last starts at block 0, and a last that matches none of blocks_ yields the end marker.
  // For example, with three blocks, last == &blocks[1] gives next 2, while last == &blocks[2]
  // gives 3 and so kEnd. Replacing the list during a download therefore ends it at the next
  // request.
  std::size_t next = 0;
  if (last != nullptr) {
    next = blocks.size();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      if (&blocks[i] == last) next = i + 1;
    }
  }
  return reinterpret_cast<std::uintptr_t>(next < blocks.size() ? &blocks[next] : &kEnd);
}

// A null text or caption becomes an empty string. The listener's answer wins and leaves the queue
// untouched; otherwise the oldest queued answer is used up, and with an empty queue the box
// answers VARDEK_IDOK.
std::int32_t VARDEK_CALL HostStandIn::OnMessageBox(void* context, void* owner, const char* text,
                                                   const char* caption, std::uint32_t type) {
  auto* host = static_cast<HostStandIn*>(context);
  const MessageBox box{text != nullptr ? text : "", caption != nullptr ? caption : "", type, owner};
  Listener* listener = nullptr;
  {
    const std::lock_guard lock(host->mutex_);
    listener = host->listener_;
    if (host->recording_) host->boxes_.push_back(box);
  }
  if (listener != nullptr) {
    if (const auto answer = listener->OnMessageBox(box)) return *answer;
  }
  const std::lock_guard lock(host->mutex_);
  if (host->boxAnswers_.empty()) return VARDEK_IDOK;
  const int answer = host->boxAnswers_.front();
  host->boxAnswers_.pop_front();
  return answer;
}

// The beep type is ignored, and beeps are counted whether or not recording is on.
void VARDEK_CALL HostStandIn::OnBeep(void* context, std::uint32_t) {
  auto* host = static_cast<HostStandIn*>(context);
  const std::lock_guard lock(host->mutex_);
  ++host->beeps_;
}

// Counts calls regardless of recording and always returns 0.
std::int32_t VARDEK_CALL HostStandIn::OnDispatch(void* context) {
  auto* host = static_cast<HostStandIn*>(context);
  const std::lock_guard lock(host->mutex_);
  ++host->dispatches_;
  return 0;
}

intptr_t VARDEK_CALL HostStandIn::OnRunModal(void* context, HostDialog* dialog,
                                             const HostDialogOps* ops) {
  auto* host = static_cast<HostStandIn*>(context);
  ModalScript script;
  Window* window = nullptr;
  {
    const std::lock_guard lock(host->mutex_);
    script = host->modalScript_;
    window = &host->modalWindows_.emplace_back();
    window->dialog = dialog;
    window->ops = ops;
    window->caption = ops->templateOf(dialog)->caption;
    window->visible = true;
  }
  // A driver built before the operation existed has a shorter table.
  const bool named = ops->size >= offsetof(HostDialogOps, setWindow) + sizeof ops->setWindow &&
                     ops->setWindow != nullptr;
  // setWindow is used only when the table reaches past its slot and the slot is non-null. The
  // dialog is given its window for the run and has it cleared again afterwards.
  if (named) ops->setWindow(dialog, window);
  if (script)
    script(dialog, ops);
  else
    ops->click(dialog, VARDEK_IDCANCEL);
  // A script that left the dialog running ends it as the window manager would.
  if (ops->endResult(dialog) == 0) ops->closeBox(dialog);
  const intptr_t result = ops->endResult(dialog);
  if (named) ops->setWindow(dialog, nullptr);
  {
    const std::lock_guard lock(host->mutex_);
    // The record stays in modalWindows_, marked hidden and destroyed, so ModalWindows keeps one
    // entry per run.
    window->visible = false;
    window->destroyed = true;
  }
  // A dialog still reporting 0 after closeBox makes the run return -1, so this never returns 0.
  return result != 0 ? result : -1;
}

void* VARDEK_CALL HostStandIn::OnCreateWindow(void* context, HostDialog* dialog,
                                              const HostDialogOps* ops, std::int32_t visible) {
  auto* host = static_cast<HostStandIn*>(context);
  const std::lock_guard lock(host->mutex_);
  Window& window = host->windows_.emplace_back();
  window.dialog = dialog;
  window.ops = ops;
  window.caption = ops->templateOf(dialog)->caption;
  window.visible = visible != 0;
  // Two pixels a dialog unit, plus frame and caption bar.
  const HostDialogTemplate* layout = ops->templateOf(dialog);
  // Left and top get no frame, the right edge gets two frames, and the bottom gets one frame plus
  // the caption bar. For example, x 10, y 5, cx 100, cy 50 gives left 20, top 10, right 110*2+8 =
  // 228 and bottom 55*2+4+22 = 136.
  window.rect = {layout->x * 2, layout->y * 2, (layout->x + layout->cx) * 2 + 2 * kFrame,
                 (layout->y + layout->cy) * 2 + kFrame + kCaptionBar};
  return &window;
}

void VARDEK_CALL HostStandIn::OnShowWindow(void* context, void* window, std::int32_t show) {
  const std::lock_guard lock(static_cast<HostStandIn*>(context)->mutex_);
  static_cast<Window*>(window)->visible = show != 0;
}

void VARDEK_CALL HostStandIn::OnMoveWindow(void* context, void* window, const HostRect* rect) {
  const std::lock_guard lock(static_cast<HostStandIn*>(context)->mutex_);
  static_cast<Window*>(window)->rect = *rect;
}

void VARDEK_CALL HostStandIn::OnGetWindowRect(void* context, void* window, HostRect* rect) {
  const std::lock_guard lock(static_cast<HostStandIn*>(context)->mutex_);
  *rect = static_cast<Window*>(window)->rect;
}

// Each repaint snapshots the current text of every edit control, up to 255 characters each, into
// repaints. Other control kinds are not captured.
void VARDEK_CALL HostStandIn::OnRedrawWindow(void* context, void* window) {
  const std::lock_guard lock(static_cast<HostStandIn*>(context)->mutex_);
  auto* w = static_cast<Window*>(window);
  const HostDialogTemplate* layout = w->ops->templateOf(w->dialog);
  for (std::int32_t i = 0; i < layout->controlCount; ++i) {
    if (layout->controls[i].kind != VARDEK_CTL_EDIT) continue;
    char text[256] = {};
    w->ops->getText(w->dialog, layout->controls[i].id, text, sizeof text);
    w->repaints.emplace_back(text);
  }
}

void VARDEK_CALL HostStandIn::OnDestroyWindow(void* context, void* window) {
  const std::lock_guard lock(static_cast<HostStandIn*>(context)->mutex_);
  auto* w = static_cast<Window*>(window);
  w->destroyed = true;
  w->visible = false;
}

// Keeps the width and height and centers the rectangle on a 1024x768 screen. For example, a
// 228x136 window gets left (1024-228)/2 = 398 and top (768-136)/2 = 316.
void VARDEK_CALL HostStandIn::OnCenterWindow(void* context, void* window) {
  const std::lock_guard lock(static_cast<HostStandIn*>(context)->mutex_);
  auto* w = static_cast<Window*>(window);
  const std::int32_t width = w->rect.right - w->rect.left;
  const std::int32_t height = w->rect.bottom - w->rect.top;
  w->rect.left = (kScreenWidth - width) / 2;
  w->rect.top = (kScreenHeight - height) / 2;
  w->rect.right = w->rect.left + width;
  w->rect.bottom = w->rect.top + height;
  w->centered = true;
}

// The origin is always 0,0, and the size is clamped at 0. For example, the 228x136 window above
// has a client area of 220x110.
void VARDEK_CALL HostStandIn::OnGetClientRect(void* context, void* window, HostRect* rect) {
  const std::lock_guard lock(static_cast<HostStandIn*>(context)->mutex_);
  const HostRect& r = static_cast<Window*>(window)->rect;
  *rect = {0, 0, std::max(0, r.right - r.left - 2 * kFrame),
           std::max(0, r.bottom - r.top - kFrame - kCaptionBar)};
}

// Save requests are kept even while recording is off. The listener's answer comes first, then the
// oldest queued path. With neither, or with an empty answer, the dialog counts as cancelled and
// returns 0. A chosen path is truncated to pathSize with a terminating zero, and the call returns
// 1.
std::int32_t VARDEK_CALL HostStandIn::OnSaveFile(void* context, void*, const char* title,
                                                 const char* filter, char* path,
                                                 std::uint32_t pathSize) {
  auto* host = static_cast<HostStandIn*>(context);
  const SaveFileRequest request{title != nullptr ? title : "", filter != nullptr ? filter : ""};
  Listener* listener = nullptr;
  std::optional<std::string> answer;
  {
    const std::lock_guard lock(host->mutex_);
    listener = host->listener_;
    host->saveRequests_.push_back(request);
  }
  if (listener != nullptr) answer = listener->OnSaveFile(request);
  if (!answer) {
    const std::lock_guard lock(host->mutex_);
    if (host->saveAnswers_.empty()) return 0;
    answer = std::move(host->saveAnswers_.front());
    host->saveAnswers_.pop_front();
  }
  if (answer->empty() || path == nullptr || pathSize == 0) return 0;
  CopyText(path, pathSize, *answer);
  return 1;
}

void HostStandIn::QueueSaveFileAnswer(std::string path) {
  const std::lock_guard lock(mutex_);
  saveAnswers_.push_back(std::move(path));
}

std::vector<HostStandIn::SaveFileRequest> HostStandIn::SaveFileRequests() const {
  const std::lock_guard lock(mutex_);
  return saveRequests_;
}

// Indexes windows in creation order; an index past the end gives null.
void* HostStandIn::WindowHandle(std::size_t index) {
  const std::lock_guard lock(mutex_);
  return index < windows_.size() ? &windows_[index] : nullptr;
}

// Returns copies, so later changes by the driver are not seen through them; use ModalWindowHandle
// for a live window.
std::vector<HostStandIn::Window> HostStandIn::ModalWindows() const {
  const std::lock_guard lock(mutex_);
  return {modalWindows_.begin(), modalWindows_.end()};
}

void* HostStandIn::ModalWindowHandle(std::size_t index) {
  const std::lock_guard lock(mutex_);
  return index < modalWindows_.size() ? &modalWindows_[index] : nullptr;
}

void HostStandIn::UserMovesWindow(void* window, const HostRect& rect) {
  auto* w = static_cast<Window*>(window);
  {
    const std::lock_guard lock(mutex_);
    w->rect = rect;
  }
  w->ops->moved(w->dialog, &rect);
}

// The dialog gets the new outer rectangle plus the client width and height. OnGetClientRect takes
// the lock itself, so it must run after the block above has released it.
void HostStandIn::UserResizesWindow(void* window, const HostRect& rect) {
  auto* w = static_cast<Window*>(window);
  {
    const std::lock_guard lock(mutex_);
    w->rect = rect;
  }
  HostRect client{};
  OnGetClientRect(this, window, &client);
  w->ops->resized(w->dialog, &rect, client.right, client.bottom);
}

std::vector<HostStandIn::Window> HostStandIn::Windows() const {
  const std::lock_guard lock(mutex_);
  return {windows_.begin(), windows_.end()};
}

// Concatenates each window's repaints, with windows in creation order.
std::vector<std::string> HostStandIn::WindowTexts() const {
  std::vector<std::string> texts;
  for (const Window& w : Windows()) texts.insert(texts.end(), w.repaints.begin(), w.repaints.end());
  return texts;
}

void HostStandIn::SetModalScript(ModalScript script) {
  const std::lock_guard lock(mutex_);
  modalScript_ = std::move(script);
}

// Flushes first so every message posted before this call reaches Record before the copy is taken.
std::vector<HostStandIn::WindowMessage> HostStandIn::Messages() const {
  mainWindow_.Flush();
  const std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<HostStandIn::CallbackCall> HostStandIn::Callbacks() const {
  const std::lock_guard lock(mutex_);
  return callbacks_;
}

std::vector<HostStandIn::MessageBox> HostStandIn::MessageBoxes() const {
  const std::lock_guard lock(mutex_);
  return boxes_;
}

// Like PrintedTexts and CountMessages, this filters copies and so sees only what arrived while
// recording was on.
std::vector<std::string> HostStandIn::OutputLines() const {
  std::vector<std::string> lines;
  for (const CallbackCall& call : Callbacks()) {
    if (call.code == VARDEK_CB_OUTPUT_LINE) lines.push_back(call.text);
  }
  return lines;
}

std::vector<std::string> HostStandIn::PrintedTexts() const {
  std::vector<std::string> texts;
  for (const WindowMessage& m : Messages()) {
    if (m.wParam == VARDEK_MSG_PRINT || m.wParam == VARDEK_MSG_PRINT_DOWNLOAD)
      texts.push_back(m.text);
  }
  return texts;
}

int HostStandIn::CountMessages(std::uintptr_t wParam) const {
  const auto all = Messages();
  return static_cast<int>(std::count_if(
      all.begin(), all.end(), [&](const WindowMessage& m) { return m.wParam == wParam; }));
}

int HostStandIn::beeps() const {
  const std::lock_guard lock(mutex_);
  return beeps_;
}

int HostStandIn::dispatches() const {
  const std::lock_guard lock(mutex_);
  return dispatches_;
}

// Flushing first keeps messages posted before the clear from arriving after it. Windows, save
// requests, blocks and queued answers are kept.
void HostStandIn::ClearRecords() {
  mainWindow_.Flush();
  const std::lock_guard lock(mutex_);
  messages_.clear();
  callbacks_.clear();
  boxes_.clear();
  beeps_ = 0;
  dispatches_ = 0;
}

void HostStandIn::QueueMessageBoxAnswer(int answer) {
  const std::lock_guard lock(mutex_);
  boxAnswers_.push_back(answer);
}

// Blocks are handed out by address, so the list must stay unchanged while a download walks it.
void HostStandIn::SetDownloadBlocks(std::vector<DownloadBlock> blocks) {
  const std::lock_guard lock(mutex_);
  blocks_ = std::move(blocks);
}

}  // namespace vardek::hoststub
