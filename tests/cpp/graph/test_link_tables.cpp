#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "roadmesh/graph/link_tables.h"

using namespace roadmesh;

namespace {

LinkRecord record(int n) {
    LinkRecord r;
    r.h5key = static_cast<unsigned long long>(n);
    r.length = static_cast<float>(n) + 0.5f;
    r.ffspeed = 40.0f;
    r.geojson = "geometry " + std::to_string(n) + std::string(static_cast<std::size_t>(n % 40), 'x');
    return r;
}

}  // namespace

// Batches staged in tables of their own and merged, against a standard map
// fed the same links one by one: the later record of a link wins, whether
// it was held before or named twice in one batch, through growth of the
// tables; the first merge hands its batch over whole.
TEST(LinkTables, StagedBatchesMergeAsLinkByLinkWrites) {
    std::mt19937 rng(5);
    LinkTables tables;
    std::unordered_map<std::string, int> reference;
    for (int round = 0; round < 6; ++round) {
        LinkTables batch;
        const int n = round == 2 ? 0 : 1 + static_cast<int>(rng() % 3000);
        for (int i = 0; i < n; ++i) {
            const std::string id = "link" + std::to_string(rng() % 4000) + (i % 13 == 0 ? std::string(30, 'y') : "");
            if (i % 2 == 0)
                batch[id] = record(round * 10000 + i);
            else
                batch.record_for(id, IdIndex::hash_of(id)) = record(round * 10000 + i);
            reference[id] = round * 10000 + i;
        }
        const std::uint64_t stamp = tables.stamp();
        tables.merge_from(std::move(batch));
        EXPECT_NE(tables.stamp(), stamp);
        ASSERT_EQ(tables.size(), reference.size());
        for (const auto& [id, written] : reference) {
            const LinkRecord& r = tables.at(id);
            ASSERT_EQ(r.h5key, static_cast<unsigned long long>(written)) << id;
            ASSERT_EQ(r.geojson, record(written).geojson) << id;
            ASSERT_EQ(tables.find(id), &r);
        }
    }
    EXPECT_EQ(tables.find("absent"), nullptr);
    EXPECT_THROW(tables.at("absent"), NotFound);
}

// A missing link keeps the standard lookup text and names the link, so the
// road database layer can tell it from other lookup misses and say why.
TEST(LinkTables, MissingLinkIsItsOwnOutOfRange) {
    LinkTables tables;
    tables["ab"] = record(1);
    try {
        tables.at("ba");
        FAIL() << "no throw";
    } catch (const LinkNotFound& e) {
        EXPECT_STREQ(e.what(), "unordered_map::at: key not found: 'ba'");
        EXPECT_EQ(e.link, "ba");
    }
}

// A copy is other content for every cache keyed by stamp: a cache built
// from the copy must never be taken for one of the original, or the reverse.
TEST(LinkTables, CopyTakesAStampOfItsOwn) {
    LinkTables tables;
    tables["ab"] = record(1);
    const LinkTables copy(tables);
    EXPECT_NE(copy.stamp(), tables.stamp());
    EXPECT_EQ(copy.at("ab").geojson, tables.at("ab").geojson);
    LinkTables assigned;
    assigned = tables;
    EXPECT_NE(assigned.stamp(), tables.stamp());
    EXPECT_NE(assigned.stamp(), copy.stamp());
}
