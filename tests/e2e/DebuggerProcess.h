/*
 * Runs vardek-debug as a child process for the end-to-end tests, each test in a temporary folder
 * of its own. SetUp names that folder after the suite and test and derives the prefix and project
 * paths from it. Run writes the script, forks and execs the debugger in batch mode with its output
 * sent to files, and waits for it under a deadline. Afterwards the accessors read the files the
 * run left behind.
 */
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/TempFolder.h"

namespace vardek::e2e {

// Binary mode keeps the bytes, line ends included, exactly as written.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One run of vardek-debug as a user starts it: its own prefix and project folder, standard
// input from /dev/null, output captured.
struct DebuggerRun {
  int status = -1;  // exit status; -1 when it had to be killed
  std::string out;
  std::string err;
};

class DebuggerSession : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    // Parameterized test names contain '/', which would otherwise turn the folder name into nested
    // paths.
    for (char& c : name)
      if (c == '/') c = '-';
    folder_.emplace("vardek-e2e-" + name);
    root = folder_->path();
    prefix = root / "prefix";
    project = root / "project";
  }
  void TearDown() override {
    if (HasFailure()) folder_->Keep();  // for a look at what the run left
  }

  // inChild runs in the new process before vardek-debug starts (its environment, its limits).
  DebuggerRun Run(const std::string& script, std::vector<std::string> args = {},
                  std::chrono::seconds limit = std::chrono::seconds(60),
                  const std::function<void()>& inChild = {}) {
    // Each Run overwrites the same script file in root.
    const auto batch = root / "script.vdb";
    std::ofstream(batch) << script;
    std::vector<std::string> all{VARDEK_DEBUG_PATH, "--prefix",       prefix.string(),
                                 "--project",       project.string(), "--batch",
                                 batch.string(),    "--go-timeout",   "20"};
    all.insert(all.end(), args.begin(), args.end());
    const auto outFile = root / "out.txt";
    const auto errFile = root / "err.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (inChild) inChild();
      const int in = ::open("/dev/null", O_RDONLY);
      const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      // The pointers point into the child's copy of all, which stays alive until execv. If exec
      // fails, the child exits with 127, which Run reports as that status.
      std::vector<char*> argv;
      for (auto& arg : all) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    DebuggerRun run;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // waitpid returns 0 while the child is still running; the loop polls every 20 ms until the
    // deadline.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "vardek-debug did not end within " << limit.count() << " s";
        status = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A normal exit gives its exit code; an end by a signal gives -1.
    run.status = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(outFile);
    run.err = ReadFile(errFile);
    return run;
  }

  std::string Ini() const { return ReadFile(prefix / "drive_c/Tavmor/Vardek.ini"); }
  std::string CommandLog() const { return ReadFile(project / "CmdLog_Tavmor Driver.txt"); }
  std::string ProjectOptions() const { return ReadFile(project / "vardek-project.opt"); }

  std::filesystem::path root, prefix, project;

 private:
  // This is optional because the folder's name depends on the current test, which is known only in
  // SetUp.
  std::optional<test::TempFolder> folder_;
};

// Builds the failure message from the exit status and both output streams.
inline std::string Describe(const DebuggerRun& run) {
  return "exit " + std::to_string(run.status) + "\n--- stdout\n" + run.out + "--- stderr\n" +
         run.err;
}

}  // namespace vardek::e2e
