/*
 * Runs numbered jobs on worker threads that each take the next index in turn under one mutex and
 * condition variable. A worker may start only while MayStart allows, and it marks the job done
 * when it finishes. The consumer calls Wait and then Release for each index in order, which
 * returns the job's cost to the budget and wakes the workers.
 */
#include "compress/ordered_pool.h"

#include <algorithm>

OrderedPool::OrderedPool(size_t jobs, unsigned workers, uint64_t budget, Cost cost, Run run)
    : jobs_(jobs), budget_(budget), cost_(std::move(cost)), run_(std::move(run)), done_(jobs, false) {
  workers = std::max(1u, workers);
  // With no jobs, no thread starts and the destructor joins nothing.
  if (jobs == 0) return;
  threads_.reserve(workers);
  for (unsigned w = 0; w < workers; w++) threads_.emplace_back(&OrderedPool::Work, this, w);
}

OrderedPool::~OrderedPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Setting stop_ under the lock means a worker cannot miss it between its check and its wait;
    // jobs that have not started never start.
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

bool OrderedPool::MayStart() const {
  // The job next to be consumed may always start. Otherwise the cost must fit: with budget 8 and 6
  // in flight, a job of cost 2 starts but one of cost 3 waits.
  return nextToStart_ == nextToRelease_ || costInFlight_ + cost_(nextToStart_) <= budget_;
}

void OrderedPool::Work(unsigned worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || nextToStart_ == jobs_ || MayStart(); });
    if (stop_ || nextToStart_ == jobs_) return;
    const size_t index = nextToStart_++;
    costInFlight_ += cost_(index);
    peakCost_ = std::max(peakCost_, costInFlight_);
    // The lock is dropped while the job runs. done_ is then set under the lock, so the job's
    // result is visible once Wait returns.
    lock.unlock();
    run_(index, worker);
    lock.lock();
    done_[index] = true;
    changed_.notify_all();
  }
}

void OrderedPool::Wait(size_t index) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this, index] { return done_[index]; });
}

void OrderedPool::Release(size_t index) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    costInFlight_ -= cost_(index);
    // Makes index+1 the job MayStart always admits.
    nextToRelease_ = index + 1;
  }
  changed_.notify_all();
}

uint64_t OrderedPool::PeakCost() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return peakCost_;
}
