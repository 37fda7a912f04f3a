/*
 * Hands orders from one thread to another under a single mutex. Push queues an order, Take moves
 * its id to running_, and Finish trades that id for an outcome that TakeDone collects. Withdraw
 * tells from these lists how far an order got.
 */
#include "tools/gateway/core/write_queue.h"

#include <algorithm>
#include <utility>

namespace zorfr::gateway {

uint64_t WriteQueue::Push(WriteOrder order) {
    std::lock_guard lock(mutex_);
    order.id = next_id_++;
    queued_.push_back(order);
    waiting_ = true;
    wake_.notify_all();
    return order.id;
}

Withdrawal WriteQueue::Withdraw(uint64_t id) {
    std::lock_guard lock(mutex_);
    const auto queued =
        std::find_if(queued_.begin(), queued_.end(), [id](const WriteOrder& o) { return o.id == id; });
    if (queued != queued_.end()) {
        queued_.erase(queued);
        waiting_ = !queued_.empty();
        return Withdrawal::WITHDRAWN;
    }
    // Take already dropped this one as expired; its id is reported once, then forgotten, so asking
    // again gives DONE.
    const auto withdrawn = std::find(withdrawn_.begin(), withdrawn_.end(), id);
    if (withdrawn != withdrawn_.end()) {
        withdrawn_.erase(withdrawn);
        return Withdrawal::WITHDRAWN;
    }
    return std::find(running_.begin(), running_.end(), id) != running_.end() ? Withdrawal::RUNNING
                                                                             : Withdrawal::DONE;
}

std::vector<WriteDone> WriteQueue::TakeDone() {
    std::lock_guard lock(mutex_);
    return std::exchange(done_, {});
}

std::optional<WriteOrder> WriteQueue::Take(int64_t now_ms) {
    std::lock_guard lock(mutex_);
    // A deadline of 500 has passed at now_ms 500, while 501 is still taken. Only the front is
    // checked, so an expired order behind a live one stays queued until it gets there.
    while (!queued_.empty() && queued_.front().deadline_ms <= now_ms) {
        withdrawn_.push_back(queued_.front().id);
        queued_.pop_front();
    }
    if (queued_.empty()) {
        // The loop above pops without updating the flag.
        waiting_ = false;
        return std::nullopt;
    }
    WriteOrder order = queued_.front();
    queued_.pop_front();
    waiting_ = !queued_.empty();
    running_.push_back(order.id);
    return order;
}

void WriteQueue::Finish(const WriteOrder& order, const WriteOutcome& outcome) {
    std::lock_guard lock(mutex_);
    running_.erase(std::remove(running_.begin(), running_.end(), order.id), running_.end());
    done_.push_back({order, outcome});
}

bool WriteQueue::WaitForOrder(int64_t ms) {
    std::unique_lock lock(mutex_);
    // The predicate catches an order pushed before the wait began; after Shutdown it no longer
    // blocks.
    wake_.wait_for(lock, std::chrono::milliseconds(std::max<int64_t>(ms, 0)),
                   [this] { return shut_ || !queued_.empty(); });
    return !queued_.empty();
}

void WriteQueue::Shutdown() {
    std::lock_guard lock(mutex_);
    shut_ = true;
    wake_.notify_all();
}

}  // namespace zorfr::gateway
