// M2 models with every track-carrying array: bones, colours, texture weights and transforms,
// particle and ribbon emitters. Each decode holds keys within a bound proportional to the bytes.
#include "fuzz.hpp"
#include "keys.hpp"
#include "quorvex_formats/m2.hpp"
#include "quorvex_formats/particles.hpp"
#include "quorvex_formats/ribbons.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvex_formats;
    using fuzz::held;
    auto model = m2::M2::parse(fuzz::bytes(data, size));
    if (!model) return 0;
    FUZZ_CHECK(model->md20.size() <= size);
    const m2::AnimData none;
    // Without animation data every run comes from the model bytes.
    if (auto bones = m2::parse_bones(*model, none)) fuzz::check_held(held(*bones, size), size);
    if (auto colours = m2::parse_color_tracks(*model, none)) fuzz::check_held(held(*colours, size), size);
    // The emitters and ribbons of one source share its budget.
    const auto source = m2::model_source(*model, none);
    std::uint64_t bytes = 0;
    if (auto chunks = m2::array_chunks(model->md20, 296, particles::EMITTER_SIZE, "particle emitters")) {
        FUZZ_CHECK(chunks->offset + chunks->count * chunks->element_size <= model->md20.size());
        if (auto emitters = particles::parse_emitters(*chunks, model->md20, model->extended_particles, source))
            for (const auto& e : *emitters) {
                for (const auto* t : {&e.emission_speed, &e.speed_variation, &e.vertical_range, &e.horizontal_range,
                                      &e.gravity, &e.lifespan, &e.emission_rate, &e.emission_area_length,
                                      &e.emission_area_width, &e.z_source})
                    bytes += held(*t, 4, size);
                bytes += held(e.enabled, 1, size) + 12 * e.spline_points.size();
                const auto curve = [](const auto& c, std::size_t value_size) {
                    return 2 * c.timestamps.size() + value_size * c.values.size();
                };
                bytes += curve(e.color, 12) + curve(e.alpha, 2) + curve(e.scale, 8) + curve(e.head_cell, 2) +
                         curve(e.tail_cell, 2);
            }
    }
    if (auto ribbons = ribbons::parse_ribbon_emitters(model->md20, source))
        for (const auto& r : *ribbons)
            bytes += 2 * (r.texture_indices.size() + r.material_indices.size()) + held(r.color, 12, size) +
                     held(r.alpha, 2, size) + held(r.height_above, 4, size) + held(r.height_below, 4, size) + held(r.texture_slot, 2, size) +
                     held(r.visible, 1, size);
    fuzz::check_held(bytes, size);
    return 0;
}
