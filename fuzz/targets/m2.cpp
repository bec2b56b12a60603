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
    if (auto bones = m2::parse_bones(*model, none))
        for (const auto& b : *bones)
            for (const auto& keys : b.rotation.keys) FUZZ_CHECK(keys.timestamps.size() == keys.values.size());
    if (auto colours = m2::parse_color_tracks(*model, none))
        for (const auto& c : colours->colors)
            for (const auto& keys : c.alpha.keys) FUZZ_CHECK(keys.timestamps.size() == keys.values.size());
    if (auto chunks = m2::array_chunks(model->md20, 296, particles::EMITTER_SIZE, "particle emitters")) {
        FUZZ_CHECK(chunks->offset + chunks->count * chunks->element_size <= model->md20.size());
        (void)particles::parse_emitters(*chunks, model->md20, model->extended_particles, source);
    }
    (void)ribbons::parse_ribbon_emitters(model->md20, source);
    return 0;
}
