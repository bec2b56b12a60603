/*
 * Cuts away geometry that stands between the camera and chosen targets, and exempts marked figures
 * from the cut. One storage buffer carries the state: slot 0 holds the eye and the target count,
 * and the slots after it hold the targets. Registration allocates and publishes that buffer, and a
 * system refills it after transforms propagate. A second system moves batches under kept roots
 * onto material copies with the cut switched off. The last functions evaluate the same buffer
 * layout for a single point and pixel.
 */
#include "quorvex_render/see_through.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <unordered_set>

#include <glm/geometric.hpp>

#include "quorvex_render/arena.hpp"
#include "quorvex_render/material/m2.hpp"

namespace quorvex_render::see_through {

using engine::render::Handle;
using engine::render::StorageBuffer;

namespace {
// Guards both the handle and the published flag, so a reader never sees one changed without the
// other.
std::mutex g_see_mutex;
Handle<StorageBuffer>& see_cell() {
    static Handle<StorageBuffer> cell;
    return cell;
}
bool g_see_published = false;
}  // namespace

Handle<StorageBuffer> see_buffer() {
    std::lock_guard lock(g_see_mutex);
    return see_cell();
}

bool publish_see_buffer(Handle<StorageBuffer> buffer) {
    std::lock_guard lock(g_see_mutex);
    // The first publication wins. Later calls return false and leave the handle alone, so
    // materials already built on it keep pointing at the buffer everyone else reads.
    if (g_see_published) return false;
    g_see_published = true;
    see_cell() = std::move(buffer);
    return true;
}

void register_see_through(engine::App& app) {
    // The arena has to be added first, because the next line dereferences its resource without a
    // check.
    arena::add_see_through_arena(app);
    auto& items = *app.world().resource_ptr<arena::GpuArena<SeeItem>>();
    items.alloc(SEE_ELEMENTS);
    publish_see_buffer(items.buffer);
    app.insert_resource(SeeThrough{});
    app.insert_resource(WholeMaterials{});
    app.add_systems(engine::POST_UPDATE, engine::sys<&upload_see_items>().after(engine::TRANSFORM_PROPAGATE));
    app.add_systems(engine::UPDATE, engine::sys<&keep_figures_whole>());
}

void upload_see_items(engine::Res<SeeThrough> settings, SeeCameras cameras,
                      engine::ResMut<arena::GpuArena<SeeItem>> items) {
    std::optional<glm::vec3> eye;
    if (settings->camera) {
        // A named camera is used even if it is inactive. If it has no row, the eye stays unset and
        // the cut is turned off, with no fallback to another camera.
        if (auto row = cameras.get(*settings->camera)) eye = std::get<2>(*row).translation();
    } else {
        std::optional<int32_t> lowest;
        for (auto [entity, camera, global] : cameras) {
            (void)entity;
            // The strict comparison keeps the first camera met when two active ones share the
            // lowest order.
            if (!camera.active || (lowest && camera.order >= *lowest)) continue;
            lowest = camera.order;
            eye = global.translation();
        }
    }
    arena::GpuArena<SeeItem>& arena = *items;
    const uint32_t length = std::min(arena.slot_count(), SEE_ELEMENTS);
    if (length == 0) return;
    arena.mark(0, length);
    if (!eye) {
        // A zero count in w disables the whole cut, so old target slots can stay as they are.
        arena.data[0].value = glm::vec4(0.0f);
        return;
    }
    const auto& targets = settings->targets;
    const auto count = static_cast<uint32_t>(std::min<std::size_t>(targets.size(), MAX_SEE_TARGETS));
    arena.data[0].value = glm::vec4(*eye, static_cast<float>(count));
    for (uint32_t k = 0; k < count && k + 1 < length; ++k) arena.data[k + 1].value = targets[k];
}

void keep_figures_whole(NewlyKept newly_kept, AnyKept kept, Parents parents, ChildLists children,
                        AddedBatches added, KeptBatches batches, engine::ResMut<WholeMaterials> whole,
                        std::optional<engine::Res<engine::render::RenderContext>> ctx) {
    // With no kept root there is nothing to exempt, which spares the parent walk for each added
    // batch.
    if (kept.begin() == kept.end()) return;
    std::vector<engine::Entity> listed;
    for (auto [batch] : added) {
        std::optional<engine::Entity> up;
        // The walk starts at the parent, so a mark on the batch entity itself does not count here.
        if (auto link = parents.get(batch)) up = std::get<0>(*link).parent;
        // The chain ends at a root; the bound only guards against a broken hierarchy.
        for (int depth = 0; up && depth < 4096; ++depth) {
            if (kept.contains(*up)) {
                listed.push_back(batch);
                break;
            }
            auto link = parents.get(*up);
            up = link ? std::optional<engine::Entity>(std::get<0>(*link).parent) : std::nullopt;
        }
    }
    // A root marked after its batches were spawned is not caught by the loop above, so its whole
    // subtree is listed here. The seen set stops an entity from being queued twice.
    for (auto [root] : newly_kept) {
        std::deque<engine::Entity> queue;
        std::unordered_set<uint64_t> seen{root.to_bits()};
        auto push_children = [&](engine::Entity e) {
            if (auto kids = children.get(e))
                for (engine::Entity child : std::get<0>(*kids).list)
                    if (seen.insert(child.to_bits()).second) queue.push_back(child);
        };
        push_children(root);
        while (!queue.empty()) {
            engine::Entity e = queue.front();
            queue.pop_front();
            listed.push_back(e);
            push_children(e);
        }
    }
    if (listed.empty()) return;
    engine::render::Renderer* renderer = ctx && (*ctx)->renderer ? (*ctx)->renderer.get() : nullptr;

    // Ids of materials that are already copies. A batch listed by both loops carries its copy by
    // the second visit and is skipped, so copies are never copied again.
    std::unordered_set<engine::render::AssetId> copies;
    for (const auto& [id, copy] : whole->copies) copies.insert(copy.id());
    for (engine::Entity e : listed) {
        auto row = batches.get(e);
        if (!row) continue;
        auto& [batch, mesh_material] = *row;
        const engine::render::AssetId id = batch.get().material.id();
        if (copies.contains(id)) continue;
        Handle<engine::render::Material> copy;
        if (auto it = whole->copies.find(id); it != whole->copies.end()) {
            copy = it->second;
        } else {
            if (!renderer) continue;
            const engine::render::Material* source = renderer->materials().get(id);
            if (!source) continue;
            engine::render::Material made = *source;
            if (const auto* ext = source->extension_as<material::M2Extension>()) {
                // The extension is cloned before its flag is cleared, so the source material and
                // the batches still using it keep their cut.
                auto own = std::make_shared<material::M2Extension>(*ext);
                own->params.see_through = 0;
                made.extension = std::move(own);
            }
            copy = renderer->materials().add(std::move(made));
            whole->copies.emplace(id, copy);
            copies.insert(copy.id());
        }
        batch->material = copy;
        mesh_material->handle = copy;
    }
}

// Returns 0 for a fully kept point and 1 for a fully cut one. An empty list or a zero count gives
// 0 even right in front of the eye.
float see_cut(const std::vector<glm::vec4>& items, glm::vec3 world, glm::vec3 normal) {
    if (items.empty()) return 0.0f;
    auto smooth = [](float e0, float e1, float x) {
        const float s = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
        return s * s * (3.0f - 2.0f * s);
    };
    const glm::vec4 head = items[0];
    const auto count = std::min<uint32_t>(static_cast<uint32_t>(std::max(head.w, 0.0f)), MAX_SEE_TARGETS);
    if (count == 0) return 0.0f;
    const glm::vec3 eye(head);
    float cut = 1.0f - smooth(0.6f, 1.4f, glm::length(world - eye));
    for (uint32_t k = 1; k <= count && k < items.size(); ++k) {
        const glm::vec3 t(items[k]);
        const glm::vec3 to = t - eye;
        const float len = glm::length(to);
        if (len < 0.5f) continue;
        const glm::vec3 dir = to / len;
        const float along = glm::dot(world - eye, dir);
        // Points behind the eye or within 1.2 of the target along the ray are kept, so the target
        // and what touches it stay visible.
        if (along <= 0.0f || along > len - 1.2f) continue;
        // Keeps what lies well below the target, and upward-facing surfaces below it, so the
        // ground underneath is not opened.
        if (world.y < t.y - 1.1f || (normal.y > 0.6f && world.y < t.y)) continue;
        const float off = glm::length(world - eye - dir * along);
        // The opening is a cone that reaches radius w at the target. With w 2, a target 10 away
        // and a point 5 along, r is 1: the cut is full up to 0.4 off the axis, 0.5 at 0.7 and gone
        // at 1.
        const float r = items[k].w * along / len;
        cut = std::max(cut, 1.0f - smooth(0.4f * r, r, off));
    }
    return cut;
}

float bayer_threshold(uint32_t x, uint32_t y) {
    static constexpr int m[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    // The half step keeps thresholds between 0.03125 and 0.96875, so a cut of 1 discards all 16
    // pixels of a tile and a cut of 0.5 discards 8.
    return (static_cast<float>(m[(y & 3u) * 4u + (x & 3u)]) + 0.5f) / 16.0f;
}

bool see_cut_discards(const std::vector<glm::vec4>& items, glm::vec3 world, glm::vec3 normal, glm::uvec2 pixel) {
    const float cut = see_cut(items, world, normal);
    return cut > 0.0f && cut >= bayer_threshold(pixel.x, pixel.y);
}

}  // namespace quorvex_render::see_through
