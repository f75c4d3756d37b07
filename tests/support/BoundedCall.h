#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

#include <gtest/gtest.h>

namespace vardek::test {

// Runs call on a thread of its own. A call that has not returned within the limit waits, as
// a writer opening a pipe does, for the pipe's reader: it gets one, so that the test can go
// on, and the test fails.
template <typename Call>
auto CallBeside(const std::filesystem::path& pipe, Call call,
                std::chrono::seconds limit = std::chrono::seconds(20)) {
  auto result = std::async(std::launch::async, call);
  if (result.wait_for(limit) != std::future_status::ready) {
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    result.wait();
    if (reader >= 0) ::close(reader);
    ADD_FAILURE() << "the call waited for a reader of " << pipe;
  }
  return result.get();
}

}  // namespace vardek::test
