#include "data/dedupe.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "host/job_pacer.h"
#include "text/gbk_literal.h"

// Each row's key (its address, or all its cells when the address is empty) is hashed once, in
// one pass over the rows in order; an open-addressing table of row numbers then finds the rows
// whose key came before. Cells are compared in place (the table does not change meanwhile) and
// only when their hashes agree, so nothing is copied and no node is allocated per row. The
// duplicates go in one sweep at the end.

namespace {

const GbkLiteral kRemoved{"去重：删除"};
const GbkLiteral kDuplicatesLeft{"条重复，剩余"};
const GbkLiteral kRowsEnd{"条"};

// Keys without an address hash apart from addresses (they never equal one).
constexpr std::uint64_t kWholeRowSeed = 0x9e3779b97f4a7c15u;

std::uint64_t mix(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdu;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53u;
    h ^= h >> 33;
    return h;
}

class Keys {
public:
    explicit Keys(const JobTable& table) : table_(table) {}

    std::uint64_t hash(int row) const
    {
        const std::string_view address = table_.cellView(row, JobColumn::pageUrl);
        if (!address.empty()) return mix(hash_(address));
        std::uint64_t h = kWholeRowSeed;
        for (int c = 0; c < JobTable::kColumnCount; ++c) h = mix(h ^ hash_(table_.cellView(row, c)));
        return h;
    }

    bool same(int a, int b) const
    {
        const std::string_view addressA = table_.cellView(a, JobColumn::pageUrl);
        if (addressA != table_.cellView(b, JobColumn::pageUrl)) return false;
        if (!addressA.empty()) return true;
        for (int c = 0; c < JobTable::kColumnCount; ++c) {
            if (table_.cellView(a, c) != table_.cellView(b, c)) return false;
        }
        return true;
    }

private:
    const JobTable& table_;
    std::hash<std::string_view> hash_;
};


}  // namespace

void dedupeJobTable(Host& host, JobTable& table)
{
    JobPacer pacer(host);
    if (!pacer.pump()) return;
    const int rows = table.rowCount();
    const Keys keys(table);

    std::vector<std::uint64_t> hashes(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        if (!pacer.tick(r, 2 * std::int64_t{rows})) return;
        hashes[static_cast<std::size_t>(r)] = keys.hash(r);
    }

    // Slots hold a row number + 1 (0: free) and the upper half of its hash, at most half full.
    struct Slot {
        std::uint32_t row;
        std::uint32_t check;
    };
    std::size_t capacity = 16;
    while (capacity < static_cast<std::size_t>(rows) * 2) capacity *= 2;
    const std::size_t mask = capacity - 1;
    std::vector<Slot> slots(capacity, Slot{0, 0});
    std::vector<char> doomed;
    int removed = 0;
    for (int r = 0; r < rows; ++r) {
        if (!pacer.tick(rows + std::int64_t{r}, 2 * std::int64_t{rows})) return;
        const std::uint64_t h = hashes[static_cast<std::size_t>(r)];
        const auto check = static_cast<std::uint32_t>(h >> 32);
        std::size_t i = static_cast<std::size_t>(h) & mask;
        bool duplicate = false;
        for (; slots[i].row != 0; i = (i + 1) & mask) {
            const int other = static_cast<int>(slots[i].row - 1);
            if (slots[i].check == check && hashes[static_cast<std::size_t>(other)] == h && keys.same(other, r)) {
                duplicate = true;
                break;
            }
        }
        if (!duplicate) {
            slots[i] = Slot{static_cast<std::uint32_t>(r) + 1, check};
            continue;
        }
        if (doomed.empty()) doomed.assign(static_cast<std::size_t>(rows), 0);
        doomed[static_cast<std::size_t>(r)] = 1;
        ++removed;
    }
    if (removed > 0) {
        table.deleteRows(doomed);
        table.tidy(pacer);
    }
    host.appendLog(kRemoved + text::toText(removed) + kDuplicatesLeft + text::toText(table.rowCount()) + kRowsEnd);
}
