// .anim files read as the animation data of a model's sequences. The input is the model's size
// (4 bytes, little-endian), the model, then the .anim file.
#include "fuzz.hpp"
#include "quorvex_formats/m2.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvex_formats;
    if (size < 4) return 0;
    const std::size_t model_size = data[0] | data[1] << 8 | data[2] << 16 | std::size_t{data[3]} << 24;
    if (model_size > size - 4) return 0;
    const auto model_bytes = fuzz::bytes(data + 4, model_size);
    const auto file = fuzz::bytes(data + 4 + model_size, size - 4 - model_size);
    const auto anim = m2::anim_data(file);
    FUZZ_CHECK(anim.size() <= file.size());
    FUZZ_CHECK(m2::skeleton_anim_data(file).size() <= file.size());
    auto model = m2::M2::parse(model_bytes);
    if (!model) return 0;
    // The first sequences read from the file, the others from the model.
    m2::AnimData animation(model->sequences.size());
    for (std::size_t i = 0; i < animation.size() && i < 4; ++i) animation[i] = anim;
    (void)m2::parse_bones(*model, animation);
    (void)m2::parse_color_tracks(*model, animation);
    return 0;
}
