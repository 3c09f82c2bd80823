/*
 * One mutex guards the queue and both flags; post() and the destructor wake the loop in run(),
 * which wakes wait_idle() after each job.
 */
#include "bushu/core/worker.h"

#include <utility>

namespace kuv::bushu {

// thread_ is the last member declared, so the mutex, the queue and the flags exist before run()
// uses them.
RequestWorker::RequestWorker(Deliver deliver)
    : deliver_(std::move(deliver)), thread_([this] { run(); }) {}

RequestWorker::~RequestWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void RequestWorker::post(Job job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void RequestWorker::wait_idle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void RequestWorker::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
            // Set under the same lock as the pop, so wait_idle() cannot see an empty queue while a
            // job is about to run.
            busy_ = true;
        }
        Reply reply = job();
        if (reply) {
            deliver_(std::move(reply));
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Cleared only after the delivery, so wait_idle() returns with the reply handed over,
            // though perhaps not yet run.
            busy_ = false;
        }
        idle_.notify_all();
    }
}

} // namespace kuv::bushu
