// .anim files read as the animation data of a model's sequences. The input is the model's size
// (4 bytes, little-endian), the model, then the .anim file. Every sequence names the one file, as
// the loader shares a file between the sequences that name it, so what the decodes hold is
// bounded by the distinct bytes: the model's and the file's, once.
#include <memory>
#include <vector>

#include "fuzz.hpp"
#include "keys.hpp"
#include "quorvex_formats/m2.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvex_formats;
    using fuzz::held;
    if (size < 4) return 0;
    const std::size_t model_size = data[0] | data[1] << 8 | data[2] << 16 | std::size_t{data[3]} << 24;
    if (model_size > size - 4) return 0;
    const auto model_bytes = fuzz::bytes(data + 4, model_size);
    const auto file = fuzz::bytes(data + 4 + model_size, size - 4 - model_size);
    auto anim = std::make_shared<const std::vector<std::uint8_t>>(m2::anim_data(file));
    FUZZ_CHECK(anim->size() <= file.size());
    FUZZ_CHECK(m2::skeleton_anim_data(file).size() <= file.size());
    auto model = m2::M2::parse(model_bytes);
    if (!model) return 0;
    const std::size_t distinct = model->md20.size() + anim->size();
    const m2::AnimData animation(model->sequences.size(), anim);
    if (auto bones = m2::parse_bones(*model, animation)) fuzz::check_held(held(*bones, distinct), distinct);
    if (auto colours = m2::parse_color_tracks(*model, animation)) fuzz::check_held(held(*colours, distinct), distinct);
    return 0;
}
