#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "roadmesh/graph/link_text.h"

using namespace roadmesh;

// A text held by no tables behaves as a string of its own: copies are
// independent, a move leaves no text behind, and a text may be assigned
// a part of itself.
TEST(LinkText, HeldApartItIsAValue) {
    LinkText a = "{\"type\": \"LineString\"}";
    LinkText b = a;
    a = "other";
    EXPECT_EQ(b, "{\"type\": \"LineString\"}");
    EXPECT_EQ(a, std::string("other"));
    EXPECT_NE(a, b);
    LinkText c = std::move(b);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(c.size(), 22u);
    c = c.view().substr(1, 6);
    EXPECT_EQ(c, "\"type\"");
    c = c;
    EXPECT_EQ(c, "\"type\"");
    c = "";
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(c, "");
}

// Entries in an arena are borrowed: a text written over counts as dead
// there, and compaction moves the live ones without changing a character.
TEST(LinkText, ArenaCompactionKeepsLiveTexts) {
    TextArena arena;
    std::vector<LinkText> texts(50);
    for (int round = 0; round < 40; ++round)
        for (std::size_t k = 0; k < texts.size(); ++k)
            arena.assign(texts[k], std::to_string(round) + ":" + std::string(k * 3, 'g'));
    EXPECT_TRUE(arena.mostly_dead());
    arena.compact(texts, [](LinkText& t) -> LinkText& { return t; });
    EXPECT_EQ(arena.dead(), 0u);
    for (std::size_t k = 0; k < texts.size(); ++k) EXPECT_EQ(texts[k], "39:" + std::string(k * 3, 'g'));
}
