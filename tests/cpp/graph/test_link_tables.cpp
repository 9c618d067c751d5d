#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <memory>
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
                batch.record_for(id, IdMap::hash_of(id)) = record(round * 10000 + i);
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

namespace {

enum class Write { through_tables, to_the_text, whole_record };

// The text of link n's k-th write: some empty, a few longer than a chunk
// of the arena, the rest of many lengths.
std::string text_of(int n, int k) {
    if ((n + k) % 11 == 0) return "";
    const std::size_t extra = (n + k) % 97 == 0 ? 70000 : static_cast<std::size_t>((n * 7 + k) % 300);
    return "{\"link\": " + std::to_string(n) + ", \"write\": " + std::to_string(k) + "}" + std::string(extra, 'c');
}

void write(LinkTables& tables, const std::string& id, const std::string& text, Write how) {
    switch (how) {
        case Write::through_tables:
            tables.set_geojson(tables[id], text);
            break;
        case Write::to_the_text:
            tables[id].geojson = text;
            break;
        case Write::whole_record:
            tables[id] = LinkRecord{7, 1.0f, 2.0f, text};
            break;
    }
}

void expect_texts(const LinkTables& tables, const std::map<std::string, std::string>& reference) {
    ASSERT_EQ(tables.size(), reference.size());
    for (const auto& [id, text] : reference) {
        const LinkRecord& r = tables.at(id);
        ASSERT_EQ(r.geojson.view(), text) << id;
        ASSERT_EQ(r.geojson.empty(), text.empty()) << id;
    }
}

std::string write_name(const ::testing::TestParamInfo<Write>& info) {
    switch (info.param) {
        case Write::through_tables:
            return "through_tables";
        case Write::to_the_text:
            return "to_the_text";
        case Write::whole_record:
            break;
    }
    return "whole_record";
}

class LinkTablesTexts : public ::testing::TestWithParam<Write> {};

}  // namespace

// Links written again and again, in place and by staged batches merged in,
// against a standard map: the latest text wins, an empty one stays empty,
// and the texts survive the tables they came from, the arena's growth and
// the compaction of texts written over.
TEST_P(LinkTablesTexts, LatestTextOfEveryLinkWins) {
    std::mt19937 rng(11);
    LinkTables tables;
    std::map<std::string, std::string> reference;
    int k = 0;
    for (int round = 0; round < 8; ++round) {
        for (int i = 0; i < 1500; ++i, ++k) {
            const int n = static_cast<int>(rng() % 600);
            const std::string id = "link" + std::to_string(n);
            write(tables, id, text_of(n, k), GetParam());
            reference[id] = text_of(n, k);
        }
        expect_texts(tables, reference);
        {
            LinkTables batch;
            for (int i = 0; i < 400; ++i, ++k) {
                const int n = static_cast<int>(rng() % 900);
                const std::string id = "link" + std::to_string(n);
                write(batch, id, text_of(n, k), GetParam());
                reference[id] = text_of(n, k);
            }
            tables.merge_from(std::move(batch));
        }
        expect_texts(tables, reference);
    }
    // A copy holds texts of its own; so does a record copied, moved or
    // swapped out of the tables.
    auto original = std::make_unique<LinkTables>(tables);
    const LinkTables copy(*original);
    auto first = reference.begin();
    auto second = std::next(first);
    const LinkRecord taken = original->at(first->first);
    const LinkRecord moved = std::move((*original)[second->first]);
    LinkTables other;
    other.set_geojson(other["swapped"], "{}");
    std::swap(other["swapped"], (*original)[first->first]);
    original.reset();
    expect_texts(copy, reference);
    EXPECT_EQ(taken.geojson, first->second);
    EXPECT_EQ(moved.geojson, second->second);
    EXPECT_EQ(other.at("swapped").geojson, first->second);
}

INSTANTIATE_TEST_SUITE_P(Writes, LinkTablesTexts,
                         ::testing::Values(Write::through_tables, Write::to_the_text, Write::whole_record),
                         write_name);

// Records and their texts stay where they are while new links' texts fill
// chunk after chunk: what a search took from the tables before still reads
// the same.
TEST(LinkTables, TextsStayPutWhileTheArenaGrows) {
    LinkTables tables;
    tables.reserve(20000);
    std::vector<std::string_view> views;
    std::vector<const LinkRecord*> records;
    for (int n = 0; n < 20000; ++n) {
        LinkRecord& r = tables["link" + std::to_string(n)];
        tables.set_geojson(r, text_of(n, 0));
        if (n < 100) {
            views.push_back(r.geojson.view());
            records.push_back(&r);
        }
    }
    for (int n = 0; n < 100; ++n) {
        EXPECT_EQ(views[static_cast<std::size_t>(n)], text_of(n, 0));
        EXPECT_EQ(records[static_cast<std::size_t>(n)], &tables.at("link" + std::to_string(n)));
    }
}

// A record never given a text, one given an empty text, and one whose text
// was emptied all read as no text, in the tables and through a merge.
TEST(LinkTables, RecordsWithoutTextReadEmpty) {
    LinkTables tables;
    tables["never"].length = 3.0f;
    tables.set_geojson(tables["empty"], "");
    tables.set_geojson(tables["emptied"], "{\"type\": \"LineString\"}");
    tables.set_geojson(tables["emptied"], "");
    LinkTables batch;
    batch.set_geojson(batch["kept"], "{}");
    batch["never2"];
    tables.merge_from(std::move(batch));
    for (const char* id : {"never", "empty", "emptied", "never2"}) {
        EXPECT_TRUE(tables.at(id).geojson.empty()) << id;
        EXPECT_EQ(tables.at(id).geojson, "") << id;
        EXPECT_EQ(tables.at(id).geojson.size(), 0u) << id;
    }
    EXPECT_EQ(tables.at("kept").geojson, "{}");
}
