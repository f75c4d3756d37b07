// The co-simulation link: the socket library, the server and the opening exchange.
#include "cosim/CCoverDebug.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

#include "cosim/SignalLines.h"
#include "link/LinkEnvironment.h"
#include "link/TextFormat.h"
#include "platform/Clock.h"
#include "platform/HostUi.h"
#include "platform/Paths.h"
#include "platform/Sockets.h"

namespace vardek {
namespace {

constexpr int kReuseAddress = 1;
constexpr int kOpeningPauseMs = 50;
constexpr std::size_t kMaxDeclarationBytes = 8192;
constexpr std::size_t kMaxSignals = 1024;
constexpr const char* kHandshakeToClient[] = {"request", "cmd", "ack", "address", "dataout"};
constexpr const char* kHandshakeFromClient[] = {"finished", "bp_stopped", "datain"};

int PositionOf(const std::unordered_map<std::string, int>& index, const char* name) {
  const auto found = index.find(name);
  return found != index.end() ? found->second : -1;
}

}  // namespace

CCoverDebug::CCoverDebug() : CCoverDebug(Limits{}) {}

CCoverDebug::CCoverDebug(const Limits& bounds, std::optional<std::string> libraryFolder)
    : limits(bounds), libraryFolder_(std::move(libraryFolder)) {
  InitModule();
}

// The owner closes the link first; a link dropped without that still gives its sockets back.
CCoverDebug::~CCoverDebug() {
  CloseSocket(clientSocket);
  CloseSocket(serverSocket);
}

void CCoverDebug::InitModule() {
  CDebug::InitModule();
  // Forgets the library without unloading it: Close or destruction unloads it.
  socket.Clear();
  serverSocket = -1;
  clientSocket = -1;
  handshakeState = kIdle;
  steppedBreakpoints_.clear();
  steppingShown_ = false;
}

int CCoverDebug::IsDisconnected() { return clientSocket < 0 || serverSocket < 0 ? 1 : 0; }

std::string CCoverDebug::GetHostFolder(bool cutAfterSeparator) const {
  std::string folder = platform::ExecutableFolder();
  if (libraryFolder_) {
    folder = *libraryFolder_;
    if (folder.empty() || folder.back() != '/') folder += '/';
  }
  if (cutAfterSeparator) return folder;
  return folder.empty() ? folder : folder.substr(0, folder.size() - 1);
}

int CCoverDebug::LoadSocketLibrary() {
  const std::string path = GetHostFolder(true) + kSocketLibraryName;
  if (FileExists(path) == 0) {
    platform::ShowMessageBox(nullptr, "File not found:  \r\n\r\n    " + path, nullptr,
                             VARDEK_MB_OK | VARDEK_MB_ICONSTOP);
    return 0;
  }
  if (!socketModule.Load(platform::MapPath(path))) return 0;
  if (!socket.Bind(socketModule)) {
    FreeSocketLibrary();
    return 0;
  }
  return 1;
}

void CCoverDebug::FreeSocketLibrary() {
  socket.Clear();
  socketModule.Unload();
}

int CCoverDebug::Open(int port, int speed) {
  InitModule();
  opening_ = true;
  openingEnd_ = SteadyClock::now() + std::chrono::milliseconds(limits.peerWaitMs);
  const int opened = OpenServer(port, speed);
  opening_ = false;
  return opened;
}

int CCoverDebug::OpenServer(int port, int speed) {
  if (LoadSocketLibrary() == 0) return 0;
  serverSocket = socket.sockMakeServer(port, kReuseAddress);
  if (serverSocket == -1) {
    ShowMessage(FormatText("Server not started: %s\r\n", socket.LastError().c_str()));
    return 0;
  }
  clientSocket = -1;
  if (CDebug::Open(port, speed) == 0) return 0;
  if (ServeClient() == 0) {
    // Nothing listens after a failed open.
    CloseSocket(clientSocket);
    CloseSocket(serverSocket);
    return 0;
  }
  messageText = FormatText("Serving: %s...\r\n", GetLocalAddresses().c_str());
  ShowMessage(messageText);
  serving_ = true;
  return 1;
}

int CCoverDebug::ServeClient() {
  int waitedMs = 0;
  bool announce = true;
  char* peerName = nullptr;
  while (serverSocket != -1) {
    if (announce) ShowMessage("Waiting for client ...\r\n");
    int slice = std::min(limits.acceptSliceMs, limits.peerWaitMs - waitedMs);
    if (opening_) slice = std::min(slice, OpeningMillisecondsLeft());
    socket.SetTimeout(serverSocket, slice);
    clientSocket = socket.sockAcceptServer(serverSocket, &peerName);
    if (clientSocket != -1) break;
    // A wait that ran out is no failure; an accept that failed at once must not spin.
    announce = errno != ETIMEDOUT;
    if (announce) platform::Sleep(static_cast<std::uint32_t>(limits.acceptRetryPauseMs));
    waitedMs += announce ? limits.acceptRetryPauseMs : slice;
    if (waitedMs >= limits.peerWaitMs || OpeningOverdue()) {
      ShowMessage(FormatText("No client within %d s.\r\n", (limits.peerWaitMs + 999) / 1000));
      return 0;
    }
  }
  if (clientSocket == -1) return 0;
  lineWaitSet_ = -1;
  messageText = FormatText("Accepted: %s\r\n", peerName != nullptr ? peerName : "");
  ShowMessage(messageText);
  SendLine("Hello");
  ReadDeclarations();
  if (OpeningOverdue()) return OpeningNotFinished();
  if (IsDisconnected() != 0) return 0;
  if (const std::vector<std::string> missing = MissingSignals(); !missing.empty()) {
    std::string names;
    for (const std::string& name : missing) names += " " + name;
    ShowMessage("Signals not declared:" + names + "\r\n");
    return 0;
  }
  platform::Sleep(kOpeningPauseMs);
  // Its result does not count, but a peer that cannot finish it in time is not served.
  ResetTarget(0);
  if (OpeningOverdue()) return OpeningNotFinished();
  // A peer that went away during the opening leaves no connection to serve.
  return IsDisconnected() == 0 ? 1 : 0;
}

int CCoverDebug::OpeningMillisecondsLeft() const {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(openingEnd_ - SteadyClock::now());
  return static_cast<int>(
      std::clamp<std::int64_t>(left.count(), 0, std::numeric_limits<int>::max()));
}

int CCoverDebug::OpeningNotFinished() {
  ShowMessage(
      FormatText("Opening not finished within %d s.\r\n", (limits.peerWaitMs + 999) / 1000));
  return 0;
}

void CCoverDebug::LimitLineWait() {
  const int wait =
      opening_ ? std::min(limits.lineWaitMs, OpeningMillisecondsLeft()) : limits.lineWaitMs;
  if (wait == lineWaitSet_) return;
  socket.SetTimeout(clientSocket, wait);
  lineWaitSet_ = wait;
}

void CCoverDebug::ReadDeclarations() {
  toClientIndex.clear();
  toClientValue.clear();
  fromClientIndex.clear();
  fromClientValue.clear();
  platform::Sleep(kOpeningPauseMs);
  ReceiveLine();  // the peer's first line says nothing we use
  // Nothing of a refused peer is kept or served.
  const std::optional<std::string> toClient = ReceiveLine();
  if (!Declare("ToClient", toClient.value_or(""), toClientIndex, toClientValue)) {
    CloseSocket(clientSocket);
    return;
  }
  const std::optional<std::string> fromClient = ReceiveLine();
  if (!Declare("FromClient", fromClient.value_or(""), fromClientIndex, fromClientValue)) {
    CloseSocket(clientSocket);
    return;
  }
  positions_ = HandshakePositions{
      PositionOf(toClientIndex, "request"),      PositionOf(toClientIndex, "cmd"),
      PositionOf(toClientIndex, "ack"),          PositionOf(toClientIndex, "address"),
      PositionOf(toClientIndex, "dataout"),      PositionOf(fromClientIndex, "finished"),
      PositionOf(fromClientIndex, "bp_stopped"), PositionOf(fromClientIndex, "datain")};
  messageText =
      FormatText("ToClient:%d - FromClient:%d\r\n", static_cast<int>(toClientIndex.size()),
                 static_cast<int>(fromClientIndex.size()));
  ShowMessage(messageText);
}

bool CCoverDebug::Declare(const char* direction, std::string_view line,
                          std::unordered_map<std::string, int>& index,
                          std::vector<std::int32_t>& values) {
  // Each position costs a number on every line either way, for the whole session.
  std::string refused;
  std::vector<std::string> names;
  if (line.size() > kMaxDeclarationBytes) {
    refused = FormatText("longer than %d bytes", static_cast<int>(kMaxDeclarationBytes));
  } else {
    names = ParseDeclaration(line, kMaxSignals + 1);
    if (names.size() > kMaxSignals)
      refused = FormatText("more than %d signals", static_cast<int>(kMaxSignals));
  }
  if (!refused.empty()) {
    index.clear();
    values.clear();
    ShowMessage(FormatText("%s declaration refused: %s.\r\n", direction, refused.c_str()));
    return false;
  }
  for (std::string& name : names) {
    // A repeated name stays bound to its later position; both positions travel.
    index[std::move(name)] = static_cast<int>(values.size());
    values.push_back(0);
  }
  return true;
}

std::vector<std::string> CCoverDebug::MissingSignals() const {
  std::vector<std::string> missing;
  for (const char* name : kHandshakeToClient) {
    if (!toClientIndex.contains(name)) missing.emplace_back(name);
  }
  for (const char* name : kHandshakeFromClient) {
    if (!fromClientIndex.contains(name)) missing.emplace_back(name);
  }
  return missing;
}

void CCoverDebug::Close() {
  serving_ = false;
  CDebug::Close();
  CloseSocket(clientSocket);
  CloseSocket(serverSocket);
  FreeSocketLibrary();
  messageText = "Server stopped.\r\n";
  ShowMessage(messageText);
}

void CCoverDebug::CloseSocket(int& handle) {
  // Closed by the library, the handle takes its line buffers with it; a library without the
  // entry keeps them until the number comes back.
  if (handle >= 0 && socket.sockCloseSocket != nullptr)
    socket.sockCloseSocket(handle);
  else
    platform::ShutDownAndClose(handle);
  handle = -1;
}

void CCoverDebug::SendLine(std::string text) {
  if (clientSocket <= 0 || socket.sockPutLine == nullptr) return;
  text += '\n';
  if (socket.sockPutLine(clientSocket, text.c_str()) != 0) ConnectionLost("send");
}

std::optional<std::string> CCoverDebug::ReceiveLine() {
  if (clientSocket < 0 || socket.sockGetLine == nullptr) return std::nullopt;
  LimitLineWait();
  const char* line = socket.sockGetLine(clientSocket, 0);
  if (line == nullptr) {
    ConnectionLost("receive");
    return std::nullopt;
  }
  return std::string(line);
}

void CCoverDebug::ConnectionLost(const char* what) {
  const std::string reason = socket.LastError();
  messageText =
      FormatText("Peer lost (%s): %s\r\n", what, reason.empty() ? "no line" : reason.c_str());
  LogLine("   " + messageText);
  ShowMessage(messageText);
  CloseSocket(clientSocket);
  // Nobody is accepted any more: a peer started again must not land in a backlog that is
  // never served, but wait for the next session's server.
  CloseSocket(serverSocket);
  // There is no reconnection: the session has lost its target, and the host must learn it
  // instead of seeing every later operation fail without a word.
  if (std::exchange(serving_, false)) LinkEnvironment().targetLost = 1;
}

std::string CCoverDebug::GetLocalHostName() const {
  std::string name = platform::LocalHostName();
  name.erase(name.find_last_not_of(" \t\r\n") + 1);
  return name;
}

std::string CCoverDebug::GetLocalAddresses() const {
  std::string text;
  for (const std::string& address : platform::IPv4AddressesOf(GetLocalHostName())) text += address;
  return text;
}

}  // namespace vardek
