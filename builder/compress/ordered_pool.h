// builder/compress: a folder's files deflated in pieces on every core, in order.
//
// A pool of worker threads that runs numbered jobs and hands them to one
// consumer in their order, whatever order they finish in.
//
// Jobs are started in order. Each job has a cost (for the builder: the bytes
// of file data it holds in memory), and a job may start only while the cost
// of the jobs started and not yet released by the consumer stays within the
// budget. The job next in line to be consumed may always start, so a job
// dearer than the whole budget runs alone instead of never. The memory held
// by finished jobs waiting for their turn is bounded by the budget, however
// far the workers run ahead of the consumer.
//
// The pool knows nothing of what a job produces: the job writes its result
// where the caller keeps it (one slot per job), and the consumer reads it
// after Wait(index) returned, which orders the two through the pool's lock.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class OrderedPool {
 public:
  // run(index, worker) does job index on worker thread number worker
  // (0..workers-1, so that a worker may keep buffers of its own); it must
  // not throw. cost(index) is the job's cost against budget.
  using Run = std::function<void(size_t index, unsigned worker)>;
  using Cost = std::function<uint64_t(size_t index)>;
  OrderedPool(size_t jobs, unsigned workers, uint64_t budget, Cost cost, Run run);
  // Stops handing out jobs, lets the running ones finish and joins the
  // threads (also when the consumer gives up half-way).
  ~OrderedPool();
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  // Blocks until job index, the next in order to be consumed, is done.
  void Wait(size_t index);
  // The consumer is done with job index (the next in order): its cost goes
  // back to the budget and the next job becomes the one always allowed.
  void Release(size_t index);

  // The highest cost in flight (started, not released) seen so far.
  uint64_t PeakCost() const;

 private:
  void Work(unsigned worker);
  bool MayStart() const;  // under mutex_

  const size_t jobs_;
  const uint64_t budget_;
  const Cost cost_;
  const Run run_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;  // a job started, finished or was released; or stop
  size_t nextToStart_ = 0;           // jobs below it have been handed to a worker
  size_t nextToRelease_ = 0;         // jobs below it have been released by the consumer
  uint64_t costInFlight_ = 0;        // of jobs in [nextToRelease_, nextToStart_)
  uint64_t peakCost_ = 0;
  std::vector<bool> done_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};
