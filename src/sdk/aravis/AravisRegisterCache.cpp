#include "sdk/aravis/AravisRegisterCache.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "sdk/aravis/AravisSupport.h"

// The reads and writes through the cache; what it learns from the description is in
// AravisRegisterCacheLearn.cpp.

namespace sdk {

namespace {

using aravis::Linked;

// A failure after which a second read would only wait again.
bool IsGone(const GError* error) {
    return error && error->domain == ARV_DEVICE_ERROR &&
           (error->code == ARV_DEVICE_ERROR_TIMEOUT ||
            error->code == ARV_DEVICE_ERROR_NOT_CONNECTED);
}

}  // namespace

size_t AravisRegisterCache::KeptCells() const {
    return static_cast<size_t>(
        std::count_if(mCells.begin(), mCells.end(), [](const Cell& cell) { return cell.kept; }));
}

void AravisRegisterCache::Overlapping(uint64_t address, uint32_t size,
                                      std::vector<size_t>& cells) const {
    cells.clear();
    const uint64_t end = address + size;
    auto it = std::upper_bound(mCells.begin(), mCells.end(), address,
                               [](uint64_t at, const Cell& cell) { return at < cell.address; });
    if (it != mCells.begin()) {
        --it;
    }
    for (; it != mCells.end() && it->address < end; ++it) {
        if (it->address + it->length > address) {
            cells.push_back(static_cast<size_t>(it - mCells.begin()));
        }
    }
}

bool AravisRegisterCache::Read(uint64_t address, uint32_t size, void* buffer, GError** error,
                               const DeviceRead& read) {
    std::vector<size_t> cells;
    if (!mBypass && size > 0) {
        Overlapping(address, size, cells);
    }
    // Served from the cells only when kept cells cover the range without a gap.
    bool covered = !cells.empty() && mCells[cells.front()].address <= address;
    for (size_t i = 0; covered && i < cells.size(); ++i) {
        const Cell& cell = mCells[cells[i]];
        covered = cell.kept && (i == 0 || cell.address == mCells[cells[i - 1]].address +
                                                              mCells[cells[i - 1]].length);
    }
    covered =
        covered && mCells[cells.back()].address + mCells[cells.back()].length >= address + size;
    if (!covered) {
        Learned* learned = LearnedAt(address, size);
        if (learned != nullptr && !mBypass) {
            if (!learned->known && !FetchLearned(*learned, error, read)) {
                return false;
            }
            std::memcpy(buffer, learned->bytes.data(), size);
            return true;
        }
        const std::string position = mAskDepth > 0 ? AskedPosition(address, size) : "";
        const auto asked = mAsked.find(address);
        if (mAskDepth > 0 && asked != mAsked.end()) {
            const auto at = asked->second.find(position);
            if (at != asked->second.end() && at->second.size() == size) {
                std::memcpy(buffer, at->second.data(), size);
                return true;
            }
        }
        if (mAskDepth > 0 && !mBypass) {
            bool done = false;
            if (!ReadAround(address, size, buffer, error, read, done)) {
                return false;
            }
            if (done) {
                return true;
            }
        }
        if (!FlushBefore(address, size, error) || !read(address, size, buffer, error)) {
            return false;
        }
        if (mAskDepth > 0 && size <= kMaxBlock) {
            const auto* bytes = static_cast<const uint8_t*>(buffer);
            mAsked[address][position].assign(bytes, bytes + size);
        }
        Store(address, size, static_cast<const uint8_t*>(buffer));
        if (learned != nullptr) {
            std::memcpy(learned->bytes.data(), buffer, size);
            learned->known = true;
        }
        return true;
    }
    for (size_t cell : cells) {
        if (!mCells[cell].known && !Fetch(cell, error, read)) {
            return false;
        }
    }
    auto* out = static_cast<uint8_t*>(buffer);
    for (size_t index : cells) {
        const Cell& cell = mCells[index];
        const uint64_t from = std::max(address, cell.address);
        const uint64_t to = std::min(address + size, cell.address + cell.length);
        std::memcpy(out + (from - address), cell.bytes.data() + (from - cell.address), to - from);
    }
    return true;
}

bool AravisRegisterCache::ReadAround(uint64_t address, uint32_t size, void* buffer, GError** error,
                                     const DeviceRead& read, bool& done) {
    done = false;
    if (size > kMaxBlock || mRefusedRuns.count(address) != 0) {
        return true;
    }
    // The registers the description maps around it: cells, and registers found at computed
    // addresses.
    struct Piece {
        uint64_t address;
        uint32_t length;
        bool readable;
        const Cell* cell;
        Learned* learned;
    };
    std::vector<Piece> pieces;
    const uint64_t from = address > kMaxBlock ? address - kMaxBlock : 0;
    std::vector<size_t> cells;
    Overlapping(from, 2 * kMaxBlock + size, cells);
    for (size_t index : cells) {
        const Cell& cell = mCells[index];
        pieces.push_back({cell.address, cell.length, cell.readable, &cell, nullptr});
    }
    for (auto it = mLearnedInOrder.lower_bound(from);
         it != mLearnedInOrder.end() && it->first < address + size + kMaxBlock; ++it) {
        Learned& learned = *it->second;
        pieces.push_back({learned.address, learned.length,
                          learned.readable && !learned.owners.empty() && !learned.single, nullptr,
                          &learned});
    }
    std::sort(pieces.begin(), pieces.end(),
              [](const Piece& a, const Piece& b) { return a.address < b.address; });
    const auto asked = std::find_if(pieces.begin(), pieces.end(), [&](const Piece& piece) {
        return piece.address == address && piece.length == size && piece.readable;
    });
    if (asked == pieces.end()) {
        return true;
    }
    // The run: neighbours that may be read, with gaps and a length as for blocks.
    size_t first = static_cast<size_t>(asked - pieces.begin());
    size_t last = first;
    uint64_t start = address;
    uint64_t end = address + size;
    while (last + 1 < pieces.size()) {
        const Piece& next = pieces[last + 1];
        const uint64_t to = std::max(end, next.address + next.length);
        if (!next.readable || (next.address > end && next.address - end > kMaxGap) ||
            to - start > kMaxBlock) {
            break;
        }
        end = to;
        ++last;
    }
    while (first > 0) {
        const Piece& previous = pieces[first - 1];
        const uint64_t previousEnd = previous.address + previous.length;
        if (!previous.readable || (start > previousEnd && start - previousEnd > kMaxGap) ||
            end - previous.address > kMaxBlock || previousEnd > end) {
            break;
        }
        start = previous.address;
        --first;
    }
    if (first == last) {
        return true;
    }
    std::vector<uint8_t> bytes(end - start);
    GError* local = nullptr;
    if (!FlushBefore(start, end - start, error)) {
        return false;
    }
    if (!read(start, static_cast<uint32_t>(bytes.size()), bytes.data(), &local)) {
        if (IsGone(local)) {
            g_propagate_error(error, local);
            return false;
        }
        g_clear_error(&local);
        for (size_t i = first; i <= last; ++i) {
            mRefusedRuns.insert(pieces[i].address);
        }
        return true;
    }
    Store(start, static_cast<uint32_t>(bytes.size()), bytes.data());
    for (size_t i = first; i <= last; ++i) {
        const Piece& piece = pieces[i];
        const uint8_t* at = bytes.data() + (piece.address - start);
        if (piece.learned != nullptr && piece.learned->kept) {
            std::memcpy(piece.learned->bytes.data(), at, piece.length);
            piece.learned->known = true;
        } else if (piece.cell == nullptr || !piece.cell->kept) {
            mAsked[piece.address][AskedPosition(piece.address, piece.length)].assign(
                at, at + piece.length);
        }
    }
    std::memcpy(buffer, bytes.data() + (address - start), size);
    done = true;
    return true;
}

// Reads the cell's block in one transaction; a block the device refuses is given up for
// single reads, unless the device is gone (then a second read would only wait again).
bool AravisRegisterCache::Fetch(size_t index, GError** error, const DeviceRead& read) {
    Cell& cell = mCells[index];
    if (cell.block != SIZE_MAX && mBlocks[cell.block].usable &&
        mBlocks[cell.block].first != mBlocks[cell.block].last) {
        Block& block = mBlocks[cell.block];
        const uint64_t start = mCells[block.first].address;
        const uint64_t end = mCells[block.last].address + mCells[block.last].length;
        std::vector<uint8_t> bytes(end - start);
        GError* local = nullptr;
        if (!FlushBefore(start, end - start, error)) {
            return false;
        }
        if (read(start, static_cast<uint32_t>(bytes.size()), bytes.data(), &local)) {
            Store(start, static_cast<uint32_t>(bytes.size()), bytes.data());
            return true;
        }
        if (IsGone(local)) {
            g_propagate_error(error, local);
            return false;
        }
        g_clear_error(&local);
        block.usable = false;
    }
    if (!FlushBefore(cell.address, cell.length, error) ||
        !read(cell.address, cell.length, cell.bytes.data(), error)) {
        return false;
    }
    cell.known = true;
    return true;
}

void AravisRegisterCache::Store(uint64_t address, uint32_t size, const uint8_t* bytes) {
    std::vector<size_t> cells;
    Overlapping(address, size, cells);
    for (size_t index : cells) {
        Cell& cell = mCells[index];
        if (cell.kept && cell.address >= address && cell.address + cell.length <= address + size) {
            std::memcpy(cell.bytes.data(), bytes + (cell.address - address), cell.length);
            cell.known = true;
        }
    }
}

void AravisRegisterCache::EndAsk() {
    if (--mAskDepth == 0) {
        mAsked.clear();
    }
}

void AravisRegisterCache::NoteIsolatedWrite(uint64_t address, uint32_t size, const uint8_t* bytes) {
    std::vector<size_t> cells;
    Overlapping(address, size, cells);
    for (size_t index : cells) {
        Cell& cell = mCells[index];
        const bool covered =
            cell.address >= address && cell.address + cell.length <= address + size;
        cell.known = cell.kept && cell.writeThrough && covered;
        if (cell.known) {
            std::memcpy(cell.bytes.data(), bytes + (cell.address - address), cell.length);
        }
        cell.remembered.clear();
        mTouched.insert(mTouched.end(), mOwners[index].begin(), mOwners[index].end());
        for (size_t dynamic : cell.resolves) {
            mDynamics[dynamic].pending = true;
            mResolvePending = true;
        }
    }
    for (auto it = mLearnedInOrder.lower_bound(address > kMaxBlock ? address - kMaxBlock : 0);
         it != mLearnedInOrder.end() && it->first < address + size; ++it) {
        Learned& learned = *it->second;
        if (learned.address + learned.length > address) {
            learned.known = false;
            for (size_t owner : learned.owners) {
                mTouched.push_back(mDynamics[owner].node);
            }
        }
    }
    mAsked.clear();
}

void AravisRegisterCache::NoteWrite(uint64_t address, uint32_t size, const void* bytes) {
    if (mIsolatedWrite) {
        NoteIsolatedWrite(address, size, static_cast<const uint8_t*>(bytes));
        return;
    }
    std::vector<size_t> cells;
    Overlapping(address, size, cells);
    const auto moves = [&](const Effects& effects) { return effects.selector; };
    bool selectorMove = mSelectorMove;
    Learned* learned = nullptr;
    if (cells.empty()) {
        const auto it = mLearned.find(address);
        learned = it != mLearned.end() && !it->second.owners.empty() ? &it->second : nullptr;
        // A selector's register found where other registers are found too (its bits beside
        // theirs): the move writes back what they hold, as a move of a register at a fixed
        // address shared with others does.
        selectorMove = selectorMove && learned != nullptr &&
                       std::any_of(learned->owners.begin(), learned->owners.end(),
                                   [&](size_t owner) { return moves(mDynamics[owner]); });
    } else {
        selectorMove = selectorMove && std::all_of(cells.begin(), cells.end(), [&](size_t cell) {
                           return moves(mCells[cell]);
                       });
    }
    if (!selectorMove) {
        ForgetAll();
        ++mChanges;
        for (Dynamic& dynamic : mDynamics) {
            dynamic.pending = true;
        }
        mResolvePending = !mDynamics.empty();
        return;
    }
    // The selectors moved and what they make unknown, remembered at the position they had.
    std::vector<const Effects*> moved;
    for (size_t index : cells) {
        moved.push_back(&mCells[index]);
    }
    if (learned != nullptr) {
        for (size_t owner : learned->owners) {
            if (moves(mDynamics[owner])) {
                moved.push_back(&mDynamics[owner]);
            }
        }
    }
    // The registers found at computed addresses that the moves make unknown, and the moved
    // register itself when it was found at one.
    std::vector<Learned*> found;
    for (const Effects* effects : moved) {
        for (size_t dynamic : effects->dynamics) {
            for (uint64_t at : mDynamics[dynamic].addresses) {
                const auto it = mLearned.find(at);
                if (it != mLearned.end()) {
                    found.push_back(&it->second);
                }
            }
        }
    }
    if (learned != nullptr) {
        found.push_back(learned);
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    for (const Effects* effects : moved) {
        for (size_t other : effects->invalidates) {
            Cell& cell = mCells[other];
            if (cell.known) {
                cell.remembered[PositionOf(cell)] = cell.bytes;
            }
        }
    }
    for (Learned* other : found) {
        if (other->known && other->kept) {
            other->remembered[PositionOf(*other)] = other->bytes;
        }
    }
    const auto* written = static_cast<const uint8_t*>(bytes);
    for (const Effects* effects : moved) {
        mPositions[effects->id].assign(written, written + size);
    }
    for (size_t index : cells) {
        mCells[index].known = false;
        mTouched.insert(mTouched.end(), mOwners[index].begin(), mOwners[index].end());
        ApplyMove(mCells[index]);
    }
    if (learned != nullptr) {
        for (size_t owner : learned->owners) {
            Forget(mDynamics[owner]);
            mTouched.push_back(mDynamics[owner].node);
            ApplyMove(mDynamics[owner]);
        }
    }
    for (const Effects* effects : moved) {
        for (size_t other : effects->invalidates) {
            Cell& cell = mCells[other];
            const auto it = cell.remembered.find(PositionOf(cell));
            if (!cell.known && it != cell.remembered.end()) {
                cell.bytes = it->second;
                cell.known = true;
            }
        }
    }
    for (Learned* other : found) {
        const auto it = other->remembered.find(PositionOf(*other));
        if (!other->known && it != other->remembered.end()) {
            other->bytes = it->second;
            other->known = true;
        }
    }
    // The selector's own register holds what was written.
    if (cells.size() == 1) {
        Cell& cell = mCells[cells.front()];
        if (cell.kept && cell.writeThrough && cell.address == address && cell.length == size) {
            cell.bytes.assign(written, written + size);
            cell.known = true;
        }
    }
    // Also where it was found, unless the camera changes other bits of it with the position.
    if (learned != nullptr && !learned->known && learned->kept && learned->writeThrough &&
        learned->length == size &&
        std::none_of(learned->owners.begin(), learned->owners.end(), [&](size_t owner) {
            return std::any_of(moved.begin(), moved.end(), [&](const Effects* effects) {
                return std::binary_search(effects->dynamics.begin(), effects->dynamics.end(),
                                          owner);
            });
        })) {
        learned->bytes.assign(written, written + size);
        learned->known = true;
    }
}

bool AravisRegisterCache::Defer(uint64_t address, uint32_t size, const void* bytes) {
    if (!mSelectorMove || !mWrite) {
        return false;
    }
    std::vector<size_t> cells;
    Overlapping(address, size, cells);
    std::vector<uint8_t> before;
    if (cells.empty()) {
        // A selector found at a computed address: its move waits too (a register that may not
        // be kept is read again at the new position before anything is known there).
        const auto it = mLearned.find(address);
        if (it == mLearned.end() || it->second.length != size || MovedBy(address, size).empty()) {
            return false;
        }
        if (it->second.known) {
            before = it->second.bytes;
        }
    } else {
        const Cell& cell = mCells[cells.front()];
        if (cells.size() != 1 || !cell.selector || !cell.kept || !cell.writeThrough ||
            cell.address != address || cell.length != size) {
            return false;
        }
        if (cell.known) {
            before = cell.bytes;
        }
    }
    NoteWrite(address, size, bytes);
    const auto* written = static_cast<const uint8_t*>(bytes);
    if (mHeld.empty() || mHeld.back().address != address) {
        mHeld.emplace_back();
        mHeld.back().address = address;
        mHeld.back().before = std::move(before);
    }
    mHeld.back().bytes.assign(written, written + size);
    return true;
}

std::vector<const AravisRegisterCache::Effects*> AravisRegisterCache::MovedBy(uint64_t address,
                                                                              uint32_t size) const {
    std::vector<const Effects*> moved;
    std::vector<size_t> cells;
    Overlapping(address, size, cells);
    for (size_t cell : cells) {
        if (mCells[cell].selector) {
            moved.push_back(&mCells[cell]);
        }
    }
    const auto it = mLearned.find(address);
    if (cells.empty() && it != mLearned.end()) {
        for (size_t owner : it->second.owners) {
            if (mDynamics[owner].selector) {
                moved.push_back(&mDynamics[owner]);
            }
        }
    }
    return moved;
}

bool AravisRegisterCache::Flush(GError** error) {
    if (mHeld.empty()) {
        return true;
    }
    std::vector<Held> held;
    held.swap(mHeld);
    for (const Held& move : held) {
        if (move.bytes == move.before) {
            continue;  // moved through other entries and back: the camera stands there
        }
        if (!mWrite(move.address, static_cast<uint32_t>(move.bytes.size()), move.bytes.data(),
                    error)) {
            ForgetAll();
            ++mChanges;
            return false;
        }
    }
    return true;
}

bool AravisRegisterCache::AddressedBy(const Effects& effects, size_t dynamic) const {
    return std::find(effects.resolves.begin(), effects.resolves.end(), dynamic) !=
           effects.resolves.end();
}

bool AravisRegisterCache::FlushBefore(uint64_t address, uint64_t size, GError** error) {
    if (mHeld.empty()) {
        return true;
    }
    const uint64_t end = address + size;
    std::vector<size_t> cells;
    Overlapping(address, static_cast<uint32_t>(size), cells);
    std::vector<const Learned*> found;
    for (auto it = mLearnedInOrder.lower_bound(address);
         it != mLearnedInOrder.end() && it->first < end; ++it) {
        found.push_back(it->second);
    }
    if (cells.empty() && found.empty()) {
        return Flush(error);  // memory the description maps nowhere the cache knows
    }
    bool depends = false;
    for (const Held& move : mHeld) {
        // The moved register itself.
        depends = depends || (address < move.address + move.bytes.size() && move.address < end);
        for (const Effects* effects :
             MovedBy(move.address, static_cast<uint32_t>(move.bytes.size()))) {
            for (size_t cell : cells) {
                depends = depends || &mCells[cell] == effects ||
                          std::binary_search(effects->invalidates.begin(),
                                             effects->invalidates.end(), cell);
            }
            for (const Learned* other : found) {
                for (size_t owner : other->owners) {
                    depends = depends || (std::binary_search(effects->dynamics.begin(),
                                                             effects->dynamics.end(), owner) &&
                                          !AddressedBy(*effects, owner));
                }
            }
        }
    }
    return depends ? Flush(error) : true;
}

void AravisRegisterCache::ApplyMove(const Effects& effects) {
    for (size_t other : effects.invalidates) {
        mCells[other].known = false;
        mTouched.insert(mTouched.end(), mOwners[other].begin(), mOwners[other].end());
    }
    for (size_t dynamic : effects.dynamics) {
        // One whose address the selector gives is found at another address instead; what it
        // held where it was found stays.
        Forget(mDynamics[dynamic], !AddressedBy(effects, dynamic));
        mTouched.push_back(mDynamics[dynamic].node);
    }
    for (size_t dynamic : effects.resolves) {
        mDynamics[dynamic].pending = true;
        mResolvePending = true;
    }
}

std::string AravisRegisterCache::AskedPosition(uint64_t address, uint32_t size) const {
    std::vector<size_t> cells;
    Overlapping(address, size, cells);
    if (cells.empty()) {
        const auto found = mLearned.find(address);
        if (found != mLearned.end() && found->second.length == size &&
            !found->second.owners.empty()) {
            return PositionOf(found->second);
        }
        return AllPositions();  // no selector is known to leave it alone
    }
    std::string key;
    for (size_t index : cells) {
        const Cell& cell = mCells[index];
        key += PositionOf(cell);
        if (cell.selector) {  // a selector's own register holds its position
            key.append(mPositions[cell.id].begin(), mPositions[cell.id].end());
        }
        key.push_back(';');
    }
    return key;
}

std::string AravisRegisterCache::AllPositions() const {
    std::string key;
    for (const std::vector<uint8_t>& position : mPositions) {
        key.append(position.begin(), position.end());
        key.push_back('|');
    }
    return key;
}

std::string AravisRegisterCache::PositionOf(const Cell& cell) const {
    return PositionOf(cell.controllers);
}

std::string AravisRegisterCache::PositionOf(const Learned& learned) const {
    return PositionOf(learned.controllers);
}

std::string AravisRegisterCache::PositionOf(const std::vector<size_t>& controllers) const {
    std::string key;
    for (size_t controller : controllers) {
        key.append(mPositions[controller].begin(), mPositions[controller].end());
        key.push_back('|');
    }
    return key;
}

void AravisRegisterCache::ResolvePending() {
    if (!mResolvePending) {
        return;
    }
    mResolvePending = false;
    for (Dynamic& dynamic : mDynamics) {
        if (!dynamic.pending || !dynamic.settled) {
            continue;
        }
        dynamic.pending = false;
        GError* error = nullptr;
        const guint64 address = arv_gc_register_get_address(ARV_GC_REGISTER(dynamic.node), &error);
        const guint64 length =
            error ? 0 : arv_gc_register_get_length(ARV_GC_REGISTER(dynamic.node), &error);
        if (error || length == 0 || length > kMaxBlock) {
            g_clear_error(&error);
            continue;
        }
        std::vector<size_t> cells;
        Overlapping(address, static_cast<uint32_t>(length), cells);
        if (!cells.empty()) {
            continue;  // memory a fixed register maps is kept (or not) as that register says
        }
        Learned& learned = mLearned[address];
        if (learned.length == 0) {
            learned.address = address;
            mLearnedInOrder[address] = &learned;
            learned.length = static_cast<uint32_t>(length);
            learned.bytes.assign(length, 0);
        }
        // An address where a register that may not be kept was found is not kept.
        learned.kept = learned.kept && dynamic.kept && learned.length == length;
        learned.writeThrough = learned.writeThrough && dynamic.writeThrough;
        learned.readable = learned.readable && dynamic.readable;
        if (std::find(dynamic.addresses.begin(), dynamic.addresses.end(), address) ==
            dynamic.addresses.end()) {
            dynamic.addresses.push_back(address);
            learned.owners.push_back(static_cast<size_t>(&dynamic - mDynamics.data()));
            // What it holds depends on the selectors that make its registers unknown, and on
            // the position of a selector found here.
            learned.controllers.insert(learned.controllers.end(), dynamic.controllers.begin(),
                                       dynamic.controllers.end());
            if (dynamic.selector) {
                learned.controllers.push_back(dynamic.id);
            }
            std::sort(learned.controllers.begin(), learned.controllers.end());
            learned.controllers.erase(
                std::unique(learned.controllers.begin(), learned.controllers.end()),
                learned.controllers.end());
            learned.remembered.clear();
        }
    }
}

AravisRegisterCache::Learned* AravisRegisterCache::LearnedAt(uint64_t address, uint32_t size) {
    const auto it = mLearned.find(address);
    if (it == mLearned.end() || it->second.length != size || !it->second.kept) {
        return nullptr;
    }
    return &it->second;
}

bool AravisRegisterCache::FetchLearned(Learned& learned, GError** error, const DeviceRead& read) {
    // The run of kept neighbours around it, as close and as long as a block of fixed cells.
    const auto at = mLearnedInOrder.find(learned.address);
    uint64_t start = learned.address;
    uint64_t end = learned.address + learned.length;
    auto first = at;
    auto last = at;
    // Registers at fixed addresses in the run are read with it when they may be kept; one that
    // may not ends the run.
    std::vector<size_t> between;
    const auto onlyKept = [&](uint64_t from, uint64_t to) {
        Overlapping(from, static_cast<uint32_t>(to - from), between);
        return std::all_of(between.begin(), between.end(),
                           [&](size_t cell) { return mCells[cell].kept; });
    };
    const auto joins = [&](const Learned& other, uint64_t from, uint64_t to) {
        return other.kept && !other.single && from - std::min(from, to) <= kMaxGap &&
               std::max(end, other.address + other.length) - std::min(start, other.address) <=
                   kMaxBlock &&
               onlyKept(std::min(start, other.address),
                        std::max(end, other.address + other.length));
    };
    if (!learned.single) {
        for (auto next = std::next(at); next != mLearnedInOrder.end(); ++next) {
            const Learned& other = *next->second;
            if (other.address < end || !joins(other, other.address, end)) {
                break;
            }
            end = std::max(end, other.address + other.length);
            last = next;
        }
        while (first != mLearnedInOrder.begin()) {
            const Learned& other = *std::prev(first)->second;
            if (other.address + other.length > start ||
                !joins(other, start, other.address + other.length)) {
                break;
            }
            start = other.address;
            --first;
        }
    }
    if (first != last) {
        std::vector<uint8_t> bytes(end - start);
        GError* local = nullptr;
        if (!FlushBefore(start, end - start, error)) {
            return false;
        }
        if (read(start, static_cast<uint32_t>(bytes.size()), bytes.data(), &local)) {
            Store(start, static_cast<uint32_t>(bytes.size()), bytes.data());
            for (auto it = first;; ++it) {
                Learned& other = *it->second;
                std::memcpy(other.bytes.data(), bytes.data() + (other.address - start),
                            other.length);
                other.known = true;
                if (it == last) {
                    break;
                }
            }
            return true;
        }
        if (IsGone(local)) {
            g_propagate_error(error, local);
            return false;
        }
        g_clear_error(&local);
        for (auto it = first;; ++it) {
            it->second->single = true;
            if (it == last) {
                break;
            }
        }
    }
    if (!FlushBefore(learned.address, learned.length, error) ||
        !read(learned.address, learned.length, learned.bytes.data(), error)) {
        return false;
    }
    learned.known = true;
    return true;
}

void AravisRegisterCache::Forget(const Dynamic& dynamic, bool values) {
    const auto dependents = mResolveOnWrite.find(dynamic.node);
    if (dependents != mResolveOnWrite.end()) {
        for (size_t other : dependents->second) {
            mDynamics[other].pending = true;
            mResolvePending = true;
        }
    }
    for (uint64_t address : dynamic.addresses) {
        const auto it = mLearned.find(address);
        if (it != mLearned.end() && values) {
            it->second.known = false;
        }
    }
}

void AravisRegisterCache::NoteNodeWrite(ArvGcNode* node) {
    // The node and the nodes its value is written to.
    for (int depth = 0; node != nullptr && depth < 16; ++depth) {
        mTouched.push_back(node);
        const auto dependents = mResolveOnWrite.find(node);
        if (dependents != mResolveOnWrite.end()) {
            for (size_t dynamic : dependents->second) {
                mDynamics[dynamic].pending = true;
                mResolvePending = true;
            }
        }
        const std::vector<ArvGcNode*> values =
            Linked(ARV_DOM_NODE(node), {ARV_GC_PROPERTY_NODE_TYPE_P_VALUE});
        node = values.empty() ? nullptr : values.front();
    }
}

std::vector<ArvGcNode*> AravisRegisterCache::TakeTouched() {
    std::vector<ArvGcNode*> touched;
    touched.swap(mTouched);
    return touched;
}

void AravisRegisterCache::Invalidate() {
    ForgetAll();
    ++mChanges;
}

void AravisRegisterCache::ForgetAll() {
    mAsked.clear();
    for (std::vector<uint8_t>& position : mPositions) {
        position.clear();
    }
    for (Cell& cell : mCells) {
        cell.known = false;
        cell.remembered.clear();
    }
    for (auto& learned : mLearned) {
        learned.second.known = false;
        learned.second.remembered.clear();
    }
}

}  // namespace sdk
