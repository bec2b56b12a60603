/*
 * Samples a batch's colour, weight and texture transform tracks at one SampleContext and packs the
 * results into a BatchColor. batch_color resolves the track indices and calls texture_matrix for
 * the first two transform slots. An absent colour track gives opaque white and an absent transform
 * gives the identity.
 */
#include "quorvex_render/model/batch_params.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "quorvex_render/anim/sample.hpp"

namespace quorvex_render::model {

glm::mat4 texture_matrix(const quorvex_formats::m2::TextureTransform* record, const SampleContext& c) {
    glm::mat4 m(1.0f);
    if (!record) return m;
    const glm::vec3 centre(0.5f, 0.5f, 0.0f);
    const glm::mat4 to_centre = glm::translate(glm::mat4(1.0f), centre);
    const glm::mat4 from_centre = glm::translate(glm::mat4(1.0f), -centre);
    if (auto q = anim::sample_quat_track(record->rotation, c.key_list, c.time, c.global_time, c.global_loops))
        m = to_centre * glm::mat4_cast(*q) * from_centre;
    if (auto s = anim::sample_vec3_track(record->scaling, c.key_list, c.time, c.global_time, c.global_loops))
        m = m * to_centre * glm::scale(glm::mat4(1.0f), *s) * from_centre;
    if (auto t = anim::sample_vec3_track(record->translation, c.key_list, c.time, c.global_time, c.global_loops))
        m = m * glm::translate(glm::mat4(1.0f), *t);
    return m;
}

BatchColor batch_color(const LoadedModel& model, const BatchTracks& tracks, const SampleContext& c) {
    const auto& ct = model.color_tracks;
    glm::vec3 rgb(1.0f);
    float alpha = 1.0f;
    if (tracks.color && *tracks.color < ct.colors.size()) {
        const auto& color = ct.colors[*tracks.color];
        rgb = anim::sample_vec3_track(color.color, c.key_list, c.time, c.global_time, c.global_loops)
                  .value_or(glm::vec3(1.0f));
        alpha = anim::sample_f32_track(color.alpha, c.key_list, c.time, c.global_time, c.global_loops).value_or(1.0f);
    }
    BatchColor out;
    for (std::size_t k = 0; k < 4; ++k) {
        const auto& index = tracks.texture_weights[k];
        if (index && *index < ct.texture_weights.size())
            out.tex_weights[static_cast<int>(k)] =
                anim::sample_f32_track(ct.texture_weights[*index], c.key_list, c.time, c.global_time, c.global_loops)
                    .value_or(1.0f);
    }
    // Needs the weight loop above to have run, since the first weight is folded into the alpha:
    // 0.5 times 0.5 gives 0.25.
    out.mesh_color = glm::vec4(rgb, alpha * out.tex_weights[0]);
    // A null result stands for no transform and makes texture_matrix return the identity.
    auto record = [&](std::size_t slot) -> const quorvex_formats::m2::TextureTransform* {
        const auto& index = tracks.texture_transforms[slot];
        return index && *index < ct.texture_transforms.size() ? &ct.texture_transforms[*index] : nullptr;
    };
    out.tex_matrix1 = texture_matrix(record(0), c);
    out.tex_matrix2 = texture_matrix(record(1), c);
    return out;
}

}  // namespace quorvex_render::model
