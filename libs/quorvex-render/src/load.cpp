/*
 * Loads an M2 model with its skin, animation data, emitters, bones and textures into one
 * LoadedModel. The steps build on each other: the parsed model names the skin, animation and
 * skeleton files, and the animation data feeds the tracks, emitters and bones. The first failed
 * required step ends the load with an error naming the model and the part, so callers never get a
 * half-filled model.
 */
#include "quorvex_render/model/load.hpp"

#include <fmt/format.h>

#include "log.hpp"
#include "quorvex_formats/particles.hpp"
#include "quorvex_formats/ribbons.hpp"
#include "quorvex_render/model/skeleton.hpp"

namespace quorvex_render::model {
namespace m2 = quorvex_formats::m2;

LoadResult<LoadedModel> load_m2(const quorvex_casc::casc::Storage& storage, const CacheFolder& cache,
                                uint32_t id, const ModelOptions& options) {
    LoadedModel out;
    out.file_data_id = id;
    out.name = storage.path_of(id);
    const std::string name = display_name(out.name, id);

    auto file = storage.read(id);
    if (!file) return platform::err(LoadError::read(name, file.error()));
    auto parsed = m2::M2::parse(*file);
    if (!parsed) return platform::err(LoadError::parse(name, parsed.error()));
    out.m2 = std::move(*parsed);
    // A reference into `out`, used until the end, so out.m2 must not be moved from or replaced
    // below.
    const m2::M2& model = out.m2;

    if (model.skin_file_ids.empty())
        return platform::err(LoadError::message(fmt::format("{}: no skin file (SFID chunk)", name)));
    // An index out of range falls back to the first skin: index 5 with two files picks file 0. The
    // empty check above makes that entry valid.
    const uint32_t skin_id =
        model.skin_file_ids[options.skin_index < model.skin_file_ids.size() ? options.skin_index : 0];
    const std::string skin_name = fmt::format("{} skin {}", name, skin_id);
    auto skin_file = storage.read(skin_id);
    if (!skin_file) return platform::err(LoadError::read(skin_name, skin_file.error()));
    auto skin = quorvex_formats::skin::Skin::parse(*skin_file);
    if (!skin) return platform::err(LoadError::parse(skin_name, skin.error()));
    out.skin = std::move(*skin);

    // Must come before the tracks, emitters and bones, which take their keyframes from it.
    const m2::AnimData anim = read_anim_files(storage, model.sequences, model.anim_file_ids, name, AnimOwner::Model);

    auto tracks = m2::parse_color_tracks(model, anim);
    if (!tracks) return platform::err(LoadError::parse(name + " material tracks", tracks.error()));
    out.color_tracks = std::move(*tracks);

    const m2::TrackSource source = m2::model_source(model, anim);
    auto records = m2::array_chunks(model.md20, 296, 492, "particle emitters");
    if (!records) return platform::err(LoadError::parse(name + " particle emitters", records.error()));
    auto emitters = quorvex_formats::particles::parse_emitters(*records, model.md20, model.extended_particles, source);
    if (!emitters) return platform::err(LoadError::parse(name + " particle emitters", emitters.error()));
    out.particle_emitters = std::move(*emitters);
    auto ribbons = quorvex_formats::ribbons::parse_ribbon_emitters(model.md20, source);
    if (!ribbons) return platform::err(LoadError::parse(name + " ribbon emitters", ribbons.error()));
    out.ribbon_emitters = std::move(*ribbons);

    std::vector<m2::Attachment> skeleton_attachments;
    if (model.has_skeleton) {
        // Here the bones and sequences come from the skeleton files instead of the model. Their
        // attachments are held back, since the model's own may take precedence.
        auto chain = load_skeleton(storage, name, model.skeleton_file_id);
        if (!chain) return platform::err(chain.error());
        out.bones = std::move(chain->bones);
        out.sequence_sources = std::move(chain->sources);
        skeleton_attachments = std::move(chain->attachments);
    } else {
        auto bones = m2::parse_bones(model, anim);
        if (!bones) return platform::err(LoadError::parse(name + " bones", bones.error()));
        out.bones = std::move(*bones);
        // A model without a skeleton is its own single sequence source.
        out.sequence_sources.push_back({model.sequences, model.global_loops, {}});
    }
    // The merged entries are index pairs into sequence_sources, so that list must not be reordered
    // or shortened afterwards.
    out.sequences = merge_sequences(out.sequence_sources);
    // Guarantees at least one source for code that reads the first; being empty, it adds no
    // sequences.
    if (out.sequence_sources.empty()) out.sequence_sources.emplace_back();

    auto resolved = resolve_textures(storage, cache, model.textures, options, name);
    out.textures = LockedTextures(std::move(resolved.textures));
    // Textures that could not be found are recorded rather than failing the load.
    out.texture_missing = std::move(resolved.missing);

    detail::logger("quorvex_render::model")
        ->debug("{}: v{}, {} vertices, {} bones, {} sequences from {} source(s), {} batches", name, model.version,
                model.vertices.size(), out.bones.size(), out.sequences.size(), out.sequence_sources.size(),
                out.skin.batches.size());

    // The skeleton's attachments are used only if the model has none; the two lists are not mixed.
    out.attachments = !model.attachments.empty() ? model.attachments : std::move(skeleton_attachments);
    out.creature_geosets = options.creature_geosets;
    out.character_geosets = options.character_geosets;
    out.only_submeshes = options.only_submeshes;
    out.force_animated = options.force_animated;
    out.solid = options.solid;
    return out;
}

}  // namespace quorvex_render::model
