// Animation data kept outside the model file: the .anim payloads of a sequence list and the
// skeleton chain of newer models.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quorvex_casc/casc.hpp"
#include "quorvex_formats/m2.hpp"
#include "quorvex_render/model/loaded.hpp"
#include "quorvex_render/model/request.hpp"

namespace quorvex_render::model {

// Which payload an .anim file gives: a model's (AFM2) or a skeleton's (AFSB before AFM2).
enum class AnimOwner : uint8_t { Model, Skeleton };

// Per sequence, the payload of its external .anim file, or none for sequences kept in the file
// or aliases, sequences without a table entry, and files that cannot be read (logged once). Each
// file is read once; the sequences that name it share its payload.
quorvex_formats::m2::AnimData read_anim_files(const quorvex_casc::casc::Storage& storage,
                                              std::span<const quorvex_formats::m2::Sequence> sequences,
                                              std::span<const quorvex_formats::m2::AnimFileId> table,
                                              const std::string& name, AnimOwner owner);

struct SkeletonChain {
    std::vector<quorvex_formats::m2::Bone> bones;
    std::vector<SequenceSource> sources;
    std::vector<quorvex_formats::m2::Attachment> attachments;
};

// Longest skeleton chain followed; deeper chains and loops are cut after this many files.
inline constexpr int MAX_SKELETON_CHAIN = 4;

// Follows the skeleton chain from `skeleton_id` for the model named `name`.
LoadResult<SkeletonChain> load_skeleton(const quorvex_casc::casc::Storage& storage, const std::string& name,
                                        uint32_t skeleton_id);

}  // namespace quorvex_render::model
