// A tiny pool of helper threads for pure pixel work: the caller hands out
// numbered jobs, works on them itself too, and gets control back only once
// every job is done, so a paint still begins and ends on the calling thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lumarind {

class Workers {
 public:
  explicit Workers(std::size_t helpers);
  ~Workers();  // stops and joins the helpers
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Calls job(i) once for every i in [0, count). The jobs must touch disjoint
  // data; they run on the caller and the helpers in any order.
  void run(std::size_t count, const std::function<void(std::size_t)>& job);

  std::size_t helpers() const { return threads_.size(); }

 private:
  void serve();
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  const std::function<void(std::size_t)>* job_ = nullptr;
  std::size_t count_ = 0;
  std::atomic<std::size_t> next_{0};
  std::size_t busy_ = 0;
  std::uint64_t round_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// Helpers for a paint's pool: one fewer than the processors, at most three.
std::size_t default_helper_count();

}  // namespace lumarind
