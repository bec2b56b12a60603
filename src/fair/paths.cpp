/*
 * Re-lays the paths of a board over its walk map and writes the result as a new board file with a
 * picture for comparison. rewrite_board_paths cuts the board text at its path headers, lay_path
 * replaces the points of each piece and renumbers the lists that refer to them, and renumber_kinds
 * then moves the kinds keys to the new spaces. Edits are made in the text itself, so whatever lies
 * outside the replaced lists stays as written. Failures travel up as error texts, and no file is
 * written until the final text reads back as a board.
 */
#include "fair/paths.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/dot_picture.hpp"
#include "engine/render/screenshot.hpp"
#include "common/env.hpp"
#include "platform/toml.hpp"
#include "quorvex_render/trail.hpp"
#include "quorvex_render/walkmap.hpp"
#include "world/board.hpp"

namespace vakle::fair {

namespace toml = platform::toml;
using rules::board::BoardModel;
using rules::board::Point2;

namespace {

constexpr float DEFAULT_FLOOR = 13.0f;
constexpr float KEEP_RADIUS = 14.0f;
// cut_pieces drops this header and join_pieces puts it back, so cutting and joining give the same
// text again. The leading line break means that only a header at the start of a line counts.
constexpr std::string_view CUT = "\n[[paths]]";
constexpr std::array<std::uint8_t, 3> RED{230, 40, 40};
constexpr std::array<std::uint8_t, 3> GREEN{40, 230, 60};

const quorvex_render::trail::TrailSettings TRAIL{60, 1.0f, 1.4f, 3.0f, 0.25f, 4.0f, 0.15f};

void print(const std::string& line) { std::cout << line << '\n' << std::flush; }

std::string system_error_text() { return std::generic_category().message(errno); }

std::optional<std::string> read_text(const std::filesystem::path& path, std::string& out) {
    // Cleared first so that the message does not report an error left over from an earlier call.
    // `out` is set only on success.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return path.generic_string() + ": " + system_error_text();
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return path.generic_string() + ": " + system_error_text();
    out = std::move(text).str();
    return std::nullopt;
}

std::string without_crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Drops the carriage return only in front of a line feed. The lists written later use
        // plain line feeds, so the result does not mix two kinds of line end.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.push_back(text[i]);
    }
    return out;
}

std::vector<std::string> cut_pieces(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(CUT, from);
        if (at == std::string::npos) break;
        pieces.push_back(text.substr(from, at - from));
        from = at + CUT.size();
    }
    pieces.push_back(text.substr(from));
    return pieces;
}

std::string join_pieces(const std::vector<std::string>& pieces) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out += CUT;
        out += pieces[i];
    }
    return out;
}

std::optional<double> number_of(const toml::Value& v) {
    if (v.kind() == toml::Kind::Float) return v.as_float();
    if (v.kind() == toml::Kind::Integer) {
        const toml::Integer& i = v.as_integer();
        const double m = static_cast<double>(i.magnitude);
        return i.negative ? -m : m;
    }
    return std::nullopt;
}

// The integers of a list key (other elements skipped); none when the key is missing or no array.
std::vector<std::int64_t> integers_of(const toml::Table& table, std::string_view key) {
    std::vector<std::int64_t> out;
    const toml::Value* v = table.find(key);
    if (!v || v->kind() != toml::Kind::Array) return out;
    for (const toml::Value& e : v->as_array()) {
        if (e.kind() != toml::Kind::Integer) continue;
        const toml::Integer& i = e.as_integer();
        // A number too large for 64 signed bits becomes the nearest limit instead of vanishing. It
        // then lies outside any path, so remap_list reports it as lost.
        if (auto s = i.as_i64()) out.push_back(*s);
        else out.push_back(i.negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max());
    }
    return out;
}

std::string fixed1(float v) { return fmt::format("{:.1f}", v); }

// Distance in the ground plane from p to the segment a..b.
float segment_distance(glm::vec2 p, glm::vec2 a, glm::vec2 b) {
    const glm::vec2 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    // The clamp keeps the nearest point on the segment, and a segment of no length counts as the
    // single point a.
    const float t = len2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return glm::length(p - (a + ab * t));
}

// The walk-map picture: 3 pixels per cell, the polylines 6 dots per unit.
using Picture = DotPicture;
constexpr float CELL_PIXELS = 3.0f;
constexpr float PATH_DOTS = 6.0f;

Picture walk_picture(const quorvex_render::walkmap::WalkMap& map) {
    // The literal 3 here and in the loops below is CELL_PIXELS again; change them together, or
    // cells and polylines no longer line up.
    Picture picture = DotPicture::filled(map.width * 3, map.height * 3, {0, 0, 0}, map.origin_x, map.origin_z,
                                         CELL_PIXELS);
    for (std::uint32_t cz = 0; cz < map.height; ++cz)
        for (std::uint32_t cx = 0; cx < map.width; ++cx) {
            const auto [first, last] = map.cell_range(static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cz));
            if (first >= last) continue;
            const float c = map.nodes[last - 1].clearance;
            // Clearance 0 gives 50, 2 gives 100 and 6 or more gives 200, so even the tightest cell
            // with a node stands out from the black of a cell without one.
            const std::uint8_t g = grey_level(std::min(c, 6.0f) * 25.0f + 50.0f);
            for (std::uint32_t j = 0; j < 3; ++j)
                for (std::uint32_t i = 0; i < 3; ++i) picture.put(cx * 3 + i, cz * 3 + j, {g, g, g});
        }
    return picture;
}

std::string basic_string_text(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

// Lists under these keys hold leg numbers, where leg i runs from point i to point i + 1.
constexpr std::array<std::string_view, 5> LEG_KEYS{"stairs", "rides", "passages", "flights", "cannons"};
// Every list that counts in points or legs has to be named here; one left out would keep its old
// numbers while the points around it are renumbered.
constexpr std::array<std::string_view, 7> REMAP_KEYS{"stairs", "rides", "passages", "flights", "cannons", "stops", "vias"};

// One path table: lays its trail and rewrites its piece; returns the trail's length.
std::variant<std::size_t, std::string> lay_path(std::size_t k, const toml::Value& entry, std::string& piece,
                                                float floor, const std::vector<Point2>& keep,
                                                const quorvex_render::walkmap::WalkMap& map, Picture& picture,
                                                const StepTest& step) {
    if (entry.kind() != toml::Kind::Table) return std::string("a path without points");
    const toml::Table& table = entry.as_table();
    const toml::Value* points_value = table.find("points");
    if (!points_value || points_value->kind() != toml::Kind::Array) return std::string("a path without points");
    const toml::Array& points = points_value->as_array();
    const std::size_t n = points.size();

    std::vector<PointNumbers> given;
    for (std::size_t i = 0; i < n; ++i) {
        PointNumbers numbers;
        if (points[i].kind() == toml::Kind::Array)
            for (const toml::Value& v : points[i].as_array())
                if (auto x = number_of(v)) numbers.push_back(static_cast<float>(*x));
        // Elements that are no number have been skipped by now, so [1, "a"] fails here as well.
        // Everything below relies on at least two numbers per point.
        if (numbers.size() < 2) return fmt::format("path {}: point {} needs two numbers", k, i);
        given.push_back(std::move(numbers));
    }

    std::vector<bool> stops(n, false);
    // Indices outside the path are passed over here without a message; remap_list refuses them
    // further down.
    for (std::string_view key : {std::string_view("stops"), std::string_view("vias")})
        for (std::int64_t i : integers_of(table, key))
            if (i >= 0 && static_cast<std::uint64_t>(i) < n) stops[static_cast<std::size_t>(i)] = true;
    // The test for n guards the unsigned subtraction, which would wrap round for an empty path.
    std::vector<bool> legs(n > 0 ? n - 1 : 0, false);
    for (std::string_view key : LEG_KEYS)
        for (std::int64_t i : integers_of(table, key))
            if (i >= 0 && static_cast<std::uint64_t>(i) < legs.size()) legs[static_cast<std::size_t>(i)] = true;
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec2 at(given[i][0], given[i][1]);
        // A point close to a keep point is treated as if the board had listed it: near point 3,
        // stop 3 and legs 2 and 3 are set, as far as they exist.
        const bool kept = std::any_of(keep.begin(), keep.end(), [&](const Point2& p) {
            return glm::distance(at, glm::vec2(p[0], p[1])) < KEEP_RADIUS;
        });
        if (!kept) continue;
        stops[i] = true;
        if (i > 0) legs[i - 1] = true;
        if (i + 1 < n) legs[i] = true;
    }

    std::vector<glm::vec3> positions;
    // Board axes are swapped and negated in the world: point [10, 4] on floor 13 becomes (-4, 13,
    // -10). point_text turns this back, so both must change together. A third number is the
    // point's own height and takes the place of the floor.
    for (const PointNumbers& p : given) positions.emplace_back(-p[1], p.size() > 2 ? p[2] : floor, -p[0]);
    const auto trail = quorvex_render::trail::lay_trail(map, positions, stops, legs, TRAIL, step);

    std::vector<glm::vec3> laid;
    for (const auto& t : trail) laid.push_back(t.position);
    // The given path goes down first in red and the laid one over it in green, so red shows only
    // where the two part.
    picture.polyline(positions, RED, PATH_DOTS);
    picture.polyline(laid, GREEN, PATH_DOTS);

    // For each given point, its place in the new trail. A point that no trail entry stands for
    // stays empty, and a list that refers to it makes the path fail.
    std::vector<std::optional<std::size_t>> index_map(n);
    for (std::size_t j = 0; j < trail.size(); ++j)
        if (trail[j].waypoint && *trail[j].waypoint < n) index_map[static_cast<std::size_t>(*trail[j].waypoint)] = j;

    std::vector<std::string> texts;
    for (const auto& t : trail) {
        std::optional<std::size_t> stands_for;
        if (t.waypoint && *t.waypoint < n) stands_for = static_cast<std::size_t>(*t.waypoint);
        texts.push_back(point_text(given, stands_for, t.position));
    }
    std::string list = "points = [\n";
    // Writes four points to a line: ten points make lines of four, four and two.
    for (std::size_t i = 0; i < texts.size(); i += 4) {
        std::string group;
        for (std::size_t j = i; j < std::min(i + 4, texts.size()); ++j) group += (j > i ? ", " : "") + texts[j];
        list += "    " + group + ",\n";
    }
    list += "]";
    // The piece is edited in place, so after an error it may be half rewritten. The caller then
    // gives up without writing a file.
    if (auto error = scan_paths(piece, "points", list)) return *error;

    for (std::string_view key : REMAP_KEYS) {
        const auto entries = integers_of(table, key);
        // A missing key and an empty list look alike here, and both are left as they stand.
        if (entries.empty()) continue;
        // Leg numbers go through the same map as points: a leg is renumbered by the point it
        // starts from.
        auto mapped = remap_list(entries, index_map);
        if (const Lost* lost = std::get_if<Lost>(&mapped)) return fmt::format("path {}: {} {} lost", k, key, lost->entry);
        const auto& numbers = std::get<std::vector<std::size_t>>(mapped);
        if (auto error = scan_paths(piece, key, fmt::format("{} = [{}]", key, fmt::join(numbers, ", ")))) return *error;
    }
    const toml::Value* id = table.find("id");
    const std::string name = id && id->kind() == toml::Kind::String ? id->as_string() : "?";
    print(fmt::format("fair: path {} '{}': {} points -> {}", k, name, n, trail.size()));
    return trail.size();
}

// The kinds table of path k renumbered onto the new model's spaces.
std::optional<std::string> renumber_kinds(std::size_t k, const toml::Table& table, const BoardModel& old_model,
                                          const BoardModel& new_model, std::string& piece) {
    const toml::Value* kinds = table.find("kinds");
    if (!kinds || kinds->kind() != toml::Kind::Table) return std::nullopt;
    std::map<std::string, std::string> by_old_key;  // byte order of the old keys
    for (const auto& e : kinds->as_table()) by_old_key.emplace(e.key, e.value.kind() == toml::Kind::String ? e.value.as_string() : "");
    const auto& old_path = old_model.paths[k];
    std::vector<std::string> entries;
    // The map orders keys as text, so "10" comes before "2"; the order affects only how the new
    // table is written.
    for (const auto& [key, value] : by_old_key) {
        const auto s = parse_u64(key);
        if (!s) continue;
        if (*s >= old_path.count) return fmt::format("path {}: kinds {} names no space", k, key);
        // Spaces are matched by place, not by number, since a re-laid path may have more or fewer
        // of them. If old space 5 lay where space 7 of the new path is nearest, its entry moves
        // from "5" to "7".
        const Point2 at = old_model.spaces[old_path.first + static_cast<std::size_t>(*s)].pos;
        const auto nearest = nearest_space(new_model, k, at);
        // A new path without spaces offers no nearest one, and the old number is kept.
        const std::uint64_t new_key = nearest ? *nearest : *s;
        entries.push_back(basic_string_text(std::to_string(new_key)) + " = " + basic_string_text(value));
    }
    return scan_paths(piece, "kinds", fmt::format("kinds = {{ {} }}", fmt::join(entries, ", ")));
}

}  // namespace

// Replaces the assignment of `key` in a piece with `text`, which must bring its own key and
// brackets. The key has to start a line and be written with one space on each side of the equals
// sign, and the value must be an array or an inline table. The piece stays unchanged when an error
// is returned.
std::optional<std::string> scan_paths(std::string& piece, std::string_view key, std::string_view text) {
    const std::string needle = "\n" + std::string(key) + " = ";
    const std::size_t at = piece.find(needle);
    if (at == std::string::npos) return fmt::format("no {} in a path", key);
    const std::size_t open = at + needle.size();
    if (open >= piece.size() || (piece[open] != '[' && piece[open] != '{')) return fmt::format("{}: not a list", key);
    const char opening = piece[open], closing = opening == '[' ? ']' : '}';
    std::size_t depth = 0;
    for (std::size_t i = open; i < piece.size(); ++i) {
        // Counting the depth finds the bracket that closes the whole list: in [[1, 2], [3, 4]] the
        // inner pairs only bring it back to 1.
        if (piece[i] == opening) ++depth;
        else if (piece[i] == closing && --depth == 0) {
            // Starts at at + 1 to keep the line break in front of the key, which the next search
            // needs.
            piece.replace(at + 1, i + 1 - (at + 1), text);
            return std::nullopt;
        }
    }
    return fmt::format("{}: unclosed", key);
}

// A laid point that stands for a given one repeats that point's own numbers, rounded to one
// decimal. Any other point is written from its world position. `stands_for` must be a valid index
// into `given`.
std::string point_text(const std::vector<PointNumbers>& given, std::optional<std::size_t> stands_for,
                       glm::vec3 world) {
    std::vector<std::string> numbers;
    if (stands_for) {
        for (float v : given[*stands_for]) numbers.push_back(fixed1(v));
        return fmt::format("[{}]", fmt::join(numbers, ", "));
    }
    const glm::vec2 board(-world.z, -world.x);
    std::optional<std::size_t> leg;
    float best = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i + 1 < given.size(); ++i) {
        const float d = segment_distance(board, {given[i][0], given[i][1]}, {given[i + 1][0], given[i + 1][1]});
        if (d < best) {
            best = d;
            leg = i;
        }
    }
    // A point in between gets a height only if both ends of the nearest given leg have one, so
    // flat stretches stay at two numbers. Of equally near legs the first counts, and a path of one
    // point has none.
    if (leg && given[*leg].size() > 2 && given[*leg + 1].size() > 2)
        return fmt::format("[{}, {}, {}]", fixed1(board.x), fixed1(board.y), fixed1(world.y));
    return fmt::format("[{}, {}]", fixed1(board.x), fixed1(board.y));
}

// All or nothing: the first entry without a new place ends the call. With a map of 0, none, 4 the
// list [0, 2] becomes [0, 4], while [1, 2] gives Lost with entry 1.
std::variant<std::vector<std::size_t>, Lost> remap_list(const std::vector<std::int64_t>& entries,
                                                        const std::vector<std::optional<std::size_t>>& index_map) {
    std::vector<std::size_t> out;
    for (std::int64_t e : entries) {
        if (e < 0 || static_cast<std::uint64_t>(e) >= index_map.size() || !index_map[static_cast<std::size_t>(e)])
            return Lost{e};
        out.push_back(*index_map[static_cast<std::size_t>(e)]);
    }
    return out;
}

std::optional<std::size_t> nearest_space(const BoardModel& model, std::size_t path, Point2 at) {
    if (path >= model.paths.size()) return std::nullopt;
    const auto& info = model.paths[path];
    std::optional<std::size_t> best;
    float best_d = std::numeric_limits<float>::infinity();
    for (std::size_t s = 0; s < info.count; ++s) {
        const Point2 p = model.spaces[info.first + s].pos;
        const float d = std::hypot(p[0] - at[0], p[1] - at[1]);
        // The first space is taken whatever its distance, so a path with spaces always gives an
        // answer. On a tie the lower number wins. The result counts from the start of the path,
        // not of the model.
        if (!best || d < best_d) {
            best = s;
            best_d = d;
        }
    }
    return best;
}

// Looks at each three points in a row, so fewer than three give zero counts. The points (0, 0),
// (10, 0), (10, 10), (20, 10) make two right-angle turns, with bends of about -7.1 and 7.1, and so
// one zigzag.
PathCounts path_counts(const std::vector<Point2>& points) {
    PathCounts counts;
    std::vector<float> bends;
    for (std::size_t i = 0; i + 2 < points.size(); ++i) {
        const glm::vec2 a(points[i][0], points[i][1]), b(points[i + 1][0], points[i + 1][1]),
            c(points[i + 2][0], points[i + 2][1]);
        const glm::vec2 u = b - a, v = c - b;
        const float lu = glm::length(u), lv = glm::length(v);
        float angle = 0.0f;
        // Rounding can push the cosine just past 1, where acos gives NaN; the clamp prevents that.
        // A step of no length has no direction and counts as straight.
        if (lu > 0.0f && lv > 0.0f) angle = glm::degrees(std::acos(std::clamp(glm::dot(u, v) / (lu * lv), -1.0f, 1.0f)));
        if (angle > 30.0f) ++counts.turns;
        const glm::vec2 ac = c - a, ab = b - a;
        const float lac = glm::length(ac);
        // How far the middle point lies off the line from a to c; the sign tells on which side.
        bends.push_back(lac > 0.0f ? (ac.x * ab.y - ac.y * ab.x) / lac : 0.0f);
    }
    for (std::size_t i = 1; i < bends.size(); ++i)
        if (std::fabs(bends[i - 1]) > 1.0f && std::fabs(bends[i]) > 1.0f && (bends[i - 1] > 0.0f) != (bends[i] > 0.0f))
            ++counts.zigzags;
    return counts;
}

void path_stats(const BoardModel& model, std::string_view label) {
    for (std::size_t i = 0; i < model.paths.size(); ++i) {
        const auto& info = model.paths[i];
        std::vector<Point2> points;
        for (std::size_t s = 0; s < info.count; ++s) points.push_back(model.spaces[info.first + s].pos);
        const PathCounts counts = path_counts(points);
        print(fmt::format("fair: {} path {}: {} spaces, {} turns over 30 degrees, {} zigzags", label, i, info.count,
                          counts.turns, counts.zigzags));
    }
}

// Reads points such as "12,-4;30,8". An entry that does not yield exactly two numbers is left out,
// and blanks around a number are allowed.
std::vector<Point2> keep_points(std::string_view text) {
    std::vector<Point2> out;
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t end = std::min(text.find(';', from), text.size());
        const std::string_view entry = text.substr(from, end - from);
        std::vector<float> numbers;
        std::size_t a = 0;
        while (a <= entry.size()) {
            const std::size_t b = std::min(entry.find(',', a), entry.size());
            if (auto v = parse_f32(trim_blanks(entry.substr(a, b - a)))) numbers.push_back(*v);
            a = b + 1;
        }
        if (numbers.size() == 2) out.push_back({numbers[0], numbers[1]});
        from = end + 1;
    }
    return out;
}

std::optional<std::string> rewrite_board_paths(const StepTest& step) {
    const auto id = env_text("VAKLE_BOARD");
    if (!id) return std::string("VAKLE_BOARD=<id> missing");
    const std::filesystem::path board_path = fmt::format("boards/{}.toml", *id);
    std::string raw;
    if (auto error = read_text(board_path, raw)) return error;
    const std::string text = without_crlf(raw);

    // The board's area tells whether the cached walk map was made for this layout. A board that
    // does not read is refused below ("old board: ") before anything is written.
    const auto old_model = rules::board::read_board(text);
    const std::filesystem::path map_path = world::walk_map_path(*id);
    const auto map = old_model ? world::read_walk_cache(map_path, old_model->frame)
                               : quorvex_render::walkmap::WalkMap::read(map_path);
    if (!map) return fmt::format("no walk map for {} (VAKLE_CHECK=1 VAKLE_STAIRS=1 VAKLE_BOARD={})", *id, *id);

    auto parsed = toml::parse(text);
    if (!parsed) return board_path.generic_string() + ": " + parsed.error().to_string();
    const toml::Table& doc = *parsed;
    float floor = DEFAULT_FLOOR;
    if (const toml::Value* f = doc.find("floor"); f && f->kind() == toml::Kind::Float)
        floor = static_cast<float>(f->as_float());
    const toml::Value* paths = doc.find("paths");
    if (!paths || paths->kind() != toml::Kind::Array) return std::string("no paths");
    const toml::Array& tables = paths->as_array();
    std::vector<std::string> pieces = cut_pieces(text);
    // Path k must sit in pieces[k + 1], after the text before the first header. Paths written as
    // an inline array, or headers that do not start a line, break this pairing and are refused.
    if (pieces.size() != tables.size() + 1) return std::string("paths are not each a [[paths]] block");

    const auto keep_text = env_text("VAKLE_FAIR_KEEP");
    const std::vector<Point2> keep = keep_text ? keep_points(*keep_text) : std::vector<Point2>{};
    Picture picture = walk_picture(*map);

    for (std::size_t k = 0; k < tables.size(); ++k) {
        auto laid = lay_path(k, tables[k], pieces[k + 1], floor, keep, *map, picture, step);
        if (const std::string* error = std::get_if<std::string>(&laid)) return *error;
    }
    const std::string new_text = join_pieces(pieces);

    if (!old_model) return "old board: " + old_model.error().to_string();
    // The new spaces are known only once the board is read with its new points, so the kinds keys
    // need this second pass over the text.
    auto new_model = rules::board::read_board(new_text);
    if (!new_model) return "new board: " + new_model.error().to_string();

    pieces = cut_pieces(new_text);
    // renumber_kinds indexes both models by k without a check, so the loop stops at the shorter
    // one.
    const std::size_t both = std::min(old_model->paths.size(), new_model->paths.size());
    for (std::size_t k = 0; k < both && k < tables.size() && k + 1 < pieces.size(); ++k) {
        print(fmt::format("fair: path {}: {} spaces -> {}", k, old_model->paths[k].count, new_model->paths[k].count));
        if (tables[k].kind() != toml::Kind::Table) continue;
        if (auto error = renumber_kinds(k, tables[k].as_table(), *old_model, *new_model, pieces[k + 1])) return error;
    }
    const std::string final_text = join_pieces(pieces);
    // Read once more because the kinds tables have changed since the last reading; only a text
    // that passes gets written.
    auto final_model = rules::board::read_board(final_text);
    if (!final_model) return "new board: " + final_model.error().to_string();

    path_stats(*old_model, "before");
    path_stats(*final_model, "after");

    // Separators in the id become underscores, so "a/b" gives fair-a_b.toml directly in
    // cache/vakle.
    const std::string safe = file_safe_name(*id, "board");
    const std::filesystem::path png = fmt::format("cache/vakle/fair-{}.png", safe);
    const std::filesystem::path out = fmt::format("cache/vakle/fair-{}.toml", safe);
    std::error_code ignored;
    // The result is ignored on purpose: a folder that cannot be made shows up as a failed write
    // below.
    std::filesystem::create_directories(png.parent_path(), ignored);
    if (auto saved = engine::render::write_png(png, picture.image); !saved)
        return png.generic_string() + ": " + saved.error().to_string();
    {
        errno = 0;
        std::ofstream file(out, std::ios::binary | std::ios::trunc);
        if (file) file.write(final_text.data(), static_cast<std::streamsize>(final_text.size()));
        if (!file) return out.generic_string() + ": " + system_error_text();
    }
    print(fmt::format("fair: wrote {}", out.generic_string()));
    return std::nullopt;
}

}  // namespace vakle::fair
