// Everything a request's line brought in, in the order it came (purges, replies, what came after), cut into
// well-formed replies and the bytes between them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/judge/reply_shape.h"
#include "tools/trace/request_trace.h"

namespace zorfr::judge {

enum class Stage { PURGE, REPLY, AFTER };  // of the request: its purges, its replies, what came after it

// One read's bytes within the stream.
struct Piece {
    Stage stage;
    int attempt;   // 0 for what came after the request
    double at_ms;  // when the read that brought it returned
    std::size_t begin;
    std::size_t end;
};

struct Stream {
    std::string bytes;
    std::vector<Piece> pieces;

    const Piece& PieceOf(std::size_t index) const;  // the piece that holds byte `index`
    // Where the reply reads of an attempt begin and end in the stream; 0 when they brought nothing.
    std::size_t RepliesBegin(int attempt) const;
    std::size_t RepliesEnd(int attempt) const;
    // Where reply reads that ended on the timeout stopped: a reply cut short may end there, and the next
    // attempt's begin.
    std::vector<std::size_t> Cuts(const trace::RequestTrace& request) const;
};

Stream StreamOf(const trace::RequestTrace& request);

enum class TokenKind { REPLY, PARTIAL, JUNK };

struct Token {
    TokenKind kind;
    std::size_t begin;
    std::size_t end;
    std::size_t shape;  // REPLY, PARTIAL: which of the shapes it fits
};

// Greedy, from the front: a well-formed reply of any of the shapes (the first that fits), or the start of
// one that the stream ends in or that a cut (see Stream::Cuts) ends, or junk up to the next.
std::vector<Token> Tokenize(const std::string& bytes, const std::vector<ReplyShape>& shapes,
                            const std::vector<std::size_t>& cuts = {});

}  // namespace zorfr::judge
