// Walk map lookups, the cache file and the debug picture.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

#include "quorvex_render/numeric.hpp"
#include "quorvex_render/walkmap.hpp"

namespace quorvex_render::walkmap {

namespace {

void put_u32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_i32(std::vector<uint8_t>& b, int32_t v) { put_u32(b, static_cast<uint32_t>(v)); }
void put_u16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put_f32(std::vector<uint8_t>& b, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    put_u32(b, u);
}
uint32_t get_u32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
float get_f32(const uint8_t* p) {
    const uint32_t u = get_u32(p);
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

// The errno of a failed stream operation, or a plain I/O error when the library left none.
std::error_code last_error() {
    const int e = errno;
    return e != 0 ? std::error_code(e, std::generic_category()) : std::make_error_code(std::errc::io_error);
}

platform::Result<void, std::error_code> write_whole(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return platform::err(last_error());
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return platform::err(last_error());
    return {};
}

}  // namespace

bool colours_alike(uint32_t a, uint32_t b) {
    if (a == 0 || b == 0 || a == b) return true;
    if (a == NOT_TERRAIN_COLOUR || b == NOT_TERRAIN_COLOUR) return false;
    float sum = 0.0f;
    for (int s = 0; s < 24; s += 8) {
        const float d = static_cast<float>(static_cast<int32_t>((a >> s) & 0xFF) - static_cast<int32_t>((b >> s) & 0xFF));
        sum += d * d;
    }
    return std::sqrt(sum) < 34.0f;
}

std::pair<int32_t, int32_t> WalkMap::cell_of(float x, float z) const {
    return {floor_cell(x - origin_x), floor_cell(z - origin_z)};
}

std::optional<uint32_t> WalkMap::node_index_at(glm::vec3 p, float tolerance) const {
    const auto [cx, cz] = cell_of(p.x, p.z);
    return closest_in_cell(cx, cz, p.y, tolerance);
}

const WalkNode* WalkMap::node_at(glm::vec3 p, float tolerance) const {
    const auto i = node_index_at(p, tolerance);
    return i ? &nodes[*i] : nullptr;
}

std::vector<std::pair<uint32_t, uint32_t>> WalkMap::node_cells() const {
    std::vector<std::pair<uint32_t, uint32_t>> out(nodes.size(), {0u, 0u});
    const uint64_t cells = uint64_t{width} * height;
    for (uint64_t i = 0; i < cells && i + 1 < offsets.size(); ++i) {
        const uint32_t last = std::min<uint32_t>(offsets[i + 1], static_cast<uint32_t>(nodes.size()));
        for (uint32_t n = offsets[i]; n < last; ++n)
            out[n] = {static_cast<uint32_t>(i % width), static_cast<uint32_t>(i / width)};
    }
    return out;
}

std::optional<std::pair<std::pair<int32_t, int32_t>, uint32_t>> WalkMap::neighbour(uint32_t node, int32_t cx,
                                                                                   int32_t cz,
                                                                                   uint32_t direction) const {
    if (node >= nodes.size() || direction > 7 || !(nodes[node].links & (1u << direction))) return std::nullopt;
    const int64_t nx = int64_t{cx} + WALK_DIRECTIONS[direction][0];
    const int64_t nz = int64_t{cz} + WALK_DIRECTIONS[direction][1];
    if (nx < 0 || nz < 0 || nx >= width || nz >= height) return std::nullopt;
    const auto n = closest_in_cell(static_cast<int32_t>(nx), static_cast<int32_t>(nz), nodes[node].y, 1.1f);
    if (!n) return std::nullopt;
    return std::pair{std::pair{static_cast<int32_t>(nx), static_cast<int32_t>(nz)}, *n};
}

// --- cache file ---

std::vector<uint8_t> WalkMap::to_bytes() const {
    std::vector<uint8_t> b(MAGIC, MAGIC + 8);
    b.reserve(20 * nodes.size() + 4 * offsets.size() + 32);
    put_f32(b, origin_x);
    put_f32(b, origin_z);
    put_u32(b, width);
    put_u32(b, height);
    put_u32(b, static_cast<uint32_t>(nodes.size()));
    for (uint32_t o : offsets) put_u32(b, o);
    for (const WalkNode& n : nodes) {
        put_f32(b, n.y);
        put_f32(b, n.clearance);
        put_f32(b, n.roughness);
        b.push_back(n.surface);
        b.push_back(n.links);
        b.push_back(n.step);
        b.push_back(n.kind);
        put_u32(b, n.colour);
    }
    return b;
}

std::optional<WalkMap> WalkMap::parse(std::span<const uint8_t> bytes) {
    if (bytes.size() < 8 || std::memcmp(bytes.data(), MAGIC, 8) != 0) return std::nullopt;
    if (bytes.size() < 28) return std::nullopt;
    const uint8_t* p = bytes.data();
    WalkMap m;
    m.origin_x = get_f32(p + 8);
    m.origin_z = get_f32(p + 12);
    m.width = get_u32(p + 16);
    m.height = get_u32(p + 20);
    const uint64_t n = get_u32(p + 24);
    const uint64_t c = uint64_t{m.width} * m.height + 1;  // cannot overflow: both factors are 32-bit
    const uint64_t room = bytes.size() - 28;
    if (c > room / 4) return std::nullopt;
    const uint64_t table = 4 * c;
    if (n > (room - table) / 20) return std::nullopt;
    m.offsets.resize(static_cast<std::size_t>(c));
    for (uint64_t i = 0; i < c; ++i) m.offsets[i] = get_u32(p + 28 + 4 * i);
    if (m.offsets.back() != n) return std::nullopt;
    // Every cell's range must lie inside the node list: starts at 0 and never decreases.
    if (m.offsets.front() != 0) return std::nullopt;
    for (std::size_t i = 1; i < m.offsets.size(); ++i)
        if (m.offsets[i] < m.offsets[i - 1]) return std::nullopt;
    if (!std::isfinite(m.origin_x) || !std::isfinite(m.origin_z)) return std::nullopt;
    m.nodes.resize(static_cast<std::size_t>(n));
    const uint8_t* q = p + 28 + table;
    for (WalkNode& node : m.nodes) {
        node.y = get_f32(q);
        node.clearance = get_f32(q + 4);
        node.roughness = get_f32(q + 8);
        // Route costs and spot checks take these as they are: none may be negative or not finite.
        if (!std::isfinite(node.y) || !(node.clearance >= 0.0f && std::isfinite(node.clearance)) ||
            !(node.roughness >= 0.0f && std::isfinite(node.roughness)))
            return std::nullopt;
        node.surface = q[12];
        node.links = q[13];
        node.step = q[14];
        node.kind = q[15];
        node.colour = get_u32(q + 16);
        q += 20;
    }
    return m;
}

std::optional<WalkMap> WalkMap::read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return parse(bytes);
}

platform::Result<void, std::error_code> WalkMap::write(const std::filesystem::path& path) const {
    std::error_code ec;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) return platform::err(ec);
    }
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    if (auto r = write_whole(tmp, to_bytes()); !r) {
        std::filesystem::remove(tmp, ec);
        return r;
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(tmp, ignored);
        return platform::err(ec);
    }
    return {};
}

std::vector<uint8_t> WalkMap::debug_bmp() const {
    const uint32_t stride = (3 * width + 3) / 4 * 4;
    const uint32_t size = 54 + stride * height;
    std::vector<uint8_t> b;
    b.reserve(size);
    b.push_back('B');
    b.push_back('M');
    put_u32(b, size);
    put_u32(b, 0);
    put_u32(b, 54);
    put_u32(b, 40);
    put_i32(b, static_cast<int32_t>(width));
    put_i32(b, static_cast<int32_t>(height));
    put_u16(b, 1);
    put_u16(b, 24);
    b.insert(b.end(), 24, 0);
    for (uint32_t row = 0; row < height; ++row) {
        const int32_t cz = static_cast<int32_t>(height - 1 - row);
        for (uint32_t cx = 0; cx < width; ++cx) {
            const auto [first, last] = cell_range(static_cast<int32_t>(cx), cz);
            uint8_t blue = 0, green = 0, red = 0;
            if (last > first) {
                const WalkNode& n = nodes[last - 1];
                if (n.step == 2) {
                    green = 230;
                    red = 255;
                } else if (n.step == 3) {
                    green = 140;
                    red = 255;
                } else {
                    const float u = std::clamp(n.clearance * 0.25f, 0.0f, 1.0f);
                    const float v = 1.0f - std::min(0.6f, std::max(0.0f, n.roughness / 0.6f));
                    float g = u * 255.0f * v;
                    float r = (1.0f - u) * 255.0f * v;
                    if (last - first >= 2) {
                        g *= 0.5f;
                        r *= 0.5f;
                        blue = 200;
                    }
                    green = static_cast<uint8_t>(std::clamp(g, 0.0f, 255.0f));
                    red = static_cast<uint8_t>(std::clamp(r, 0.0f, 255.0f));
                }
            }
            b.push_back(blue);
            b.push_back(green);
            b.push_back(red);
        }
        b.insert(b.end(), stride - 3 * width, 0);
    }
    return b;
}

platform::Result<void, std::error_code> WalkMap::write_debug_bmp(const std::filesystem::path& path) const {
    return write_whole(path, debug_bmp());
}

}  // namespace quorvex_render::walkmap
