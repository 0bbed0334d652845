/*
 * run publishes a job under the mutex, wakes the helpers and then claims indexes beside them from
 * one atomic counter, so no index is handed out twice. Helpers sleep in serve until the round
 * number changes, and run returns once busy_ has counted them all back to zero.
 */
#include "raster/workers.h"

#include <algorithm>

namespace lumarind {

Workers::Workers(std::size_t helpers) {
  threads_.reserve(helpers);
  for (std::size_t i = 0; i < helpers; ++i) threads_.emplace_back([this] { serve(); });
}

Workers::~Workers() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void Workers::work() {
  for (std::size_t i = next_.fetch_add(1); i < count_; i = next_.fetch_add(1)) (*job_)(i);
}

void Workers::run(std::size_t count, const std::function<void(std::size_t)>& job) {
  if (threads_.empty() || count < 2) {
    for (std::size_t i = 0; i < count; ++i) job(i);
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    job_ = &job;
    count_ = count;
    next_.store(0);
    busy_ = threads_.size();
    ++round_;
  }
  wake_.notify_all();
  work();
  std::unique_lock lock(mutex_);
  // Waits even for helpers that claimed no index, since they still read job_ and count_, which the
  // next run overwrites.
  idle_.wait(lock, [this] { return busy_ == 0; });
  job_ = nullptr;
}

void Workers::serve() {
  std::uint64_t seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || round_ != seen; });
    if (stop_) return;
    // Remembering the round stops a helper that finishes early from joining it again.
    seen = round_;
    lock.unlock();
    work();
    lock.lock();
    if (--busy_ == 0) idle_.notify_one();
  }
}

std::size_t default_helper_count() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors <= 1 ? 0 : std::min<std::size_t>(processors - 1, 3);
}

}  // namespace lumarind
