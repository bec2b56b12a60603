/*
 * Turns model requests on entities into spawned models, with the loading done on the async compute
 * pool. update_models collects finished loads into a cache, answers requesters from it and starts
 * the loads still needed. Requests for the same kind share one load and one cached result, while a
 * custom request has a load of its own, held under its entity. A requester ends up with either
 * ModelSpawned or ModelFailed. Loading can run before a renderer exists, but spawning waits for
 * it.
 */
#include "quorvex_render/model/update.hpp"

#include <unordered_set>
#include <utility>
#include <vector>

#include "log.hpp"
#include "quorvex_render/model/attach.hpp"
#include "quorvex_render/model/character.hpp"
#include "quorvex_render/model/displays.hpp"
#include "quorvex_render/model/load.hpp"

namespace quorvex_render::loading {

namespace {

std::shared_ptr<spdlog::logger> log() { return detail::logger("quorvex_render::loading"); }

// Reduces a load error to its text and puts a loaded model behind a shared pointer to const, so
// the cache and its users can share one copy that none of them changes.
LoadOutcome outcome_of(model::LoadResult<model::LoadedModel> loaded) {
    if (!loaded) return platform::err(loaded.error().to_string());
    return std::shared_ptr<const model::LoadedModel>(std::make_shared<model::LoadedModel>(std::move(*loaded)));
}

// A finished task's outcome; a task that panicked fails with the panic's text.
LoadOutcome flatten(platform::Result<LoadOutcome, engine::TaskError> done) {
    if (!done) return platform::err(done.error().text);
    return std::move(done.value());
}

engine::Transform scaled(float s) {
    engine::Transform t;
    t.scale = glm::vec3(s);
    return t;
}

}  // namespace

// Runs on a pool thread. Creature, item and character kinds have loaders of their own and return
// from the switch; the other three break out of it and share load_m2 below, differing only in the
// options set.
LoadOutcome model_task(const ModelRequest& request, const ModelKind& kind, const quorvex_data::GameData& data,
                       const model::CacheFolder& cache) {
    using V = ModelKind::Variant;
    const auto id32 = static_cast<uint32_t>(kind.id);
    model::ModelOptions options;
    switch (kind.variant) {
        case V::Creature: return outcome_of(model::load_creature_display(data, cache, id32));
        case V::Item: return outcome_of(model::load_item_display(data, cache, id32));
        case V::M2: break;
        case V::Solid: options.solid = true; break;
        case V::ItemModel:
            // Texture 0 means no replacement, so the option stays unset.
            if (kind.texture != 0) options.item_texture = kind.texture;
            break;
        case V::Character: {
            const auto* character = std::get_if<ModelRequest::Character>(&request.value);
            // The character's key lives in the request, not in the kind, so a request that holds
            // something else is reported as a failed load instead of being read.
            if (!character) return platform::err(kind.to_string() + ": the request is not a character");
            return outcome_of(character::load_character(data, cache, character->key));
        }
    }
    return outcome_of(model::load_m2(data.storage(), cache, id32, options));
}

LoadOutcome custom_model_task(uint32_t file_data_id, const model::ModelOptions& options,
                              const quorvex_data::GameData& data, const model::CacheFolder& cache) {
    return outcome_of(model::load_m2(data.storage(), cache, file_data_id, options));
}

// Builds the tree under the requester: held items as children, their pieces below them, and the
// model's own root. Items and pieces get requests of their own, so their models load separately
// and may appear later than the body.
void spawn_cached(engine::Commands& cmds, spawn::SpawnResources& res, engine::Entity requester,
                  const std::shared_ptr<const model::LoadedModel>& model) {
    for (const model::AttachedItem& item : model->attached_items) {
        auto held = cmds.spawn(ModelRequest::item_model(item.model, item.texture), AttachedTo{requester, item.point},
                               engine::Transform{}, engine::Visibility::Inherited);
        held.set_parent(requester);
        // An item without a sheath point gets no Wielded and keeps its one attachment point.
        if (item.sheath_point) held.insert(Wielded{item.point, *item.sheath_point});
        for (const model::ItemPiece& piece : item.pieces) {
            cmds.spawn(ModelRequest::item_model(piece.file_data_id), AttachedTo{held.id(), piece.point},
                       scaled(piece.scale), engine::Visibility::Inherited)
                .set_parent(held.id());
        }
    }
    const engine::Entity root = spawn::spawn_model(cmds, res, model, scaled(model->scale));
    cmds.entity(root).set_parent(requester);
    // Names the root on the requester, which is how other systems, such as the rider seating, find
    // the spawned model.
    cmds.entity(requester).insert(ModelSpawned{root});
}

void update_models(engine::Commands cmds, std::optional<engine::Res<OpenedInstall>> install,
                   engine::ResMut<ModelCache> cache_res, PendingRequests requests,
                   std::optional<engine::Res<engine::render::RenderContext>> render,
                   engine::ResMut<spawn::SharedModelAssets> assets,
                   std::optional<engine::ResMut<arena::BonePalette>> palette,
                   std::optional<engine::ResMut<quads::QuadArena>> quad_arena,
                   std::optional<engine::ResMut<quads::QuadMeshes>> quad_meshes) {
    if (!install || !(*install)->game_data) return;
    // A shared copy, which the task lambdas capture too, so the game data outlives a load that is
    // still running if the install changes meanwhile.
    const std::shared_ptr<quorvex_data::GameData> data = (*install)->game_data;
    const model::CacheFolder folder = (*install)->texture_cache;
    ModelCache& cache = *cache_res;

    // Finished tasks are gathered first and erased afterwards, because erasing from the map inside
    // the loop over it would invalidate the iterator. The key is copied for the same reason.
    std::vector<std::pair<ModelKind, LoadOutcome>> finished;
    for (auto& [key, task] : cache.tasks)
        if (auto done = task.poll()) finished.emplace_back(key, flatten(std::move(*done)));
    for (auto& [key, outcome] : finished) {
        cache.tasks.erase(key);
        if (!outcome) {
            log()->error("{}", outcome.error());
            // Failures are remembered by kind, so later requests for it fail at once without
            // another load.
            cache.failed.insert_or_assign(key, std::move(outcome.error()));
        } else {
            log()->info("{} ready", key.to_string());
            cache.loaded.insert_or_assign(key, std::move(outcome.value()));
        }
    }

    // Without a renderer or a bone palette `res` stays empty: loads still start and finish, but
    // nothing is spawned. The quad resources may be absent and are then passed as null.
    engine::render::Renderer* renderer = render && (*render)->renderer ? (*render)->renderer.get() : nullptr;
    std::optional<spawn::SpawnResources> res;
    if (renderer && palette)
        res.emplace(spawn::SpawnResources{renderer->meshes(), renderer->materials(), renderer->images(), *assets,
                                          **palette, quad_arena ? &**quad_arena : nullptr,
                                          quad_meshes ? &**quad_meshes : nullptr});

    // A custom task whose requester is gone has no one to answer; dropping it drops its work.
    std::erase_if(cache.custom_tasks, [&](const auto& held) { return !cmds.world().contains(held.first); });

    std::unordered_set<ModelKind, ModelKindHash> wanted;
    std::size_t budget = 0;
    for (auto [e, request] : requests) {
        if (const auto* custom = std::get_if<ModelRequest::Custom>(&request.value)) {
            auto held = cache.custom_tasks.find(e);
            // A request changed while its load ran loads anew; the old load is dropped.
            if (held != cache.custom_tasks.end() && !(held->second.request == *custom)) {
                cache.custom_tasks.erase(held);
                held = cache.custom_tasks.end();
            }
            if (held == cache.custom_tasks.end()) {
                cache.custom_tasks.emplace(
                    e, CustomLoad{*custom, engine::async_compute_pool().spawn([data, folder, file = custom->file_data_id,
                                                                               options = custom->options] {
                                      return custom_model_task(file, options, *data, folder);
                                  })});
                continue;
            }
            // Checked before polling, because polling takes the result out of the task. Left
            // alone, the finished load waits in its task until it can be spawned.
            if (!res) continue;
            auto done = held->second.task.poll();
            if (!done) continue;
            cache.custom_tasks.erase(held);
            LoadOutcome outcome = flatten(std::move(*done));
            if (!outcome) {
                log()->error("model {}: {}", custom->file_data_id, outcome.error());
                cmds.entity(e).insert(ModelFailed{std::move(outcome.error())});
            } else {
                spawn_cached(cmds, *res, e, outcome.value());
            }
            continue;
        }
        const ModelKind key = *request.kind();
        // Noted before any of the branches below can skip the request; otherwise the clean-up at
        // the end would drop a load that is still needed.
        wanted.insert(key);
        if (auto loaded = cache.loaded.find(key); loaded != cache.loaded.end()) {
            if (!res) continue;
            // A model already in the shared assets costs no budget. The others are limited to
            // SPAWN_BUILD_BUDGET per run, which spreads the building over several runs; those
            // beyond it are skipped this time.
            const bool built = assets->models.contains(loaded->second.get());
            if (!built) {
                if (budget >= SPAWN_BUILD_BUDGET) continue;
                ++budget;
            }
            spawn_cached(cmds, *res, e, loaded->second);
        } else if (auto failed = cache.failed.find(key); failed != cache.failed.end()) {
            // Copies the text, as other requesters of the same kind may need it too.
            cmds.entity(e).insert(ModelFailed{failed->second});
        } else if (!cache.tasks.contains(key)) {
            // Reached only when the kind is neither loaded, failed nor loading, so several
            // requesters of one kind start a single task. The lambda owns copies of all it needs,
            // as the component may be gone when it runs.
            cache.tasks.emplace(key, engine::async_compute_pool().spawn([data, folder, request = request, key] {
                return model_task(request, key, *data, folder);
            }));
        }
    }
    // A load whose requesters are all gone (a board left, a figure replaced) is dropped, so the
    // loading pool reaches the loads that are still wanted sooner.
    std::erase_if(cache.tasks, [&](const auto& task) { return !wanted.contains(task.first); });
}

}  // namespace quorvex_render::loading
