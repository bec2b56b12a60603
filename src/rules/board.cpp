/*
 * Board-file text becomes a linked graph of spaces plus the stands and settings around it, or the
 * first fault found. read_board parses and hashes the text, and model_from_file runs read_path on
 * each path in file order before it places the stands, which need the finished spaces. Path 0 is
 * the closed circuit; each later path is a branch tied at both ends to the nearest spaces already
 * laid, so file order changes the result. Within a path, place_marks spreads marks over a measured
 * Course, the marks become spaces, and link joins them one way.
 */
#include "rules/board.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vakle::rules::board {

namespace {

BoardError check_error(std::string message) {
    BoardError e;
    e.kind = BoardError::Kind::Check;
    e.message = std::move(message);
    return e;
}

std::string quote(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '\'';
    out += s;
    out += '\'';
    return out;
}

// Callers with a 32-bit count convert it to size_t first: a plain uint32_t argument would be
// ambiguous between this overload and the float one.
std::string num(std::size_t v) { return std::to_string(v); }

// Gives the shortest digits that read back as the same float, so 0.1f prints as 0.1. NaN and the
// infinities are spelled out by hand to keep the messages uniform.
std::string num(float v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// Decodes one UTF-8 code point at `i`, advancing `i`; malformed bytes come back one by one.
char32_t decode(std::string_view s, std::size_t& i, std::string_view& raw) {
    // Needs i < s.size(). Example: the bytes C3 A9 give a length of 2, cp starts as 0x03, the
    // second byte adds 0x29, and the result is 0xE9 with i moved on by 2.
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t len = 1;
    char32_t cp = b0;
    if (b0 >= 0xF0 && b0 < 0xF8) {
        len = 4;
        cp = b0 & 0x07;
    } else if (b0 >= 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    }
    if (len > 1) {
        // A sequence cut off by the end of the text falls back to its first byte, so nothing is
        // read past the end and i still advances.
        if (i + len > s.size()) {
            len = 1;
            cp = b0;
        } else {
            for (std::size_t k = 1; k < len; ++k) {
                const auto b = static_cast<unsigned char>(s[i + k]);
                if ((b & 0xC0) != 0x80) {
                    len = 1;
                    // Earlier turns of the loop may already have shifted cp, so it is set back to
                    // the bare first byte.
                    cp = b0;
                    break;
                }
                cp = (cp << 6) | (b & 0x3F);
            }
        }
    }
    // A view into s, not a copy; it lets an error message quote the exact bytes that were refused.
    raw = s.substr(i, len);
    i += len;
    return cp;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// No letter yields Start. A pattern therefore cannot lay a start space; that kind has to come from
// a word in the path's kinds.
std::optional<SpaceKind> kind_letter(char32_t c) {
    switch (c) {
        case U'B': return SpaceKind::Lucky;
        case U'R': return SpaceKind::Unlucky;
        case U'E': return SpaceKind::FortuneTeller;
        case U'S': return SpaceKind::Merchant;
        case U'W': return SpaceKind::Wheel;
        case U'D': return SpaceKind::Duel;
        case U'T': return SpaceKind::Thief;
        case U'V': return SpaceKind::Stockade;
        default: return std::nullopt;
    }
}

// A key of `kinds`: decimal digits with an optional leading "+", fitting 64 bits.
std::optional<std::uint64_t> space_number(std::string_view key) {
    if (!key.empty() && key[0] == '+') key.remove_prefix(1);
    if (key.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : key) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, since unsigned arithmetic would wrap unnoticed. At v =
        // 1844674407370955161 a final 5 still fits and gives the 64-bit maximum, while a 6 is
        // refused.
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

struct Pt {
    float x = 0, y = 0;
    // Empty when the file's point has two numbers; height_at copes with stretches where one or
    // both ends lack a height.
    std::optional<float> h;
};

// Measured on the flat: height is ignored, so a steep stretch is as long as its ground track.
float seg_len(const Pt& a, const Pt& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// A spot along the kept polyline, with d in the units of Course::C. The ride flag describes the
// link that leaves this spot, not the one that arrives.
struct Mark {
    float d = 0;
    bool ride = false;
};

// Compares with the last mark alone, so marks must be added in order of rising distance. Two
// within 0.001 become one, which keeps a zero-length segment from laying two spaces on the same
// spot. A ride flag survives the merge: 40 plain followed by 40 as a ride leaves one mark at 40
// with ride set.
void add_mark(std::vector<Mark>& marks, float d, bool ride) {
    if (!marks.empty() && std::fabs(marks.back().d - d) <= 0.001f) {
        if (ride) marks.back().ride = true;
        return;
    }
    marks.push_back({d, ride});
}

// Everything about one path's polyline needed to place and link its spaces.
struct Course {
    std::vector<Pt> pts;                 // full polyline, the circuit closed
    std::vector<std::size_t> kept;       // indices of the points that are not vias
    // Two measures run side by side. C takes straight lines between kept points and decides the
    // spacing, while F follows the vias too and decides routes, heights and link ends. Mixing them
    // up shifts things on any path with a via; path_distance converts from C to F. C has one entry
    // per kept point, F one per point.
    std::vector<float> C;                // cumulative lengths along the kept polyline
    std::vector<float> F;                // cumulative lengths along all points
    std::set<std::size_t> ride_segs, stair_segs, stop_pts;

    // Turns a point or stretch number of the file into a position in kept, taking the last kept
    // point at or before it. With point 2 as a via, kept is 0, 1, 3, 4: number 3 gives position 2,
    // and number 2 gives position 1, the segment that spans the via.
    std::size_t kept_pos(std::size_t number) const {
        std::size_t pos = 0;
        for (std::size_t j = 0; j < kept.size(); ++j)
            if (kept[j] <= number) pos = j;
        return pos;
    }

    float f_total() const { return F.back(); }

    // Takes a C distance and returns a spot on the straight line between two kept points, not on
    // the bend through a via. The last segment accepts any remainder and u is capped at 1, so a
    // distance that rounding pushed past the end lands on the final point.
    std::array<float, 2> position(float d) const {
        const std::size_t s = kept.size() - 1;
        float rest = d;
        for (std::size_t j = 0; j < s; ++j) {
            const Pt& a = pts[kept[j]];
            const Pt& b = pts[kept[j + 1]];
            const float len = C[j + 1] - C[j];
            if (rest <= len || j + 1 == s) {
                // Both ends coincide here, and dividing by the length would give NaN.
                if (len == 0.0f) return {a.x, a.y};
                const float u = std::min(rest / len, 1.0f);
                return {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u};
            }
            rest -= len;
        }
        return {pts[kept[0]].x, pts[kept[0]].y};
    }

    // Maps a C distance to an F distance by keeping the same share of the segment. If a segment is
    // 10 long straight but 14 long through its via, d = 5 is halfway and gives 7.
    float path_distance(float d) const {
        const std::size_t s = kept.size() - 1;
        std::size_t k = s - 1;
        for (std::size_t j = 0; j < s; ++j) {
            // The small tolerance puts a mark that sits on a corner into the segment ending there
            // despite rounding. The clamp below then yields exactly that corner's F value.
            if (d <= C[j + 1] + 0.0001f) {
                k = j;
                break;
            }
        }
        const float len = C[k + 1] - C[k];
        float u = len == 0.0f ? 0.0f : std::clamp((d - C[k]) / len, 0.0f, 1.0f);
        const float fa = F[kept[k]], fb = F[kept[k + 1]];
        return fa + u * (fb - fa);
    }

    // Takes an F distance. Between two known heights it interpolates: 2 and 6 at a quarter of the
    // way give 3. Beyond the last point it stays on the final stretch with u held at 1.
    std::optional<float> height_at(float D) const {
        const std::size_t segs = pts.size() - 1;
        std::size_t i = segs - 1;
        for (std::size_t j = 0; j < segs; ++j) {
            if (F[j + 1] >= D) {
                i = j;
                break;
            }
        }
        const float len = F[i + 1] - F[i];
        const float u = len == 0.0f ? 0.0f : std::clamp((D - F[i]) / len, 0.0f, 1.0f);
        const auto& ha = pts[i].h;
        const auto& hb = pts[i + 1].h;
        if (ha && hb) return *ha + u * (*hb - *ha);
        // With one height known, the half of the stretch nearer to that point takes it unchanged
        // and the other half has none. The exact middle belongs to the far end.
        if (ha) return u < 0.5f ? ha : std::nullopt;
        if (hb) return u >= 0.5f ? hb : std::nullopt;
        return std::nullopt;
    }
};

struct Placed {
    std::vector<Mark> marks;
    std::vector<std::size_t> space_marks;  // indices into marks, one per space
};

// Walks the kept segments from start to end. A ride segment gets one mark at its start, a run of
// stair segments shares one, and a plain run is divided into equal steps. Each case marks its
// start but not its end, because the next case, or the closing mark after the loop, supplies that
// one.
platform::Result<Placed, BoardError> place_marks(const Course& c, const std::string& id, float spacing) {
    Placed out;
    const std::size_t s = c.kept.size() - 1;
    std::uint64_t total = 0;
    std::size_t t = 0;
    while (t < s) {
        // Asked before stairs because a via can fold a ride stretch and a stair stretch into the
        // same kept segment; the ride then wins.
        if (c.ride_segs.count(t)) {
            add_mark(out.marks, c.C[t], true);
            t += 1;
        } else if (c.stair_segs.count(t)) {
            add_mark(out.marks, c.C[t], false);
            t += 1;
            while (t < s && c.stair_segs.count(t) && !c.ride_segs.count(t)) t += 1;
        } else {
            // A plain run goes on over ordinary corners and ends at a stop, a ride, stairs or the
            // end of the path. That is how a stop forces a mark onto its point.
            std::size_t e = t + 1;
            while (!(c.stop_pts.count(e) || e == s || c.ride_segs.count(e) || c.stair_segs.count(e))) e += 1;
            const float L = c.C[e] - c.C[t];
            // The spacing is a wish, bent so that the steps come out even. A run of 95 at spacing
            // 20 gives 4.75, rounded to 5 steps of 19; a run of 5 rounds to 0 and is raised to 1
            // step below.
            const float ratio = std::round(L / spacing);
            // Has to come before the cast to uint32_t, which is undefined for NaN, infinity or a
            // value out of range.
            if (!std::isfinite(L) || !std::isfinite(ratio) || ratio > static_cast<float>(MAX_PATH_SPACES))
                return platform::err(check_error("path " + quote(id) + ": spacing " + num(spacing) +
                                                 " lays more than " + num(std::size_t{MAX_PATH_SPACES}) +
                                                 " spaces"));
            const auto n = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(ratio));
            // Each run may fit the limit while their sum does not, so the plain runs of the path
            // are added up as well.
            total += n;
            if (total > MAX_PATH_SPACES)
                return platform::err(check_error("path " + quote(id) + ": spacing " + num(spacing) +
                                                 " lays more than " + num(std::size_t{MAX_PATH_SPACES}) +
                                                 " spaces"));
            const float step = L / static_cast<float>(n);
            for (std::uint32_t i = 0; i < n; ++i)
                add_mark(out.marks, c.C[t] + static_cast<float>(i) * step, false);
            t = e;
        }
    }
    // Closes the path. On the circuit this is the starting point again, on a branch the place
    // where it rejoins the board.
    add_mark(out.marks, c.C[s], false);
    return out;
}

// Adds one outgoing link. The four per-link lists of the space grow together, so entry k of each
// describes the same link. Distances a and b are F distances with a before b; the circuit's
// closing link passes the full length as b rather than 0.
void link(BoardModel& model, const Course& c, const files::PathFile& path, SpaceIx from, SpaceIx to,
          float a, float b, bool ride) {
    Space& sp = model.spaces[from];
    sp.next.push_back(to);
    // Collects the corners and vias strictly between the two spaces. Points within 0.5 of either
    // end are left out, as they all but coincide with the space itself. From 20 to 40, a point at
    // 30 is kept and one at 20.3 is dropped.
    std::vector<RoutePoint> route;
    for (std::size_t i = 0; i < c.pts.size(); ++i) {
        const float f = c.F[i];
        if (f > a + 0.5f && f < b - 0.5f)
            route.push_back({c.pts[i].x, c.pts[i].y,
                             c.height_at(f).value_or(std::numeric_limits<float>::quiet_NaN())});
    }
    sp.routes.push_back(std::move(route));
    sp.rides.push_back(ride);
    // A stretch number is also the number of its first point, so a link belongs to a listed
    // stretch when it leaves from that point. If passage 3 begins at F = 40, the link with a = 40
    // becomes a Passage. An entry of path.rides alone stays Plain and is told apart by the ride
    // flag.
    auto starts_at = [&](const std::vector<std::size_t>& list) {
        for (std::size_t x : list)
            if (x < c.F.size() && std::fabs(a - c.F[x]) <= 0.01f) return true;
        return false;
    };
    LinkKind kind = LinkKind::Plain;
    if (starts_at(path.passages))
        kind = LinkKind::Passage;
    else if (starts_at(path.flights))
        kind = LinkKind::Flight;
    else if (starts_at(path.cannons))
        kind = LinkKind::Cannon;
    sp.link_kinds.push_back(static_cast<std::uint8_t>(kind));
}

// Squared distances are enough for a comparison. On a tie the lower index wins. The search covers
// the first `existing` spaces, which must not be zero for the answer to name a real space; a
// circuit that lays no space is refused, so branches and stands have one to find.
SpaceIx nearest_space(const BoardModel& model, std::size_t existing, float x, float y) {
    SpaceIx best = 0;
    float best_d = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < existing; ++i) {
        const float dx = model.spaces[i].pos[0] - x, dy = model.spaces[i].pos[1] - y;
        const float d = dx * dx + dy * dy;
        if (i == 0 || d < best_d) {
            best_d = d;
            best = static_cast<SpaceIx>(i);
        }
    }
    return best;
}

// Adds one path's stairs, spaces, links and PathInfo to the model. On a fault the model may be
// left half extended, and model_from_file gives it up. The steps lean on each other: point shapes
// are checked before coordinates are read, ranges before numbers are mapped to kept points, and
// spaces exist before links.
platform::Result<bool, BoardError> read_path(BoardModel& model, const files::BoardFile& file,
                                             std::size_t number) {
    const files::PathFile& path = file.paths[number];
    const std::string& id = path.id;
    const bool circuit = number == 0;
    auto fail = [&](std::string text) { return platform::err(check_error(std::move(text))); };

    // 1. Point shapes, and every number finite.
    for (const auto& p : path.points)
        if (p.size() != 2 && p.size() != 3) return fail("path " + quote(id) + ": a point is [x, y] or [x, y, height]");
    for (std::size_t i = 0; i < path.points.size(); ++i)
        for (float v : path.points[i])
            if (!std::isfinite(v))
                return fail("path " + quote(id) + ": point " + num(i) + " holds " + num(v) +
                            ", not a finite number");
    // 2.
    if (path.points.size() < 2) return fail("path " + quote(id) + " needs two points");
    // 3. The pattern letters.
    std::vector<SpaceKind> pattern;
    for (std::size_t i = 0; i < path.pattern.size();) {
        std::string_view raw;
        const char32_t cp = decode(path.pattern, i, raw);
        if (is_white_space(cp)) continue;
        const auto k = kind_letter(cp);
        if (!k) return fail("path " + quote(id) + ": kind " + quote(raw));
        pattern.push_back(*k);
    }
    if (pattern.empty()) return fail("path " + quote(id) + ": empty pattern");

    // 4. The course, closed for the circuit.
    Course c;
    for (const auto& p : path.points) {
        Pt pt{p[0], p[1], std::nullopt};
        if (p.size() == 3) pt.h = p[2];
        c.pts.push_back(pt);
    }
    // Repeats the first point, height included, so the last stretch leads home.
    if (circuit) c.pts.push_back(c.pts.front());
    const std::size_t written = path.points.size();
    // Stretch n runs from point n to point n + 1. Four written points make 3 stretches on a branch
    // but 4 on the circuit. Two points are assured above, so this is at least 1.
    const std::size_t stretches = c.pts.size() - 1;

    // 5. Stair segments of the model.
    for (std::size_t st : path.stairs)
        if (st < stretches)
            model.stairs.push_back({Point2{c.pts[st].x, c.pts[st].y}, Point2{c.pts[st + 1].x, c.pts[st + 1].y}});
    // 6.
    for (std::size_t st : path.stops)
        if (st < 1 || st > stretches - 1)
            return fail("path " + quote(id) + ": stop " + num(st) + ", but its points are 1 to " + num(stretches - 1));
    // 7.
    std::vector<std::size_t> rides;
    for (const auto* list : {&path.rides, &path.passages, &path.flights, &path.cannons})
        rides.insert(rides.end(), list->begin(), list->end());
    for (std::size_t st : path.stairs)
        if (st >= stretches || std::find(rides.begin(), rides.end(), st) != rides.end())
            return fail("path " + quote(id) + ": stairs " + num(st) + ", but the path has " + num(stretches) +
                        " stretches or it is a ride");
    // 8.
    for (std::size_t r : rides)
        if (r >= stretches)
            return fail("path " + quote(id) + ": ride " + num(r) + ", but the path has " + num(stretches) +
                        " stretches (0 to " + num(stretches - 1) + ")");
    // 9.
    for (std::size_t v : path.vias)
        if (v < 1 || v + 2 > written)
            return fail("path " + quote(id) + ": via " + num(v) + " must be a point between its ends");

    // The path's own spacing goes before the board's. It must be above zero because place_marks
    // divides by it.
    const float spacing = path.spacing.value_or(file.spacing);
    if (!std::isfinite(spacing) || !(spacing > 0.0f))
        return fail("path " + quote(id) + ": spacing " + num(spacing) + " is not a positive number");

    // 10. Lay the spaces along the course.
    for (std::size_t i = 0; i < c.pts.size(); ++i)
        if (std::find(path.vias.begin(), path.vias.end(), i) == path.vias.end() || i >= written)
            c.kept.push_back(i);
    c.C.push_back(0.0f);
    for (std::size_t j = 0; j + 1 < c.kept.size(); ++j)
        c.C.push_back(c.C.back() + seg_len(c.pts[c.kept[j]], c.pts[c.kept[j + 1]]));
    c.F.push_back(0.0f);
    for (std::size_t i = 0; i + 1 < c.pts.size(); ++i) c.F.push_back(c.F.back() + seg_len(c.pts[i], c.pts[i + 1]));
    // Finite points can still overflow once squared: two points 1e20 apart already give an
    // infinite length in float.
    if (!std::isfinite(c.F.back()) || !std::isfinite(c.C.back()))
        return fail("path " + quote(id) + ": its points lie too far apart to measure");
    // Needs the finished kept list. From here on rides, stairs and stops are counted in kept
    // positions, the way place_marks walks them.
    for (std::size_t r : rides) c.ride_segs.insert(c.kept_pos(r));
    for (std::size_t st : path.stairs) c.stair_segs.insert(c.kept_pos(st));
    for (std::size_t st : path.stops) c.stop_pts.insert(c.kept_pos(st));

    auto placed = place_marks(c, id, spacing);
    if (!placed) return platform::err(std::move(placed).error());
    const std::vector<Mark>& marks = placed->marks;
    // A branch's first mark lies at its junction, where a space already exists, so it is skipped.
    // Marks at 0, 20, 40 and 60 make three spaces on the circuit (0, 20, 40) and two on a branch
    // (20, 40).
    std::size_t first_mark = circuit ? 0 : 1;
    std::size_t end_mark = marks.size() - 1;  // the last mark is never a space
    // Guards the unsigned subtraction: a branch whose points all coincide has a single mark, and 0
    // - 1 would wrap.
    const std::size_t count = end_mark > first_mark ? end_mark - first_mark : 0;

    // 11.
    if (count == 0 && (circuit || !marks.front().ride)) return fail("path " + quote(id) + " is too short");

    // 12. Junctions of a branch.
    const std::size_t existing = model.spaces.size();
    SpaceIx ja = 0, jb = 0;
    if (!circuit) {
        ja = nearest_space(model, existing, c.pts.front().x, c.pts.front().y);
        jb = nearest_space(model, existing, c.pts.back().x, c.pts.back().y);
    }

    // 13. Every kinds key names a space of the path.
    for (const auto& [key, word] : path.kinds) {
        const auto n = space_number(key);
        if (!n || *n >= count)
            return fail("path " + quote(id) + " has " + num(count) + " spaces, no space " + quote(key));
    }

    // 14. The spaces.
    PathInfo info;
    info.pattern = pattern;
    info.first = static_cast<SpaceIx>(existing);
    info.count = static_cast<std::uint32_t>(count);
    info.vary = path.vary;
    std::vector<float> dist(count);
    for (std::size_t n = 0; n < count; ++n) {
        const Mark& m = marks[first_mark + n];
        Space sp;
        sp.pos = c.position(m.d);
        // The C distance of the mark gives the position, the F distance the height and, later, the
        // route.
        dist[n] = c.path_distance(m.d);
        sp.height = c.height_at(dist[n]);
        auto word = path.kinds.find(std::to_string(n));
        if (word != path.kinds.end()) {
            const auto k = space_kind_from_name(word->second);
            if (!k) return fail("path " + quote(id) + ": kind " + quote(word->second));
            sp.kind = *k;
            info.fixed.emplace_back(static_cast<std::uint32_t>(n), *k);
        } else {
            // The pattern runs on by space number, and a fixed space uses up its letter. With BRE,
            // spaces 0 to 4 are B, R, E, B, R; fixing space 1 leaves the others as they were.
            sp.kind = pattern[n % pattern.size()];
        }
        model.spaces.push_back(std::move(sp));
    }

    // 15. Links.
    auto ride_of = [&](std::size_t n) { return marks[first_mark + n].ride; };
    const auto first = static_cast<SpaceIx>(existing);
    for (std::size_t n = 0; n + 1 < count; ++n)
        link(model, c, path, first + static_cast<SpaceIx>(n), first + static_cast<SpaceIx>(n + 1), dist[n],
             dist[n + 1], ride_of(n));
    // Has no meaning when count is 0; the branches below that use it require at least one space.
    const auto last = static_cast<SpaceIx>(existing + count - 1);
    if (circuit) {
        link(model, c, path, last, first, dist[count - 1], c.f_total(), ride_of(count - 1));
    } else if (count > 0) {
        // Entered from one junction and left at the other. The first junction thus gains a further
        // next space, which makes it a fork.
        link(model, c, path, ja, first, 0.0f, dist[0], marks.front().ride);
        link(model, c, path, last, jb, dist[count - 1], c.f_total(), ride_of(count - 1));
    } else {
        // A branch that is one ride has no spaces of its own and becomes a direct link between its
        // junctions.
        link(model, c, path, ja, jb, 0.0f, c.f_total(), true);
    }
    model.paths.push_back(std::move(info));
    return true;
}

}  // namespace

std::string BoardError::to_string() const { return kind == Kind::File ? file.to_string() : message; }

std::uint64_t text_hash(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        // Files with CRLF and LF line ends therefore hash alike.
        if (b == 13) continue;
        h ^= b;
        h *= 0x100000001b3ULL;
    }
    return h;
}

// Paths come first because the start, the stands and the computed frame are all taken from the
// finished spaces. The given hash is stored as it is.
platform::Result<BoardModel, BoardError> model_from_file(const files::BoardFile& file, std::uint64_t hash) {
    BoardModel model;
    // 2. The paths in file order.
    for (std::size_t p = 0; p < file.paths.size(); ++p) {
        auto r = read_path(model, file, p);
        if (!r) return platform::err(std::move(r).error());
    }
    if (model.spaces.empty()) return platform::err(check_error("the board has no path"));

    // 3. The start.
    model.start = 0;
    for (std::size_t i = 0; i < model.spaces.size(); ++i) {
        if (model.spaces[i].kind == SpaceKind::Start) {
            model.start = static_cast<SpaceIx>(i);
            break;
        }
    }
    // 4. The stands.
    for (const auto& st : file.stands) {
        if (!std::isfinite(st.at[0]) || !std::isfinite(st.at[1]))
            return platform::err(check_error("stand " + quote(st.name) + ": its position is not a finite number"));
        MoonStand m;
        m.name = st.name;
        m.at = {st.at[0], st.at[1]};
        // Searches the branches as well as the circuit, as all spaces are laid by now.
        m.space = nearest_space(model, model.spaces.size(), st.at[0], st.at[1]);
        if (st.vendor) m.vendor = Point2{(*st.vendor)[0], (*st.vendor)[1]};
        m.by_water = st.by_water;
        model.stands.push_back(std::move(m));
    }
    // 5.
    if (model.stands.size() < 2) return platform::err(check_error("at least two moon stands"));
    // Without a setting, every stand is in play.
    const std::size_t in_play = file.stands_in_play.value_or(model.stands.size());
    if (in_play < 2 || in_play > model.stands.size())
        return platform::err(check_error("stands_in_play = " + num(in_play) + ", but " +
                                         num(model.stands.size()) + " stands (at least two)"));
    model.play_count = in_play;
    // Two stands on one space would leave the later one's moon unbuyable.
    for (std::size_t i = 0; i < model.stands.size(); ++i)
        for (std::size_t j = i + 1; j < model.stands.size(); ++j)
            if (model.stands[i].space == model.stands[j].space)
                return platform::err(check_error("stands " + quote(model.stands[i].name) + " and " +
                                                 quote(model.stands[j].name) + " both lie at space " +
                                                 num(std::size_t{model.stands[i].space})));
    // Tune volumes: a negative or NaN loudness would stall the sound's fades.
    const std::pair<const char*, const std::vector<files::Tune>*> tune_lists[] = {
        {"music", &file.atmosphere.music},
        {"ambience", &file.atmosphere.ambience},
        {"sounds", &file.atmosphere.sounds},
        {"bangs", &file.atmosphere.bangs}};
    for (const auto& [list, tunes] : tune_lists)
        for (std::size_t i = 0; i < tunes->size(); ++i)
            if (const float v = (*tunes)[i].volume; !(std::isfinite(v) && v >= 0.0f))
                return platform::err(check_error("atmosphere: " + std::string(list) + " tune " + num(i) + " has volume " +
                                                 num(v) + ", not a finite number of 0 or more"));
    // The wait between single sounds: no wait at all, or a negative one, would start one every frame.
    if (const auto [low, high] = file.atmosphere.sounds_every;
        !(std::isfinite(low) && std::isfinite(high) && low >= 0.0f && high >= 0.0f && std::max(low, high) > 0.0f))
        return platform::err(check_error("atmosphere: sounds_every is [" + num(low) + ", " + num(high) +
                                         "], not two finite numbers of 0 or more, one above 0"));
    // 6. The frame.
    if (file.frame) {
        model.frame = *file.frame;
    } else {
        float min_x = model.spaces[0].pos[0], max_x = min_x, min_y = model.spaces[0].pos[1], max_y = min_y;
        for (const auto& s : model.spaces) {
            min_x = std::min(min_x, s.pos[0]);
            max_x = std::max(max_x, s.pos[0]);
            min_y = std::min(min_y, s.pos[1]);
            max_y = std::max(max_y, s.pos[1]);
        }
        // Leaves 50 around the spaces on each side, and the y extent comes before the x extent.
        // Spaces from x 0 to 200 and y 0 to 100 give 250, 150, 200, 300.
        model.frame = {max_x + 50.0f, max_y + 50.0f, (max_y - min_y) + 100.0f, (max_x - min_x) + 100.0f};
    }
    // 7.-9.
    model.id = file.id.empty() ? file.name : file.id;
    model.name = file.name;
    model.map = file.map;
    model.arrival = file.arrival;
    model.facts = file.facts;
    model.banner = file.banner;
    model.picture = file.picture;
    model.floor = file.floor;
    model.time = file.time;
    model.vendor = file.vendor;
    model.ambient = file.ambient;
    model.atmosphere = file.atmosphere;
    model.hash = hash;
    for (const auto& path : file.paths) {
        PathShape shape;
        shape.id = path.id;
        // Keeps the points as written: no heights, and no repeated first point for the circuit.
        // read_path has already made sure that each point has two numbers or more.
        for (const auto& p : path.points) shape.points.push_back({p[0], p[1]});
        shape.stairs = path.stairs;
        for (const auto* list : {&path.rides, &path.passages, &path.flights, &path.cannons})
            shape.ride_stretches.insert(shape.ride_stretches.end(), list->begin(), list->end());
        model.shapes.push_back(std::move(shape));
    }
    model.laid_out.reset();
    // Begins as the full list even when play_count is smaller.
    model.in_play = model.stands;
    return model;
}

platform::Result<BoardModel, BoardError> read_board(std::string_view text) {
    auto file = files::read_board_file(text);
    if (!file) {
        BoardError e;
        e.kind = BoardError::Kind::File;
        // The reader's refusal is carried whole, and to_string then shows its text instead of
        // message.
        e.file = std::move(file).error();
        return platform::err(std::move(e));
    }
    return model_from_file(*file, text_hash(text));
}

}  // namespace vakle::rules::board
