// Model requests and their answers, the cache key of a request, the model cache and the error of
// the model loaders.
//
//   cmds.spawn(ModelRequest::m2(123456), transform, visibility);
//   ... later the entity carries ModelSpawned{root} or ModelFailed{text}.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

#include "engine/entity.hpp"
#include "engine/tasks.hpp"
#include "platform/result.hpp"
#include "quorvex_casc/error.hpp"
#include "quorvex_formats/error.hpp"
#include "quorvex_render/model/character_key.hpp"
#include "quorvex_render/model/loaded.hpp"

namespace quorvex_render::model {

// The error of every model loader: a storage read or a format parse of a named file, or a
// message of its own.
struct LoadError {
    struct Read {
        std::string name;
        quorvex_casc::Error error;
    };
    struct Parse {
        std::string name;
        quorvex_formats::Error error;
    };
    struct Message {
        std::string text;
    };
    std::variant<Read, Parse, Message> value;

    static LoadError read(std::string name, quorvex_casc::Error e) { return {Read{std::move(name), std::move(e)}}; }
    static LoadError parse(std::string name, quorvex_formats::Error e) { return {Parse{std::move(name), std::move(e)}}; }
    static LoadError message(std::string text) { return {Message{std::move(text)}}; }

    // "{name}: {error}", or the message alone.
    std::string to_string() const;
};

template <class T>
using LoadResult = platform::Result<T, LoadError>;

// The listfile path, or "FileDataID {}" when the listfile does not know the id.
std::string display_name(const std::optional<std::string>& path, uint32_t file_data_id);

}  // namespace quorvex_render::model

namespace quorvex_render::loading {

// The cache key of a request.
struct ModelKind {
    enum class Variant : uint8_t { Creature, Character, Item, M2, Solid, ItemModel };
    Variant variant = Variant::M2;
    uint64_t id = 0;       // display id, digest or file id
    uint32_t texture = 0;  // ItemModel only: the texture id or 0

    friend bool operator==(const ModelKind&, const ModelKind&) = default;
    friend auto operator<=>(const ModelKind&, const ModelKind&) = default;
    // "M2(123)", "ItemModel(5, 0)", ...
    std::string to_string() const;
};

struct ModelKindHash {
    std::size_t operator()(const ModelKind& k) const noexcept {
        std::size_t h = std::hash<uint64_t>{}(k.id);
        h ^= std::hash<uint64_t>{}((uint64_t{k.texture} << 8) | static_cast<uint8_t>(k.variant)) + 0x9e3779b97f4a7c15ull +
             (h << 6) + (h >> 2);
        return h;
    }
};

struct ModelRequest {
    struct Creature {
        uint32_t display_id = 0;
    };
    struct Character {
        character::CharacterKey key;
    };
    struct Item {
        uint32_t display_id = 0;
    };
    struct M2 {
        uint32_t file_data_id = 0;
    };
    struct Solid {
        uint32_t file_data_id = 0;
    };
    struct ItemModel {
        uint32_t file_data_id = 0;
        std::optional<uint32_t> texture;
    };
    struct Custom {
        uint32_t file_data_id = 0;
        model::ModelOptions options;

        friend bool operator==(const Custom&, const Custom&) = default;
    };
    std::variant<Creature, Character, Item, M2, Solid, ItemModel, Custom> value;

    static ModelRequest creature(uint32_t display) { return {Creature{display}}; }
    static ModelRequest character(character::CharacterKey key) { return {Character{std::move(key)}}; }
    static ModelRequest item(uint32_t display) { return {Item{display}}; }
    static ModelRequest m2(uint32_t file) { return {M2{file}}; }
    static ModelRequest solid(uint32_t file) { return {Solid{file}}; }
    static ModelRequest item_model(uint32_t file, std::optional<uint32_t> texture = std::nullopt) {
        return {ItemModel{file, texture}};
    }
    static ModelRequest custom(uint32_t file, model::ModelOptions options) { return {Custom{file, std::move(options)}}; }

    // The cache key; none for a Custom request, which is never cached.
    std::optional<ModelKind> kind() const;
};

struct ModelSpawned {
    engine::Entity root;
};

struct ModelFailed {
    std::string text;
};

// A load task's result: the shared model or the error's display text.
using LoadOutcome = platform::Result<std::shared_ptr<const model::LoadedModel>, std::string>;

// A Custom request's load: the request it was started for and its task.
struct CustomLoad {
    ModelRequest::Custom request;
    engine::Task<LoadOutcome> task;
};

struct ModelCache {
    std::unordered_map<ModelKind, std::shared_ptr<const model::LoadedModel>, ModelKindHash> loaded;
    // Failed loads, answered at once until forget_failures (a new board or match) lets each be
    // tried once more.
    std::unordered_map<ModelKind, std::string, ModelKindHash> failed;
    // Loads some pending request waits for; one no request wants any more is dropped.
    std::unordered_map<ModelKind, engine::Task<LoadOutcome>, ModelKindHash> tasks;
    std::map<engine::Entity, CustomLoad> custom_tasks;
};

// Forgets the recorded failures: the next request of a model that failed loads it again.
void forget_failures(ModelCache& cache);

}  // namespace quorvex_render::loading
