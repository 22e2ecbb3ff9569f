#include "data/dedupe.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "text/gbk_literal.h"

namespace {

using Clock = std::chrono::steady_clock;

// The window gets its turn once this much time has passed; the clock is read every
// kRowsBetweenClockReads rows.
constexpr auto kPumpInterval = std::chrono::milliseconds(8);
constexpr int kRowsBetweenClockReads = 1024;

const GbkLiteral kRemoved{"去重：删除"};
const GbkLiteral kDuplicatesLeft{"条重复，剩余"};
const GbkLiteral kRowsEnd{"条"};

// Rows seen so far, as row indexes: hashed and compared by the posting address, or by all cells
// when the address is empty. The table does not change while the set lives, so its cells are
// looked at in place.
class RowKeys {
public:
    explicit RowKeys(const JobTable& table) : table_(table) {}

    std::size_t operator()(int row) const
    {
        const std::string_view address = table_.cellView(row, JobColumn::pageUrl);
        if (!address.empty()) return hash_(address);
        std::size_t h = 0x9e3779b97f4a7c15u;
        for (int c = 0; c < JobTable::kColumnCount; ++c) {
            h ^= hash_(table_.cellView(row, c)) + 0x9e3779b97f4a7c15u + (h << 6) + (h >> 2);
        }
        return h;
    }

    bool operator()(int a, int b) const
    {
        const std::string_view addressA = table_.cellView(a, JobColumn::pageUrl);
        const std::string_view addressB = table_.cellView(b, JobColumn::pageUrl);
        if (addressA != addressB) return false;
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
    host.processPendingMessages();
    if (host.stopRequested()) return;
    auto lastPump = Clock::now();

    const int rows = table.rowCount();
    const RowKeys keys(table);
    std::unordered_set<int, RowKeys, RowKeys> seen(static_cast<std::size_t>(rows), keys, keys);
    std::vector<char> doomed;
    int removed = 0;
    for (int r = 0; r < rows; ++r) {
        if (r % kRowsBetweenClockReads == 0 && r > 0 && Clock::now() - lastPump >= kPumpInterval) {
            host.reportProgress(r, rows);
            host.processPendingMessages();
            if (host.stopRequested()) return;
            lastPump = Clock::now();
        }
        if (seen.insert(r).second) continue;
        if (doomed.empty()) doomed.assign(static_cast<std::size_t>(rows), 0);
        doomed[static_cast<std::size_t>(r)] = 1;
        ++removed;
    }
    if (removed > 0) table.deleteRows(doomed);
    host.appendLog(kRemoved + text::toText(removed) + kDuplicatesLeft + text::toText(table.rowCount()) + kRowsEnd);
}
