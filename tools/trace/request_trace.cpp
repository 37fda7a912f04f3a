/*
 * Answers questions about a traced request from its raw read records, computing afresh at each
 * call, so results follow the vectors while reads are still being added.
 */
#include "tools/trace/request_trace.h"

namespace zorfr::trace {

std::string Purge::Discarded() const {
    std::string bytes;
    for (const ReadRecord& read : drains) {
        bytes += read.bytes;
    }
    return bytes;
}

uint32_t Attempt::Expected() const {
    return reads.empty() ? 0 : reads.front().asked;
}

std::string Attempt::Reply() const {
    std::string bytes;
    for (const ReadRecord& read : reads) {
        bytes += read.bytes;
    }
    return bytes;
}

ReadEnd Attempt::End() const {
    if (reads.empty()) {
        return ReadEnd::NOT_READ;
    }
    const std::size_t got = Reply().size();
    // Bytes are weighed before the last read's flags: 8 of 8 is COMPLETE even if that read was
    // stopped or refused, while 5 of 8 goes on to the flags and is SHORT only when neither is set.
    if (got >= Expected()) {
        return ReadEnd::COMPLETE;
    }
    const ReadRecord& last = reads.back();
    if (last.stopped) {
        return ReadEnd::STOPPED;
    }
    if (!last.ok) {
        return ReadEnd::REFUSED;
    }
    return got == 0 ? ReadEnd::NOTHING : ReadEnd::SHORT;
}

double Attempt::ReplyEndMs() const {
    return reads.empty() ? sent_ms : reads.back().end_ms;
}

uint32_t Attempt::TimeoutMs() const {
    return reads.empty() ? 0 : reads.front().timeout_ms;
}

int RequestTrace::CommandsSent() const {
    int sent = 0;
    for (const Attempt& attempt : attempts) {
        sent += attempt.sent && attempt.send_ok ? 1 : 0;
    }
    return sent;
}

}  // namespace zorfr::trace
