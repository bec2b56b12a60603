/*
 * Reads a model's external skeleton files and the animation files that their sequences name.
 * Starting at one file id, load_skeleton follows parent ids. The first file with both bone data
 * and sequences supplies the chain's bones, and later ones add sequence sources that keep their
 * own. For each such file read_anim_files runs first, because the bone tracks are decoded with its
 * result. A skeleton file that cannot be read or parsed fails the load, while an unreadable
 * animation file costs only a warning.
 */
#include "quorvex_render/model/skeleton.hpp"

#include <memory>
#include <unordered_map>

#include <fmt/format.h>

#include "log.hpp"

namespace quorvex_render::model {
namespace m2 = quorvex_formats::m2;

namespace {

std::string optional_text(bool present, uint32_t id) {
    return present ? fmt::format("Some({})", id) : std::string("None");
}

}  // namespace

m2::AnimData read_anim_files(const quorvex_casc::casc::Storage& storage, std::span<const m2::Sequence> sequences,
                             std::span<const m2::AnimFileId> table, const std::string& name, AnimOwner owner) {
    // The first entry of each (animation, variation) pair, looked up once.
    std::unordered_map<uint32_t, uint32_t> file_of;
    // The pair is packed into one key, so animation 4 with variation 1 becomes 4 * 65536 + 1 =
    // 262145. The lookup below must pack it the same way.
    for (const auto& e : table) file_of.try_emplace(uint32_t{e.animation_id} << 16 | e.sub_animation_id, e.file_data_id);
    // Each file is read once and shared by every sequence naming it; a file that cannot be read is
    // warned about once and stays empty.
    std::unordered_map<uint32_t, m2::AnimBytes> payloads;
    // One slot per sequence, in the same order. Slots of skipped sequences stay empty.
    m2::AnimData out(sequences.size());
    for (std::size_t i = 0; i < sequences.size(); ++i) {
        const auto& s = sequences[i];
        if (s.flags & (m2::SEQUENCE_IN_MODEL | m2::SEQUENCE_ALIAS)) continue;
        const auto entry = file_of.find(uint32_t{s.animation_id} << 16 | s.sub_animation_id);
        if (entry == file_of.end() || entry->second == 0) continue;
        const uint32_t id = entry->second;
        // The slot is made before the read, so a failed id is remembered too and later sequences
        // naming it neither read nor warn again.
        auto [payload, fresh] = payloads.try_emplace(id);
        if (fresh) {
            auto file = storage.read(id);
            if (file)
                payload->second = std::make_shared<const std::vector<uint8_t>>(
                    owner == AnimOwner::Model ? m2::anim_data(*file) : m2::skeleton_anim_data(*file));
            else
                detail::logger("quorvex_render::model")
                    ->warn("{}: sequence {} .anim {}: {}", name, i, id, file.error().text());
        }
        out[i] = payload->second;
    }
    return out;
}

LoadResult<SkeletonChain> load_skeleton(const quorvex_casc::casc::Storage& storage, const std::string& name,
                                        uint32_t skeleton_id) {
    auto log = detail::logger("quorvex_render::model");
    SkeletonChain chain;
    bool have_bones = false;
    uint32_t current = skeleton_id;
    int steps = 0;
    while (true) {
        // Bounds the walk, so parent ids that form a loop still end. Whatever was gathered up to
        // then is kept.
        if (++steps > MAX_SKELETON_CHAIN) {
            log->warn("{}: skeleton chain deeper than {}, stopping", name, MAX_SKELETON_CHAIN);
            break;
        }
        const std::string context = fmt::format("{} skeleton {}", name, current);
        auto file = storage.read(current);
        if (!file) return platform::err(LoadError::read(context, file.error()));
        auto skel = m2::Skeleton::parse(*file);
        if (!skel) return platform::err(LoadError::parse(context, skel.error()));
        // The file nearest the start of the chain wins: a parent's attachments are used only while
        // none have been found.
        if (chain.attachments.empty()) chain.attachments = skel->attachments;
        if (skel->bone_bytes && !skel->sequences.empty()) {
            auto anim = read_anim_files(storage, skel->sequences, skel->anim_file_ids, context, AnimOwner::Skeleton);
            const std::vector<uint8_t>& block = *skel->bone_bytes;
            auto records = m2::array_chunks(block, 0, 88, "bones");
            if (!records) return platform::err(LoadError::parse(context + " bones", records.error()));
            m2::TrackSource source{block, skel->sequences, anim, "skel", skel->global_loops.size()};
            auto bones = m2::collect_bones(*records, source);
            if (!bones) return platform::err(LoadError::parse(context + " bones", bones.error()));
            log->debug("{}: {} bones, {} sequences, parent {}", context, bones->size(), skel->sequences.size(),
                       optional_text(skel->has_parent, skel->parent_file_id));
            SequenceSource added{skel->sequences, skel->global_loops, {}};
            // Only the first set of bones goes to chain.bones, and its source keeps an empty bone
            // list. Later sets stay with their own source.
            if (!have_bones) {
                chain.bones = std::move(*bones);
                have_bones = true;
            } else {
                added.bones = std::move(*bones);
            }
            chain.sources.push_back(std::move(added));
        } else {
            log->debug("{}: no bones or sequences, only its parent is used", context);
        }
        if (!skel->has_parent) break;
        current = skel->parent_file_id;
    }
    // Reached when no file in the chain had both a bone block and sequences.
    if (!have_bones) return platform::err(LoadError::message(fmt::format("{}: skeleton has no bones", name)));
    return chain;
}

}  // namespace quorvex_render::model
