// Writes the starting inputs of every fuzz target: files made by the project's own fixture writers
// and texts of the tree. Usage: fuzz_seeds SOURCE_DIR OUT_DIR (writes OUT_DIR/<target>/<name>).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "files/bake.hpp"
#include "files/settings.hpp"
#include "quorvex_casc/blte.hpp"
#include "quorvex_casc/build.hpp"
#include "quorvex_casc/encoding.hpp"
#include "quorvex_casc/index.hpp"
#include "quorvex_casc/keys.hpp"
#include "quorvex_render/walkmap.hpp"
#include "quorvex_update/side_files.hpp"
#include "support/bytes.hpp"
#include "support/casc/storage_writer.hpp"
#include "support/db2.hpp"
#include "support/models.hpp"
#include "support/world.hpp"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using support::ByteWriter;
using support::ChunkWriter;
namespace w = support::world;
namespace sm = support::models;
namespace sd = support::db2;
namespace sc = support::casc;

namespace {

// Set by main before any group of seeds runs; put() builds each path from it.
fs::path g_out;
// Counts writes, not distinct files: a name written twice counts twice.
int g_written = 0;

// Writes one seed and ends the program on failure, so a run that finishes has not skipped any. An
// existing file of the same name is replaced.
void put(const std::string& target, const std::string& name, std::span<const std::uint8_t> bytes) {
    const fs::path dir = g_out / target;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state too, so this one test covers both opening
    // and writing.
    if (!out) {
        std::fprintf(stderr, "cannot write %s/%s\n", target.c_str(), name.c_str());
        std::exit(1);
    }
    ++g_written;
}
// Views the characters as bytes without copying them, and adds no terminating zero.
void put(const std::string& target, const std::string& name, std::string_view text) {
    put(target, name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Reads in binary mode, so line endings reach the seeds unchanged. A missing file ends the
// program, because a seed left out silently would go unnoticed.
Bytes read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", p.string().c_str());
        std::exit(1);
    }
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every file of a folder with the extension, put under the target with its file name.
void tree_texts(const fs::path& dir, const std::string& ext, const std::string& target) {
    // Walks subfolders as well. Path separators become underscores, so "a/b.toml" is written as
    // "a_b.toml" and files of the same name in different folders do not overwrite each other.
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() == ext) {
            const auto rel = fs::relative(e.path(), dir).string();
            std::string name;
            for (char c : rel) name += (c == '/' || c == '\\') ? '_' : c;
            put(target, name, read_file(e.path()));
        }
}

// --- records -----------------------------------------------------------------------------------

void records(const fs::path& src) {
    // The board files feed two targets: once as plain TOML and once as boards.
    tree_texts(src / "boards", ".toml", "toml");
    tree_texts(src / "boards", ".toml", "board");
    put("toml", "quorvex.example.toml", read_file(src / "quorvex.example.toml"));
    // Packs many TOML forms into one input: an escaped character, a multi-line literal, hex,
    // exponent, nan, a date and a time, nested arrays, an inline table, a dotted key and an array
    // of tables whose last entry is empty.
    put("toml", "types.toml",
        "s = \"a\\u00e9\"\nml = '''\nx'''\ni = 0x7f\nf = 1e3\nn = nan\nd = 1979-05-27T07:32:00Z\n"
        "t = 07:32:00\narr = [1, [2, 3], {a = 1}]\n[tab.sub]\nk.v = true\n[[aot]]\nx = 1\n[[aot]]\n");
    tree_texts(src / "src" / "texts", ".ftl", "fluent");
    // Covers a term with an attribute, selection by number and by that attribute, a function call
    // with an option, nested braces, a message reference and both comment levels.
    put("fluent", "forms.ftl",
        "-brand = Vakle\n    .gender = f\nhello = Hallo { $name }, { -brand }!\n"
        "dice = { $n ->\n    [one] ein Wurf\n   *[other] { NUMBER($n, minimumFractionDigits: 1) } Würfe\n}\n"
        "    .title = { -brand.gender ->\n        [f] Sie\n       *[m] Er\n    }\n"
        "nested = { { \"x\" } } \\u00e9 { hello }\n# comment\n## group\n");

    vakle::files::Settings s;
    // Made by the project's own writer, so the seeds follow the format when it changes. The same
    // object is altered below, so the second file differs only in the fields set there.
    put("settings", "default.toml", vakle::files::write_settings(s));
    s.muted = {3, 9};
    s.language = "de";
    s.seat = 2;
    put("settings", "changed.toml", vakle::files::write_settings(s));

    vakle::files::bake::Bake b;
    b.board = "dunkelmond";
    b.hash = 0x1234;
    b.wow_build = 55000;
    // Two spaces, and two entries in each of the lists below to go with them. The routes form a 2
    // by 2 table with an empty diagonal, and one view is left absent.
    b.spaces = {{1, 2, 3}, {4, 5, 6}};
    b.routes = {{{}, {{2, 3, 4}}}, {{{3, 4, 5}}, {}}};
    b.slots = {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}}};
    b.views = {std::nullopt, vakle::files::bake::View{0.5f, -0.25f}};
    put("bake", "small.json", vakle::files::bake::write_bake(b));

    // The two shots use different keys, so one file reaches both ways to describe a path, a rail
    // and a street, along with the optional settings of each.
    put("shot", "flight.toml",
        "board = \"dunkelmond\"\n\n[[shot]]\nsecs = 6\nrail = [[-4000, 6200, 40], [-4020.5, 6210, 35]]\n"
        "follow = \"turn\"\nease = \"in\"\nfov = [[0, 50], [6, 35]]\n\n[[shot]]\nsecs = 4.5\n"
        "street = { from = [1, 2, 3], to = [4, 5, 6], height = 2.5 }\naround = \"seat:2\"\n"
        "look = [0, 0, 1.5]\ncross = 1\ntempo = [[0, 0], [0.5, 0.8], [1, 1]]\n");

    // This message names its kind "k" after other fields while the next ones put it first, so a
    // reader must not rely on the order.
    put("match_message", "act.json", R"({"seat":2,"n":17,"k":"Act","action":"Roll"})");
    put("match_message", "want.json", R"({"k":"Want","seat":1,"action":{"Buy":true}})");
    put("match_message", "snap.json",
        R"({"k":"Snap","step":3,"clock":1.5,"alive":[true,true,false,true],"damage":[0,0,0.5,1],"pawns":[]})");
    put("match_message", "done.json", R"({"k":"Done","places":[]})");
    put("match_message", "catchup.json",
        R"({"k":"Catchup","setup":{"seed":1,"rounds":2,"heroes":[0,0,0,0],"owners":[null,null,null,null],)"
        R"("names":["a","b","c","d"]},"from":0,"acts":[]})");
    put("match_message", "rejoin.json", R"({"k":"Rejoin","have":5,"extra":1})");

    // Fragments spliced into several of the frames below, so a change to their fields has to be
    // made only here.
    const std::string player = R"({"id":7,"name":"Ann"})";
    const std::string track =
        R"({"id":1,"title":"T","site":"s","author":{"id":2,"name":"B"},"tags":["x"],"difficulty":255,)"
        R"("created":1,"updated":2.5,"version":3,"likes":4,"plays":5,"liked":true})";
    // Mixes the two shapes of a frame, an object with a "t" field and an array led by its name.
    // Some values sit at the edges: negative ratings, a null setup and a page of 4294967295, the
    // largest 32-bit unsigned number.
    const std::vector<std::string> frames = {
        R"({"t":"Welcome","me":)" + player + "}",
        R"({"t":"Rating","rating":{"rating":-5,"games":1,"wins":0},"brackets":[{"bracket":4,"rating":[1,2,3]}]})",
        R"({"t":"Ranked","results":[{"player":)" + player + R"(,"place":1,"before":-3,"after":4}]})",
        R"({"t":"Refused","reason":"nein","code":"login-invalid"})",
        R"({"t":"Friends","friends":[{"player":)" + player + R"(,"presence":"InGroup"}],"incoming":[],"outgoing":[)" +
            player + "]}",
        R"(["Notice","hallo","friend-now",[["name","Bo"]]])",
        R"({"t":"Started","setup":null,"at":5})",
        R"({"t":"Game","from":3,"data":{"k":"Rejoin","have":0}})",
        R"(["Pong",1,2])",
        R"(["Searching",["m",[1,2],5,0]])",
        R"({"t":"Tracks","tracks":[)" + track + R"(],"page":4294967295,"more":false})",
        R"({"t":"Chat","from":9,"name":"Zed","text":"gg"})",
    };
    // Names follow the position, frame0 to frame11, so inserting a frame in the middle renames all
    // that come after it.
    for (std::size_t i = 0; i < frames.size(); ++i) put("online_message", "frame" + std::to_string(i), frames[i]);

    quorvex_update::State state{41, 42, "1.2.3", {"Neu", "Besser"}, 1};
    put("update_state", "state.json", quorvex_update::state_json(state));
    // One number on a plain line, and one surrounded by spaces and a tab.
    put("update_skip", "plain", "123456789012\n");
    put("update_skip", "spaces", " \t42 \n");
    // The payload is JSON held inside a JSON string, so its quotes are escaped and it takes a
    // second parse. The next seed is such a release record on its own, without the envelope.
    put("update_manifest", "envelope.json",
        R"({"payload":"{\"app\":\"vakle\",\"release\":3,\"version\":\"1.0.0\",\"build\":\"0123456789ab\",)"
        R"(\"file\":\"vakle.exe\",\"size\":10,\"sha256\":\"00\",\"notes\":[\"a\"],\"date\":\"2026-01-01\"}",)"
        R"("signature":"AAAA"})");
    put("update_manifest", "release.json",
        R"({"app":"vakle","release":3,"version":"1.0.0","build":"0123456789ab","file":"vakle.exe",)"
        R"("size":10,"sha256":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",)"
        R"("notes":["a"],"date":"2026-01-01"})");
}

// --- tables ------------------------------------------------------------------------------------

void tables() {
    using sd::Col;
    using sd::Storage;
    using sd::Type;
    // The tables are only collected here; the loop further down writes each of them in three
    // forms.
    std::vector<sd::TableBuilder> builders;
    {
        sd::TableBuilder b("Map", 0x0D3F1A2B);
        // row() takes the id first and then one value per column in the order the columns were
        // added, so reordering columns means reordering every row.
        b.id().column("Directory", Type::String).column("MapType", Type::Int, {.bits = 8, .is_unsigned = true});
        b.column("Pos", Type::Float, {.array = 3});
        b.row(1, {"azeroth", 0, sd::Value::floats({1, 2, 3})}).row(2, {"kalimdor", 1, sd::Value::floats({4, 5, 6})});
        // Adds id 3 as a copy of row 1 instead of a third full record.
        b.copy(3, 1);
        builders.push_back(b);
    }
    {
        sd::TableBuilder b("Packed", 0x1111);
        b.id().relation("Parent");
        // One column for each way of storing values. Five bits hold at most 31, which row 6 uses,
        // and row 5 has the common default 7 while row 6 departs from it.
        b.column("Bits", Type::Int, {.storage = Storage::Bitpacked, .pack_bits = 5});
        b.column("Common", Type::Int, {.storage = Storage::Common, .common_default = 7});
        b.column("Pallet", Type::Int, {.storage = Storage::Pallet});
        b.column("Many", Type::Int, {.array = 2, .storage = Storage::PalletArray});
        b.column("Name", Type::LocString);
        // The last argument, 9 here, is the value for the "Parent" relation, not another column.
        b.row(5, {3, 7, 100, sd::Value::ints({1, 2}), "eins"}, 9);
        b.row(6, {31, 8, 200, sd::Value::ints({3, 4}), "zwei"}, 10);
        b.new_section().row(7, {1, 7, 100, sd::Value::ints({1, 2}), "drei"}, 11);
        // Two more sections follow the first, one plain and one marked encrypted, so readers meet
        // several sections in one file.
        b.new_section().encrypted().row(8, {2, 7, 300, sd::Value::ints({5, 6}), "vier"}, 12);
        builders.push_back(b);
    }
    {
        sd::TableBuilder b("Sparse", 0x2222);
        // Texts of different length make records of different size, and -3 puts a negative number
        // into a 16-bit column.
        b.sparse().id("ID", true).column("Text", Type::String).column("Value", Type::Int, {.bits = 16});
        b.row(10, {"x", 5}).row(20, {"longer text", -3});
        builders.push_back(b);
    }
    {
        // Ids in the records and nothing after them: the last record has fewer bytes than the
        // direct reads span.
        sd::TableBuilder b("Dense", 0x3333);
        b.id("ID", true).column("Value", Type::Int).column("Scale", Type::Float);
        b.row(1, {-5, 1.5f}).row(2, {7, -2.0f});
        builders.push_back(b);
    }
    for (std::size_t i = 0; i < builders.size(); ++i) {
        const auto& b = builders[i];
        const Bytes db2 = b.db2();
        const std::string dbd = b.dbd();
        put("db2", b.name() + ".db2", db2);
        put("dbd", b.name() + ".dbd", dbd);
        // The joint input is the definition text, one zero byte and the table. The text holds no
        // zero itself, so the first one marks the split.
        Bytes joined(dbd.begin(), dbd.end());
        joined.push_back(0);
        joined.insert(joined.end(), db2.begin(), db2.end());
        put("db2_table", b.name(), joined);
    }
    {
        // A sparse record read through a definition whose array runs far past it.
        sd::TableBuilder b("SparseArray", 0x4444);
        b.sparse().id("ID", true).column("Text", Type::String).column("X", Type::Int, {.array = 2});
        b.row(1, {"abc", sd::Value::ints({1, 2})}).row(2, {"de", sd::Value::ints({3, 4})});
        std::string dbd = b.dbd();
        // Only the definition is changed; the table still stores two values per row. The search
        // must find "X[2]", since replace() throws when given npos, so the column name and array
        // length above have to stay in step with it.
        dbd.replace(dbd.find("X[2]"), 4, "X[600]");
        Bytes joined(dbd.begin(), dbd.end());
        joined.push_back(0);
        const Bytes db2 = b.db2();
        joined.insert(joined.end(), db2.begin(), db2.end());
        put("db2_table", "sparse_array_past_the_record", joined);
    }
    // Written out directly rather than through a table builder: a reference to another table's
    // column, a range of builds, annotations, different widths and an array of three.
    put("dbd", "columns.dbd",
        sd::write_dbd({{"int", "ID", "", ""}, {"string", "Name", "", "a name"}, {"int", "MapID", "Map::ID", ""},
                       {"float", "Pos", "", ""}},
                      {{{0x1234}, {"9.0.1.33000-9.0.1.34000"}, {"old"},
                        {{"ID", {"id"}, "32", {}}, {"Name", {}, "", {}}, {"MapID", {"relation", "noninline"}, "u16", {}},
                         {"Pos", {}, "", 3}}}}));
}

// --- world files -------------------------------------------------------------------------------

void world() {
    // The same bytes also serve the target for bare chunks; the terrain file below is used twice
    // in the same way.
    const Bytes wdt = w::wdt(0x80, {{12345, 12346, 12347}, {0, 0, 0}, {1, 2, 3}});
    put("wdt", "tiles.wdt", wdt);
    put("chunk", "tiles.wdt", wdt);

    w::McnkSpec chunk;
    chunk.flags = 0x4;
    chunk.index_x = 3;
    chunk.area_id = 12;
    chunk.holes_low = 0x0F0F;
    chunk.position = {100, 200, 30};
    // A terrain chunk has 9 x 9 outer and 8 x 8 inner points, 81 + 64 = 145, and so needs as many
    // normals.
    chunk.heights = std::vector<float>(145, 1.5f);
    chunk.normals = std::vector<std::array<int8_t, 3>>(145, {0, 0, 127});
    w::LiquidSpec water;
    water.liquid_type = 2;
    water.min_height = 1;
    water.max_height = 2;
    water.width = 2;
    water.height = 2;
    // The four low bits cover the 2 x 2 water tiles, and their corners form a 3 x 3 grid, hence
    // nine heights below.
    water.exists_bitmap = std::vector<uint8_t>{0x0F};
    water.vertex_heights = std::vector<float>(9, 1.25f);
    // The second chunk keeps all defaults, and water is given for the first one only.
    const Bytes root = w::adt_root({chunk, w::McnkSpec{}}, {water});
    put("adt_root", "terrain.adt", root);
    put("chunk", "terrain.adt", root);

    // 64 x 64 values, the upper 32 rows 0 and the lower 32 rows 255: long runs that suit the
    // run-length form.
    std::vector<uint8_t> alpha(4096);
    for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<uint8_t>(i / 64 < 32 ? 0 : 255);
    // Half of 4096 bytes, that is four bits for each value of the map.
    const std::vector<uint8_t> small_alpha(2048, 0x5A);
    // Three layers in one chunk: the first without an alpha map, the second with a run-length map
    // and the third with the half-size one.
    const Bytes tex = w::adt_tex({11, 12, 13}, {21, 0, 0}, {{1, 0.5f, 0.25f}},
                                 {{{11, 0, {}}, {12, 0x300, w::rle_alpha(alpha)}, {13, 0x100, small_alpha}}});
    put("adt_tex", "layers.adt", tex);
    // The compressed map alone, with no chunk around it.
    put("adt_tex", "rle_alpha", w::rle_alpha(alpha));
    // Alpha maps for the drawn layers only, and no more than a tile's: a chunk of 64 flagged
    // layers, and one chunk more than a tile of four (refused).
    put("adt_tex", "many_layers.adt", w::adt_tex({11}, {}, {}, {std::vector<w::LayerSpec>(64, {11, 0x100, {}})}));
    // A tile has 16 x 16 = 256 chunks, so 257 is the first count too many.
    put("adt_tex", "past_a_tile.adt",
        w::adt_tex({11}, {}, {}, std::vector<std::vector<w::LayerSpec>>(257, std::vector<w::LayerSpec>(4, {11, 0x100, {}}))));

    w::DoodadSpec doodad;
    doodad.position = {1, 2, 3};
    w::MapObjectSpec object;
    // Names are referred to by position, so 0 means the only map object in the list passed below.
    object.name_id = 0;
    object.doodad_set = 1;
    put("adt_obj", "objects.adt", w::adt_obj({"world/tree.m2", "world/rock.m2"}, {doodad}, {"world/hut.wmo"}, {object}));

    w::WmoRootSpec wroot;
    // The counts have to agree: one group, one group file id, and a doodad set that starts at 0
    // and covers the single doodad.
    wroot.group_count = 1;
    wroot.materials = {{0, 1, 2, 3, 0xFF00FF00, 4, 5}};
    wroot.groups = {{0x8, {0, 0, 0}, {10, 10, 10}}};
    wroot.doodad_sets = {{"Set_$DefaultGlobal", 0, 1}};
    wroot.doodad_ids = {99};
    wroot.doodads = {{0, {1, 2, 3}, {0, 0, 0, 1}, 1.5f}};
    wroot.group_file_ids = std::vector<uint32_t>{4321};
    put("wmo_root", "root.wmo", w::wmo_root(wroot));

    w::WmoGroupSpec group;
    group.flags = 0x1;
    // One triangle: three indices, and three entries each for positions, normals, texture
    // coordinates and colours. The batch starts at index 0 and takes 3.
    group.triangle_materials = {{0, 0}};
    group.indices = {0, 1, 2};
    group.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    group.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    group.uv_sets = {{{0, 0}, {1, 0}, {0, 1}}};
    group.colour_sets = {{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}};
    group.batches = {{0, 0, 3, 0, 0}};
    w::WmoLiquidSpec liquid;
    // One tile has 2 x 2 corners, hence four heights and a single tile byte.
    liquid.x_verts = liquid.y_verts = 2;
    liquid.x_tiles = liquid.y_tiles = 1;
    liquid.heights = {1, 1, 1, 1};
    liquid.tiles = {0x1};
    group.liquid = liquid;
    put("wmo_group", "group.wmo", w::wmo_group(group));
    put("wmo_build", "group.wmo", w::wmo_group(group));
    // A wider liquid with a dry tile, and one with a tile side of zero and every row there is.
    liquid.x_verts = 4;
    liquid.y_verts = 3;
    liquid.x_tiles = 3;
    liquid.y_tiles = 2;
    // 4 x 3 corners need 12 heights, and 3 x 2 tiles need the six bytes below.
    liquid.heights.assign(12, 2.0f);
    liquid.tiles = {0x1, 0x0F, 0x2, 0x1, 0x1, 0x3};
    // The group holds its own copy of the liquid, so every change has to be assigned again before
    // writing.
    group.liquid = liquid;
    put("wmo_build", "wide_liquid.wmo", w::wmo_group(group));
    liquid.x_verts = liquid.y_verts = 0;
    liquid.x_tiles = 0;
    // With one side zero, even this many rows give 0 x 4294967295 = 0 tiles, so the empty lists
    // match the stated size.
    liquid.y_tiles = 4294967295u;
    liquid.heights.clear();
    liquid.tiles.clear();
    group.liquid = liquid;
    put("wmo_build", "no_tile_side.wmo", w::wmo_group(group));
    // Batches that all name the group's whole index list: copied four times, the rest dropped.
    group.liquid.reset();
    group.positions.clear();
    group.indices.clear();
    // 500 separate triangles use 1500 vertices; the highest index, 1499, fits 16 bits.
    for (uint16_t t = 0; t < 500; ++t) {
        const float x = static_cast<float>(t);
        group.positions.insert(group.positions.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}});
        group.indices.insert(group.indices.end(), {static_cast<uint16_t>(3 * t), static_cast<uint16_t>(3 * t + 1),
                                                   static_cast<uint16_t>(3 * t + 2)});
    }
    // These lists were sized for the single triangle and would not match 1500 vertices, so they
    // are emptied.
    group.normals.clear();
    group.uv_sets.clear();
    group.colour_sets.clear();
    group.triangle_materials.clear();
    // Copied in full, 1000 batches of 1500 indices would come to 1,500,000 indices from a list of
    // 1500.
    group.batches.assign(1000, {0, 0, 1500, 0, 0});
    put("wmo_build", "overlapping_batches.wmo", w::wmo_group(group));

    // Textures: raw, palettised and each block kind, with a second level.
    w::BlpSpec raw;
    raw.width = raw.height = 2;
    raw.has_mips = 1;
    // Four bytes per pixel: 16 for the 2 x 2 level and 4 for the 1 x 1 level after it.
    raw.mips = {std::vector<uint8_t>(16, 0x80), {1, 2, 3, 4}};
    put("blp", "raw.blp", w::blp(raw));
    w::BlpSpec pal;
    pal.encoding = 1;
    pal.alpha_depth = 1;
    pal.width = 4;
    pal.height = 2;
    // 256 colours of four bytes. The cast below wraps, for example 37 * 7 = 259 becomes 3, so the
    // entries vary over the whole byte range.
    pal.palette.resize(1024);
    for (std::size_t i = 0; i < pal.palette.size(); ++i) pal.palette[i] = static_cast<uint8_t>(i * 7);
    // Eight palette indices for 4 x 2 pixels, then one byte with a single alpha bit for each of
    // them.
    pal.mips = {{0, 1, 2, 3, 4, 5, 6, 7, 0xA5}};
    put("blp", "palette.blp", w::blp(pal));
    for (const uint8_t kind : {0, 1, 7}) {
        w::BlpSpec dxt;
        dxt.encoding = 2;
        dxt.alpha_depth = kind == 0 ? 0 : 8;
        dxt.alpha_encoding = kind;
        dxt.width = dxt.height = 4;
        const auto block = w::bc1_solid(200, 100, 50);
        std::vector<uint8_t> level(block.begin(), block.end());
        // The kinds with alpha put 8 bytes of it before the 8 colour bytes, so their block has 16
        // bytes instead of 8.
        if (kind != 0) level.insert(level.begin(), 8, 0x77);
        dxt.mips = {level};
        put("blp", "dxt" + std::to_string(kind) + ".blp", w::blp(dxt));
        // This target takes a small header of kind, width and height before the block. The kinds
        // 0, 1 and 7 are renumbered 1, 2 and 3, which also names the files.
        Bytes d = {static_cast<uint8_t>(kind == 0 ? 1 : kind == 1 ? 2 : 3), 4, 4};
        d.insert(d.end(), level.begin(), level.end());
        put("dxt", "kind" + std::to_string(d[0]), d);
    }

    // All lights share these values and differ by id; only the spot light gets extra ones.
    auto light = [](uint32_t id) {
        w::LightSpec l;
        l.id = id;
        l.bgra = {255, 128, 0, 7};
        l.position = {1, 2, 3};
        l.attenuation_end = 10;
        l.intensity = 2;
        return l;
    };
    ChunkWriter c;
    c.chunk("MPL3", ByteWriter().bytes(w::light_record(light(1), 56)).bytes(w::light_record(light(2), 56)));
    w::LightSpec spot = light(9);
    spot.spot_values = {1, 2, 3, 4, 5, 6};
    c.chunk("MSLT", w::light_record(spot, 64));
    c.chunk("MLTA", ByteWriter().u32(1).u32(2).u32(3));
    c.chunk("MTEX", ByteWriter().u32(77).u32(78));
    put("lgt", "lights.lgt", c.take());
    // The older file has a single chunk with a different name and a shorter record than the one
    // above.
    ChunkWriter old;
    old.chunk("MPL2", w::light_record(light(4), 52));
    put("lgt", "older.lgt", old.take());
}

// --- models ------------------------------------------------------------------------------------

void models() {
    // The bare model first, then the same model wrapped in chunks with file id lists beside it.
    put("m2", "bare.m2", sm::full_model());
    sm::FullModel chunked;
    chunked.md21_chunks = {{"SFID", {1, 0, 0, 0}}, {"AFID", {0, 0, 0, 0, 9, 0, 0, 0}}};
    put("m2", "chunked.m2", sm::full_model(chunked));

    std::vector<ByteWriter> anim(1);
    sm::FullModel animated;
    animated.anim = &anim;
    // Building the model also fills `anim` through the pointer, so this must run before anim[0] is
    // read below.
    const Bytes with_anim = sm::full_model(animated);
    for (const auto& [name, file] : {std::pair<std::string, Bytes>{"afm2", sm::afm2_anim(anim[0].view())},
                                     std::pair<std::string, Bytes>{"old", anim[0].data()}}) {
        // The length in front tells the target where the model ends and the animation file begins.
        // The file comes in two forms, wrapped in a chunk and as bare bytes.
        ByteWriter joined;
        joined.u32(static_cast<uint32_t>(with_anim.size())).bytes(with_anim).bytes(file);
        put("anim", name, joined.view());
    }

    // Two hundred sequences whose colour keys all come from one run of the one .anim file they
    // share: refused past the budget of the distinct bytes.
    {
        sm::Md20 m;
        ByteWriter seqs, times, values, colour;
        for (uint16_t n = 0; n < 200; ++n) {
            seqs.bytes(sm::sequence_record(n, 0, 0));
            // Every sequence names the same 200 keys: times at offset 0, and values at offset 800,
            // right behind the 200 times of 4 bytes.
            times.u32(200).u32(0);
            values.u32(200).u32(800);
        }
        m.array(28, 200, m.add(seqs));
        const uint32_t t = m.add(times), v = m.add(values);
        // The first track takes 2 + 2 + 8 + 8 = 20 bytes; the 20 zeros are a second track without
        // keys.
        colour.u16(0).u16(0xFFFF).u32(200).u32(t).u32(200).u32(v).zeros(20);
        m.array(72, 1, m.add(colour));
        const Bytes model = m.take();
        // 800 bytes of times and 200 x 12 = 2400 bytes of colours make 3200 bytes. Claimed by 200
        // sequences, they stand for 640,000.
        ByteWriter run;
        for (uint32_t k = 0; k < 200; ++k) run.u32(k);
        for (uint32_t k = 0; k < 200; ++k) run.f32(1).f32(0.5f).f32(0);
        ByteWriter joined;
        joined.u32(static_cast<uint32_t>(model.size())).bytes(model).bytes(sm::afm2_anim(run.view()));
        put("anim", "shared_file", joined.view());
    }

    // A hundred colours whose tracks name one run of keys from each of 200 sequences: refused
    // past the budget of the bytes.
    sm::Md20 shared;
    ByteWriter run;
    for (uint32_t k = 0; k < 200; ++k) run.u32(k);
    for (uint32_t k = 0; k < 200; ++k) run.f32(1).f32(0.5f).f32(0);
    // Here the keys lie inside the model, so the offsets below count from where the run was added,
    // with the values again 800 bytes after the times.
    const uint32_t keys = shared.add(run);
    ByteWriter times, values, colours;
    for (uint32_t n = 0; n < 200; ++n) {
        times.u32(200).u32(keys);
        values.u32(200).u32(keys + 800);
    }
    const uint32_t t = shared.add(times), v = shared.add(values);
    // 100 colours x 200 sequences x 3200 bytes claim 64,000,000 bytes of keys from one run.
    for (int i = 0; i < 100; ++i) colours.u16(0).u16(0xFFFF).u32(200).u32(t).u32(200).u32(v).zeros(20);
    shared.array(72, 100, shared.add(colours));
    put("m2", "shared_keys.m2", shared.take());

    sm::SkinSubmesh sub;
    sub.vertex_count = 4;
    sub.index_count = 6;
    sm::SkinBatch batch;
    // Two triangles that share the edge between vertices 1 and 2.
    put("skin", "quad.skin", sm::skin({0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}, {sub}, {batch}, 64));
    // Hundreds of batches naming one submesh of 20,000 indices: built up to the budget, the rest
    // dropped.
    std::vector<uint16_t> many(20000);
    // The remainder keeps every index within the four vertices.
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint16_t>(i % 4);
    sm::SkinSubmesh large;
    large.vertex_count = 4;
    large.index_count = static_cast<uint16_t>(many.size());
    // In full, 400 batches of 20,000 indices would be 8,000,000.
    put("skin", "shared_submesh.skin", sm::skin({0, 1, 2, 3}, many, {large}, std::vector<sm::SkinBatch>(400), 64));
    // Fifteen hundred batches of one triangle: far under the indices' floor, cut at the batch count.
    sm::SkinSubmesh triangle;
    triangle.vertex_count = 3;
    triangle.index_count = 3;
    // 1500 batches of 3 indices are only 4500 in all, so it is the number of batches that is
    // tested here.
    put("skin", "tiny_batches.skin", sm::skin({0, 1, 2}, {0, 1, 2}, {triangle}, std::vector<sm::SkinBatch>(1500), 64));

    // Skeleton: attachments, a sequence, a parent, file ids and a bone block with one bone.
    ByteWriter ska1;
    // Count and offset take 8 bytes, so the record starts at offset 8.
    ska1.u32(1).u32(8).bytes(sm::attachment_record(3, 7, {1, 2, 3}));
    ByteWriter sks1;
    // Three pairs of count and offset fill 24 bytes. The number 1000 sits at 24, the 64-byte
    // sequence record at 28 and the final 16-bit value at 28 + 64 = 92; a change in any size
    // shifts the offsets after it.
    sks1.u32(1).u32(24).u32(1).u32(28).u32(1).u32(92).u32(1000).bytes(sm::sequence_record(4, 0, 0x20)).u16(0);
    sm::Md20 block;
    sm::TrackSpec shape;
    shape.sequences = {{{0}, sm::cquats({{0, 0, 0, 0}}), false}};
    // track() stores the keys in the block and returns the record that points at them, so the
    // record is valid only inside this same block.
    const ByteWriter rotation = block.track(shape);
    // A single bone without a parent (-1); only its rotation has keys, the other two tracks are
    // empty.
    block.array(0, 1, block.add(sm::bone_record(-1, 0, -1, block.track({}), rotation, block.track({}), {})));
    put("skeleton", "bones.skel",
        sm::chunked({{"SKL1", {0, 0, 0, 0}},
                     {"SKA1", ska1.take()},
                     {"SKS1", sks1.take()},
                     {"SKPD", ByteWriter().zeros(8).u32(5).take()},
                     {"AFID", ByteWriter().u16(4).u16(0).u32(99).take()},
                     {"BFID", ByteWriter().u32(6).take()},
                     {"SKB1", block.take()}}));
}

// --- client storage ----------------------------------------------------------------------------

void storage() {
    const sc::Key key = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    constexpr std::uint64_t KEY_NAME = 0xFA1AFE1CAFE0BEEFull;
    // The list holds one key. The "encrypted" shape below also names 0x1234, which is not in it,
    // so that chunk's key cannot be found.
    const sc::KeyList keys = {{KEY_NAME, key}};
    Bytes text(3000);
    // The phrase has exactly 20 characters, so the remainder never reaches its terminating zero.
    // The repetition gives the compressing modes something to shorten.
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>("fuzzing the readers "[i % 20]);
    const std::vector<std::pair<std::string, sc::Blte>> shapes = {
        {"single_n", {false, {sc::chunk(sc::Mode::N)}}},
        {"table_z_n", {true, {sc::chunk(sc::Mode::Z, 1000), sc::chunk(sc::Mode::N)}}},
        {"lz4", {true, {sc::chunk(sc::Mode::Lz4, 2000), sc::chunk(sc::Mode::Z)}}},
        {"frame", {true, {sc::chunk(sc::Mode::F)}}},
        {"encrypted", {true, {sc::encrypted(sc::Mode::Z, KEY_NAME, 1500), sc::encrypted(sc::Mode::N, 0x1234)}}},
    };
    for (const auto& [name, shape] : shapes) put("blte", name, sc::encode_blte(text, shape, keys));

    sc::StorageWriter writer;
    writer.add(1, sc::bytes_of("first file"), "world/one.txt");
    // File 2 is added twice with different content, once per locale, so a reader has to choose.
    // File 3 has no path and can be reached only by its id.
    writer.add(2, text, "Interface/Two.BLP").locale = sc::LOCALE_DEDE;
    writer.add(2, sc::bytes_of("english"), "Interface/Two.BLP").locale = sc::LOCALE_ENUS;
    writer.add(3, sc::bytes_of("no name"));
    writer.add_key(KEY_NAME, key);
    writer.extra_rows = {"eu|cdn|" + std::string(32, 'a') + "|0|wowt"};
    // The same files are written once per root format. Only the seeds named by the tag exist in
    // both versions; those with fixed names are overwritten in the second round.
    for (const auto format : {sc::RootFormat::V2, sc::RootFormat::Legacy}) {
        writer.root_format = format;
        const std::string tag = format == sc::RootFormat::V2 ? "v2" : "legacy";
        const sc::TempDir dir;
        auto written = writer.write(dir.path());
        if (!written) {
            std::fprintf(stderr, "storage: %s\n", written.error().c_str());
            std::exit(1);
        }
        const fs::path data_dir = written->retail.parent_path() / "Data";
        put("build_info", tag, read_file(written->top / ".build.info"));
        put("key_file", "keys.txt", read_file(written->key_file));
        put("listfile", "listfile.csv", read_file(written->listfile));
        const std::string bk = written->build_key;
        // A config file lies in folders named after the first two and the next two characters of
        // its key.
        const Bytes config_bytes = read_file(data_dir / "config" / bk.substr(0, 2) / bk.substr(2, 2) / bk);
        put("build_config", "config", config_bytes);
        for (const auto& e : fs::directory_iterator(data_dir / "data"))
            if (e.path().extension() == ".idx") put("casc_index", e.path().filename().string(), read_file(e.path()));

        // The decoded encoding and root files, read through the index and the archives.
        using namespace quorvex_casc;
        auto index = index::Index::load(data_dir / "data");
        if (!index) std::exit(1);
        // Follows the path a real read takes: the index gives archive, offset and size, and the
        // archive gives the stream. Archive 0 is the file "data.000".
        auto read_ekey = [&](const util::Key& ekey) -> Bytes {
            auto at = index->find(ekey);
            if (!at) std::exit(1);
            char name[16];
            std::snprintf(name, sizeof name, "data.%03u", at->archive);
            const Bytes archive = read_file(data_dir / "data" / name);
            // Each entry starts with a 30-byte header that its size includes, so both the start
            // and the length are corrected by 30.
            const std::span<const std::uint8_t> stream(archive.data() + at->offset + 30, at->size - 30);
            auto decoded = blte::decode(stream, {}, false);
            if (!decoded) std::exit(1);
            return decoded->bytes;
        };
        const auto config = build::parse_config(std::string(config_bytes.begin(), config_bytes.end()));
        const std::string enc = config.at("encoding");
        // The config value holds two keys separated by a space; the second is the one the index
        // knows.
        const auto ekey = util::parse_key(enc.substr(enc.find(' ') + 1));
        const Bytes encoding_bytes = read_ekey(*ekey);
        put("encoding", "encoding", encoding_bytes);
        auto table = encoding::Encoding::parse(encoding_bytes);
        // The config gives only the content key of the root file. The encoding table turns it into
        // the key for the index, so that table has to be decoded first.
        const auto root_record = table->find(*util::parse_key(config.at("root")));
        put("root", tag, read_ekey(root_record->ekeys[0]));
    }
    // One valid line among two comment styles, a name without a key and a line that is no key at
    // all.
    put("key_file", "mixed.txt", "# keys\nFA1AFE1CAFE0BEEF 0102030405060708090A0B0C0D0E0F10\n"
                                 "1234567812345678;\n// note\nbad line\n");
    // Windows line endings, both kinds of slash, an id that is no number and a row without a name.
    put("listfile", "crlf.csv", "1;World/A.m2\r\n2;world\\b.wmo\r\nx;bad\n3\n");
}

// --- walk-map cache ----------------------------------------------------------------------------

void walk_maps() {
    using namespace quorvex_render::walkmap;
    WalkMap map;
    map.width = 2;
    map.height = 2;
    map.origin_x = -10;
    map.origin_z = 5;
    // One entry per cell and one more for the end: cell i owns the nodes from offsets[i] up to
    // offsets[i + 1]. The four cells thus have 1, 2, 0 and 1 nodes, four in all.
    map.offsets = {0, 1, 3, 3, 4};
    map.nodes.resize(4);
    for (std::size_t i = 0; i < map.nodes.size(); ++i) map.nodes[i].y = static_cast<float>(i);
    // Both steps work on the finished nodes, so heights and offsets have to be set before them.
    map.compute_clearance();
    map.compute_roughness();
    put("walkmap", "small.walk", map.to_bytes());
    // A map without any cells, as the smallest input the writer produces.
    put("walkmap", "empty.walk", WalkMap{}.to_bytes());
    put("walkmap_route", "small.walk", map.to_bytes());

    // A 4 x 3 field linked every way with one cell bare, and a line of four whose step costs were
    // made to run negative (a file that no longer reads).
    WalkMap field;
    field.width = 4;
    field.height = 3;
    field.offsets = {0};
    for (uint32_t cell = 0; cell < 12; ++cell) {
        // Cell 5 gets no node, but its offset is still pushed below. It repeats the one before,
        // which marks the cell as empty and keeps 13 offsets for 12 cells.
        if (cell != 5) field.nodes.push_back(WalkNode{.y = 0.1f * static_cast<float>(cell), .links = 0xFF});
        field.offsets.push_back(static_cast<uint32_t>(field.nodes.size()));
    }
    field.compute_clearance();
    field.compute_roughness();
    put("walkmap_route", "field.walk", field.to_bytes());
    WalkMap line;
    line.width = 4;
    line.offsets = {0, 1, 2, 3, 4};
    // The roughness is set by hand, so compute_roughness() is not called here; it would replace
    // these values.
    for (const float roughness : {0.0f, -3.0f, -3.0f, -1e30f})
        line.nodes.push_back(WalkNode{.roughness = roughness, .links = (1u << 0) | (1u << 2)});
    put("walkmap_route", "negative.walk", line.to_bytes());
}

}  // namespace

// A wrong argument count returns 2, while failures further down exit with 1. Files already in the
// output folder stay unless a seed of the same name replaces them.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds SOURCE_DIR OUT_DIR\n");
        return 2;
    }
    const fs::path src = argv[1];
    g_out = argv[2];
    records(src);
    tables();
    world();
    models();
    storage();
    walk_maps();
    std::printf("wrote %d seeds into %s\n", g_written, g_out.string().c_str());
    return 0;
}
