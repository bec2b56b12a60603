// Request keys, the character digest, SipHash and the loader error's text.
#include <numeric>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex_render/model/attach.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/siphash.hpp"

namespace quorvex_render::loading {
namespace {
using character::CharacterKey;
using character::ItemSlot;

// The lengths cover an empty message, a single byte, and 15 bytes, which is one full 8-byte word
// plus a tail of 7.
TEST(SipHash, ReferenceVectorsOfTheTwoFourForm) {
    // Key 00 01 .. 0f over the messages 00 01 .. (n - 1).
    std::vector<uint8_t> msg(64);
    std::iota(msg.begin(), msg.end(), uint8_t{0});
    // The 16 key bytes are read as two little-endian words, so byte 00 ends up lowest in k0.
    const uint64_t k0 = 0x0706050403020100ull;
    const uint64_t k1 = 0x0f0e0d0c0b0a0908ull;
    struct Case {
        std::size_t length;
        uint64_t expected;
    };
    const std::vector<Case> cases = {
        {0, 0x726fdb47dd0e0e31ull},
        {1, 0x74f839c593dc67fdull},
        {15, 0xa129ca6149be45e5ull},
    };
    for (const auto& c : cases)
        EXPECT_EQ((siphash<2, 4>(k0, k1, std::span(msg.data(), c.length))), c.expected) << c.length;
    // The round counts matter.
    EXPECT_NE((siphash<1, 3>(k0, k1, std::span(msg.data(), 15))), 0xa129ca6149be45e5ull);
}

// Equal keys have to give equal digests, and a change in order, slot, value or list length a
// different one. The second half pins the bytes that go into the hash.
TEST(CharacterDigest, OverTheWholeKeyInOrder) {
    CharacterKey base{1, 0, {{10, 2}, {11, 3}}, {{ItemSlot::Chest, 500}}, {{ItemSlot::MainHand, 1}}};
    auto d = character::digest(base);
    EXPECT_EQ(d, character::digest(base));  // stable for equal keys
    std::vector<CharacterKey> variants;
    auto v = base;
    // Choices are hashed in the order they are listed, so the same choices in another order make
    // another key.
    std::swap(v.choices[0], v.choices[1]);
    variants.push_back(v);  // choice order
    v = base;
    v.sex = 1;
    variants.push_back(v);
    v = base;
    v.items[0].first = ItemSlot::Legs;
    variants.push_back(v);
    v = base;
    v.sheaths[0].second = 2;
    variants.push_back(v);
    v = base;
    v.sheaths.clear();
    variants.push_back(v);
    v = base;  // a choice moved into the item list boundary: counts keep them apart
    v.choices.pop_back();
    variants.push_back(v);
    // insert() reports false for a value already in the set, so the variants have to differ from
    // each other as well as from the base.
    std::set<uint64_t> seen{d};
    for (const auto& k : variants) EXPECT_TRUE(seen.insert(character::digest(k)).second);

    // The exact byte stream: race, sex, counts as 8 bytes, slots widened to 8 bytes.
    CharacterKey small{7, 1, {{3, 4}}, {{ItemSlot::Back, 9}}, {{ItemSlot::Shield, 5}}};
    // Numbers are little-endian. Choices are pairs of 4-byte values, an item is an 8-byte slot and
    // a 4-byte value, and a sheath is an 8-byte slot and a single byte, which is why the stream
    // ends in a lone 5. That makes 8 + 16 + 20 + 17 = 61 bytes. A changed field width would change
    // the digests.
    std::vector<uint8_t> stream = {7, 0, 0, 0, 1, 0, 0, 0,                          // race, sex
                                   1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0,  // choices
                                   1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0,  // items
                                   1, 0, 0, 0, 0, 0, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0, 5};         // sheaths
    // The digest uses the 1-3 form, not the 2-4 form of the reference vectors.
    EXPECT_EQ(character::digest(small), (siphash<1, 3>(0, 0, stream)));
}

TEST(ItemSlots, NumbersAndNames) {
    const char* names[] = {"Head", "Shoulders", "Shirt", "Chest", "Waist", "Legs", "Feet",
                           "Wrists", "Hands", "Back", "Tabard", "MainHand", "OffHand", "Shield"};
    // The position in names is the slot's number. These numbers also go into the character digest
    // (Back as 9, Shield as 13), so renumbering a slot would change the digests of keys that use
    // it.
    for (uint32_t i = 0; i < 14; ++i) {
        auto slot = character::slot_from_number(i);
        // Stops the test here on an empty result, before the lines below dereference it.
        ASSERT_TRUE(slot);
        EXPECT_EQ(static_cast<uint32_t>(*slot), i);
        EXPECT_EQ(character::slot_name(*slot), names[i]);
    }
    EXPECT_FALSE(character::slot_from_number(14));
}

// A kind is a variant plus two numbers, and it identifies a request in the cache. The second
// number of an item model defaults to 0, so item_model(8) and item_model(8, 0) are one key. A
// custom request has no kind.
TEST(ModelRequest, Keys) {
    using V = ModelKind::Variant;
    CharacterKey key{2, 1, {}, {}, {}};
    struct Case {
        ModelRequest request;
        std::optional<ModelKind> kind;
        const char* text;
    };
    const std::vector<Case> cases = {
        {ModelRequest::creature(5), ModelKind{V::Creature, 5, 0}, "Creature(5)"},
        {ModelRequest::item(6), ModelKind{V::Item, 6, 0}, "Item(6)"},
        {ModelRequest::m2(7), ModelKind{V::M2, 7, 0}, "M2(7)"},
        {ModelRequest::solid(7), ModelKind{V::Solid, 7, 0}, "Solid(7)"},
        {ModelRequest::item_model(8), ModelKind{V::ItemModel, 8, 0}, "ItemModel(8, 0)"},
        {ModelRequest::item_model(8, 0), ModelKind{V::ItemModel, 8, 0}, "ItemModel(8, 0)"},
        {ModelRequest::item_model(8, 99), ModelKind{V::ItemModel, 8, 99}, "ItemModel(8, 99)"},
        {ModelRequest::character(key), ModelKind{V::Character, character::digest(key), 0}, nullptr},
        {ModelRequest::custom(7, {}), std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        // Both sides are optionals, so the custom request passes by being empty on both.
        EXPECT_EQ(c.request.kind(), c.kind);
        // The text is null for the custom request, which has no kind to print, and for the
        // character, whose text contains the digest and is checked below.
        if (c.text) {
            EXPECT_EQ(c.request.kind()->to_string(), c.text);
        }
    }
    // The same number 7 under two variants has to give two keys.
    EXPECT_NE(ModelRequest::m2(7).kind(), ModelRequest::solid(7).kind());
    EXPECT_EQ(ModelRequest::character(key).kind()->to_string(), "Character(" + std::to_string(character::digest(key)) + ")");
    // A failure stored for one request is found through an equal kind, while another second number
    // misses it.
    ModelCache cache;
    cache.failed[*ModelRequest::item_model(8).kind()] = "x";
    EXPECT_EQ(cache.failed.count(*ModelRequest::item_model(8, 0).kind()), 1u);
    EXPECT_EQ(cache.failed.count(*ModelRequest::item_model(8, 1).kind()), 0u);
}

// A known path is preferred as the display name; the id is used when there is none. A message
// keeps its text unchanged, while read and parse errors put the name and a colon before the cause.
TEST(LoadError, Texts) {
    using model::LoadError;
    EXPECT_EQ(model::display_name(std::string("world/a.m2"), 5), "world/a.m2");
    EXPECT_EQ(model::display_name(std::nullopt, 5), "FileDataID 5");
    EXPECT_EQ(LoadError::message("world/a.m2: no skin file (SFID chunk)").to_string(),
              "world/a.m2: no skin file (SFID chunk)");
    auto read = LoadError::read("FileDataID 5", quorvex_casc::Error::io("gone"));
    // The expected text is built from the same error, so this checks how the parts are joined and
    // doesn't fix the wording of the cause.
    EXPECT_EQ(read.to_string(), "FileDataID 5: " + quorvex_casc::Error::io("gone").text());
    auto bad = quorvex_formats::Error::truncated("skin", "batches");
    auto parse = LoadError::parse("world/a.m2 skin 9", bad);
    EXPECT_EQ(parse.to_string(), "world/a.m2 skin 9: " + bad.to_string());
}

}  // namespace
}  // namespace quorvex_render::loading
