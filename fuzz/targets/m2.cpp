// M2 models with every track-carrying array: bones, colours, texture weights and transforms,
// particle and ribbon emitters.
#include "fuzz.hpp"
#include "quorvex_formats/m2.hpp"
#include "quorvex_formats/particles.hpp"
#include "quorvex_formats/ribbons.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvex_formats;
    auto model = m2::M2::parse(fuzz::bytes(data, size));
    if (!model) return 0;
    FUZZ_CHECK(model->md20.size() <= size);
    const m2::AnimData none;
    const auto source = m2::model_source(*model, none);
    // Without animation data every run comes from the model bytes: a track cannot hold more
    // sequences, timestamps or values than those bytes have room for. (The timestamp and value
    // counts of one sequence need not agree.)
    const auto fits = [size](const auto& track, std::size_t value_size) {
        FUZZ_CHECK(track.keys.size() * 8 <= size);
        for (const auto& keys : track.keys) {
            FUZZ_CHECK(keys.timestamps.size() * 4 <= size);
            FUZZ_CHECK(keys.values.size() * value_size <= size);
        }
    };
    if (auto bones = m2::parse_bones(*model, none))
        for (const auto& b : *bones) {
            fits(b.translation, 12);
            fits(b.rotation, 8);
            fits(b.scale, 12);
        }
    if (auto colours = m2::parse_color_tracks(*model, none)) {
        for (const auto& c : colours->colors) {
            fits(c.color, 12);
            fits(c.alpha, 2);
        }
        for (const auto& w : colours->texture_weights) fits(w, 2);
        for (const auto& t : colours->texture_transforms) {
            fits(t.translation, 12);
            fits(t.rotation, 16);
            fits(t.scaling, 12);
        }
    }
    if (auto chunks = m2::array_chunks(model->md20, 296, particles::EMITTER_SIZE, "particle emitters")) {
        FUZZ_CHECK(chunks->offset + chunks->count * chunks->element_size <= model->md20.size());
        (void)particles::parse_emitters(*chunks, model->md20, model->extended_particles, source);
    }
    (void)ribbons::parse_ribbon_emitters(model->md20, source);
    return 0;
}
