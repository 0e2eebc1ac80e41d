#include "recorder/editor/SegmentTable.h"

#include "recorder/core/CaptureOrder.h"

#include <algorithm>
#include <limits>
#include <span>

namespace tovrik {

namespace {

// The segments of a level, rows 1..SegCount.
std::span<const Segment> RowsOf(const Level& level) {
    const int count = std::clamp<int>(level.SegCount, 0, MaxSegments);
    return std::span<const Segment>(level.Rows).subspan(1, static_cast<std::size_t>(count));
}

// The index into RowsOf(level) of the segment holding `block`, by the
// reading rule: the first non-empty segment whose range contains it.
std::optional<std::size_t> RowHolding(const Level& level, std::uint32_t block) {
    const std::span<const Segment> rows = RowsOf(level);
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const Segment& segment = rows[index];
        if (segment.SegLength == 0 || block < segment.SegStart)
            continue;
        if (block - segment.SegStart < segment.SegLength)
            return index;
    }
    return std::nullopt;
}

// Where a segment reads document Block `block`, which it covers.
BlockSource SourceIn(const Segment& segment, std::uint32_t block) {
    return BlockSource{segment.SegSource + (block - segment.SegStart), segment.SegInCapture};
}

// A segment's bounds in signed 64-bit arithmetic, so that an empty segment's
// last Block (one before its start) and the differences between bounds never
// wrap around.
struct Bounds {
    std::int64_t S; // first Block
    std::int64_t L; // length
    std::int64_t E; // last Block, S - 1 when empty
    std::int64_t Src;
    bool Cap;

    explicit Bounds(const Segment& segment)
        : S(segment.SegStart), L(segment.SegLength), E(S + L - 1), Src(segment.SegSource),
          Cap(segment.SegInCapture) {}
};

// Appends rows to a level under construction, tracking where the next row
// starts, and refuses the level once it needs more than MaxSegments rows.
class LevelBuilder {
public:
    void Append(std::int64_t start, std::int64_t length, std::int64_t source, bool inCapture) {
        ++rows_;
        if (rows_ > MaxSegments)
            return;
        level_.Rows[static_cast<std::size_t>(rows_)] =
            Segment{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(length),
                    static_cast<std::uint32_t>(source), inCapture};
        prevEnd_ = start + length;
        length_ += length;
    }
    void AppendAtPrevEnd(std::int64_t length, std::int64_t source, bool inCapture) {
        Append(prevEnd_, length, source, inCapture);
    }
    void Copy(const Segment& segment) {
        Append(segment.SegStart, segment.SegLength, segment.SegSource, segment.SegInCapture);
    }
    void CopyAtPrevEnd(const Segment& segment) {
        AppendAtPrevEnd(segment.SegLength, segment.SegSource, segment.SegInCapture);
    }

    std::optional<Level> Finish() {
        if (rows_ > MaxSegments)
            return std::nullopt;
        level_.SegCount = static_cast<std::int16_t>(rows_);
        level_.LevelLength = static_cast<std::uint32_t>(length_);
        return level_;
    }

private:
    Level level_;
    int rows_ = 0;
    std::int64_t prevEnd_ = 1;
    std::int64_t length_ = 0;
};

} // namespace

void SegmentTable::BuildLevelZero(std::uint32_t lengthBlocks, bool loopMode,
                                  std::uint32_t blocksShown) {
    EditLevel = 0;
    TopLevel = 0;
    ++Changes;
    Level& level = Segments[0];
    level = Level{};
    level.LevelLength = lengthBlocks;
    std::uint32_t documentBlock = 1;
    for (const CaptureSpan& span : CaptureOrder(lengthBlocks, loopMode, blocksShown)) {
        level.Rows[static_cast<std::size_t>(++level.SegCount)] =
            Segment{documentBlock, span.Blocks, span.FirstBlock, true};
        documentBlock += span.Blocks;
    }
}

std::optional<BlockSource> SegmentTable::Locate(std::uint32_t block) const {
    const std::optional<std::size_t> index = RowHolding(Current(), block);
    if (!index)
        return std::nullopt;
    return SourceIn(RowsOf(Current())[*index], block);
}

std::optional<LocatedRun> SegmentTable::RunFrom(std::uint32_t block) const {
    const std::optional<std::size_t> index = RowHolding(Current(), block);
    if (!index)
        return std::nullopt;
    const std::span<const Segment> rows = RowsOf(Current());
    const Segment& segment = rows[*index];
    std::uint32_t last = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{segment.SegStart} + segment.SegLength - 1,
                                std::numeric_limits<std::uint32_t>::max()));
    // An earlier row holding a later Block is read first for that Block.
    for (const Segment& earlier : rows.first(*index)) {
        if (earlier.SegLength != 0 && earlier.SegStart > block)
            last = std::min(last, earlier.SegStart - 1);
    }
    return LocatedRun{block, last, SourceIn(segment, block)};
}

std::optional<Level> SegmentTable::Deleted(std::uint32_t first, std::uint32_t last) const {
    const std::int64_t A = first;
    const std::int64_t B = last;
    LevelBuilder next;
    // A segment may give a head and a tail; each test that holds adds a row.
    for (const Segment& segment : RowsOf(Current())) {
        const Bounds s(segment);
        if (s.E < A) // before
            next.Copy(segment);
        if (s.S < A && s.E >= A) // head
            next.Append(s.S, A - s.S, s.Src, s.Cap);
        if (s.S <= B && s.E > B) // tail
            next.AppendAtPrevEnd(s.E - B, s.Src + (B - s.S) + 1, s.Cap);
        if (s.S > B) // after
            next.CopyAtPrevEnd(segment);
    }
    return next.Finish();
}

std::optional<Level> SegmentTable::Inserted(std::uint32_t after, std::uint32_t count,
                                            std::uint32_t editSource) const {
    const std::span<const Segment> rows = RowsOf(Current());
    const std::optional<std::size_t> holding = RowHolding(Current(), after);
    LevelBuilder next;
    if (!holding) {
        for (const Segment& segment : rows)
            next.Copy(segment);
        next.AppendAtPrevEnd(count, editSource, false);
        return next.Finish();
    }

    const std::size_t k = *holding;
    for (std::size_t index = 0; index < k; ++index)
        next.Copy(rows[index]);
    const Bounds s(rows[k]);
    const std::int64_t P = after;
    next.Append(s.S, P - s.S + 1, s.Src, s.Cap);
    next.AppendAtPrevEnd(count, editSource, false);
    // The rest of segment k is stored even when P was its last Block.
    next.AppendAtPrevEnd(s.E - P, s.Src + (P - s.S) + 1, s.Cap);
    for (std::size_t index = k + 1; index < rows.size(); ++index)
        next.CopyAtPrevEnd(rows[index]);
    return next.Finish();
}

std::optional<Level> SegmentTable::Processed(std::uint32_t first, std::uint32_t last,
                                             std::uint32_t editBlocksBefore) const {
    const std::int64_t A = first;
    const std::int64_t B = last;
    const std::int64_t N = editBlocksBefore;
    constexpr bool edit = false;
    LevelBuilder next;
    // Each segment falls into exactly one of the cases, tested in this order.
    for (const Segment& segment : RowsOf(Current())) {
        const auto [S, L, E, Src, Cap] = Bounds(segment);
        const std::int64_t editOfS = N + (S - A) + 1;
        if (E < A) { // before the selection
            next.Append(S, L, Src, Cap);
        } else if (S == A && E < B) { // starts at A, ends inside
            next.Append(S, L, N + 1, edit);
        } else if (S < A && A < E && E < B) { // holds A, ends inside
            next.Append(S, A - S, Src, Cap);
            next.AppendAtPrevEnd(E - A + 1, N + 1, edit);
        } else if (S < A && A == E && E < B) { // ends on A
            next.Append(S, L - 1, Src, Cap);
            next.AppendAtPrevEnd(1, N + 1, edit);
        } else if (S == A && E == B) { // equals the selection
            next.Append(S, L, N + 1, edit);
        } else if (S == A && E > B) { // starts at A, reaches past B
            next.Append(S, B - S + 1, N + 1, edit);
            next.AppendAtPrevEnd(E - B, Src + (B - S) + 1, Cap);
        } else if (S < A && E == B) { // holds A, ends on B
            next.Append(S, A - S, Src, Cap);
            next.AppendAtPrevEnd(E - A + 1, N + 1, edit);
        } else if (S < A && E > B) { // holds the whole selection
            next.Append(S, A - S, Src, Cap);
            next.AppendAtPrevEnd(B - A + 1, N + 1, edit);
            next.AppendAtPrevEnd(E - B, Src + (B - S) + 1, Cap);
        } else if (A < S && E < B) { // inside
            next.Append(S, L, editOfS, edit);
        } else if (A < S && S == B && B <= E) { // starts on B; the rest is stored even when empty
            next.Append(S, 1, editOfS, edit);
            next.Append(S + 1, L - 1, Src + 1, Cap);
        } else if (A < S && S < B && B < E) { // starts inside, reaches past B
            next.Append(S, B - S + 1, editOfS, edit);
            next.AppendAtPrevEnd(E - B, Src + (B - S) + 1, Cap);
        } else if (A < S && S < B && B == E) { // starts inside, ends on B
            next.Append(S, L, editOfS, edit);
        } else { // after the selection
            next.AppendAtPrevEnd(L, Src, Cap);
        }
    }
    return next.Finish();
}

std::uint32_t SegmentTable::InsertionPoint(std::uint32_t after) const {
    return RowHolding(Current(), after) ? after : Current().LevelLength;
}

void SegmentTable::Push(const Level& level) {
    // `level` may be one of our own levels, which the shift below moves.
    const Level next = level;
    if (EditLevel >= MaxEditLevel) {
        std::copy(Segments.begin() + 1, Segments.end(), Segments.begin());
        EditLevel = MaxEditLevel - 1;
    }
    ++EditLevel;
    Segments[EditLevel] = next;
    TopLevel = EditLevel;
    ++Changes;
}

bool SegmentTable::Undo() {
    if (EditLevel == 0)
        return false;
    --EditLevel;
    ++Changes;
    return true;
}

bool SegmentTable::Redo() {
    if (EditLevel >= TopLevel)
        return false;
    ++EditLevel;
    ++Changes;
    return true;
}

} // namespace tovrik
