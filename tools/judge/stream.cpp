/*
 * Lays the bytes of a request's reads end to end in one string, with a piece for each read that
 * brought any, and splits the string into tokens. StreamOf builds the stream, Cuts takes from it
 * the offsets where timed out reply reads stopped, and Tokenize works on the bytes and those cuts.
 * Pieces, cuts and tokens all count from the front of the same string, with ends that are one past
 * the last byte.
 */
#include "tools/judge/stream.h"

namespace zorfr::judge {
namespace {

void Add(Stream& stream, Stage stage, int attempt, double at_ms, const std::string& bytes) {
    // A read without bytes leaves no piece, so no piece is empty and each begins where the one
    // before it ends: "ab" then "cde" give 0 to 2 and 2 to 5.
    if (bytes.empty()) {
        return;
    }
    const std::size_t begin = stream.bytes.size();
    stream.bytes += bytes;
    stream.pieces.push_back({stage, attempt, at_ms, begin, stream.bytes.size()});
}

std::optional<Token> ReplyAt(const std::string& bytes, std::size_t at,
                             const std::vector<ReplyShape>& shapes) {
    for (std::size_t s = 0; s < shapes.size(); ++s) {
        const std::size_t length = shapes[s].length;
        // The caller keeps `at` below the size, so the subtraction cannot wrap; the length is
        // tested first so that WellFormed sees a full-length view.
        if (bytes.size() - at >= length &&
            WellFormed(shapes[s], std::string_view(bytes).substr(at, length))) {
            return Token{TokenKind::REPLY, at, at + length, s};
        }
    }
    return std::nullopt;
}

// The start of a reply that the stream, or the next cut, ends.
std::optional<Token> PartialAt(const std::string& bytes, std::size_t at,
                               const std::vector<ReplyShape>& shapes, const std::vector<std::size_t>& cuts) {
    std::size_t end = bytes.size();
    for (const std::size_t cut : cuts) {
        // Picks the nearest cut after `at`, in whatever order the cuts come: with cuts 5 and 12
        // and `at` 5, the end is 12. A cut at `at` itself would leave nothing to match.
        end = cut > at && cut < end ? cut : end;
    }
    const std::string_view part = std::string_view(bytes).substr(at, end - at);
    for (std::size_t s = 0; s < shapes.size(); ++s) {
        if (part.size() < shapes[s].length && FittingPrefix(shapes[s], part) == part.size()) {
            return Token{TokenKind::PARTIAL, at, end, s};
        }
    }
    return std::nullopt;
}

}  // namespace

const Piece& Stream::PieceOf(std::size_t index) const {
    for (const Piece& piece : pieces) {
        // Pieces lie in order without gaps, so the first end beyond the index decides: with ends 2
        // and 5, index 2 is in the second. An index past the end gets the last piece; the stream
        // must have at least one.
        if (index < piece.end) {
            return piece;
        }
    }
    return pieces.back();
}

std::size_t Stream::RepliesBegin(int attempt) const {
    for (const Piece& piece : pieces) {
        if (piece.stage == Stage::REPLY && piece.attempt == attempt) {
            return piece.begin;
        }
    }
    return 0;
}

std::size_t Stream::RepliesEnd(int attempt) const {
    std::size_t end = 0;
    for (const Piece& piece : pieces) {
        // No early return here: the last matching piece has to win.
        end = piece.stage == Stage::REPLY && piece.attempt == attempt ? piece.end : end;
    }
    return end;
}

Stream StreamOf(const trace::RequestTrace& request) {
    Stream stream;
    for (const trace::Attempt& attempt : request.attempts) {
        for (const trace::ReadRecord& read : attempt.purge.drains) {
            Add(stream, Stage::PURGE, attempt.number, read.end_ms, read.bytes);
        }
        for (const trace::ReadRecord& read : attempt.reads) {
            Add(stream, Stage::REPLY, attempt.number, read.end_ms, read.bytes);
        }
    }
    for (const trace::Arrival& arrival : request.after) {
        Add(stream, Stage::AFTER, 0, arrival.at_ms, arrival.bytes);
    }
    return stream;
}

std::vector<std::size_t> Stream::Cuts(const trace::RequestTrace& request) const {
    std::vector<std::size_t> cuts;
    for (const trace::Attempt& attempt : request.attempts) {
        const std::size_t end = RepliesEnd(attempt.number);
        // An end of 0 means the attempt's reply reads brought nothing, so there is nothing to cut.
        if (attempt.End() == trace::ReadEnd::SHORT && end > 0) {
            cuts.push_back(end);
        }
    }
    return cuts;
}

std::vector<Token> Tokenize(const std::string& bytes, const std::vector<ReplyShape>& shapes,
                            const std::vector<std::size_t>& cuts) {
    std::vector<Token> tokens;
    for (std::size_t at = 0; at < bytes.size();) {
        std::optional<Token> token = ReplyAt(bytes, at, shapes);
        if (!token) {
            token = PartialAt(bytes, at, shapes, cuts);
        }
        if (token) {
            tokens.push_back(*token);
            at = token->end;
            continue;
        }
        if (tokens.empty() || tokens.back().kind != TokenKind::JUNK) {
            tokens.push_back({TokenKind::JUNK, at, at, 0});
        }
        // Junk grows a byte at a time: a token opened empty at 4 becomes 4 to 5, then 4 to 6,
        // until a reply or partial fits.
        tokens.back().end = ++at;
    }
    return tokens;
}

}  // namespace zorfr::judge
