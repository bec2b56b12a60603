// Materials: the standard PBR material, extensions of it, and custom materials.
//
// A material type (MaterialType) carries the static part: its label, binding list, shaders per
// stage and the specialise step. A material asset (Material) holds the standard fields and,
// for extensions and custom materials, an instance of MaterialExtension with the values bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/assets.hpp"
#include "engine/render/error.hpp"
#include "engine/render/image.hpp"
#include "engine/render/mesh.hpp"

namespace engine::render {

enum class AlphaModeKind : std::uint8_t { Opaque, Mask, Blend, Premultiplied, Add, Multiply, AlphaToCoverage };

struct AlphaMode {
    AlphaModeKind kind = AlphaModeKind::Opaque;
    float cutoff = 0.5f;  // Mask only
    static AlphaMode opaque() { return {}; }
    static AlphaMode mask(float cutoff) { return {AlphaModeKind::Mask, cutoff}; }
    static AlphaMode blend() { return {AlphaModeKind::Blend}; }
    static AlphaMode premultiplied() { return {AlphaModeKind::Premultiplied}; }
    static AlphaMode add() { return {AlphaModeKind::Add}; }
    static AlphaMode multiply() { return {AlphaModeKind::Multiply}; }
    static AlphaMode alpha_to_coverage() { return {AlphaModeKind::AlphaToCoverage}; }
    bool operator==(const AlphaMode&) const = default;
    // Blended modes are drawn in the transparent phase, back to front.
    bool blended() const {
        return kind == AlphaModeKind::Blend || kind == AlphaModeKind::Premultiplied ||
               kind == AlphaModeKind::Add || kind == AlphaModeKind::Multiply;
    }
};

enum class CullMode : std::uint8_t { None, Front, Back };

// A buffer of bytes the GPU reads as a storage buffer (arenas, palettes).
struct StorageBuffer {
    std::vector<std::byte> data;  // initial contents; zero-filled to size when shorter
    std::uint64_t size = 0;
    std::string label;
    std::uint8_t usage = RENDER_WORLD;
};

struct StandardMaterial {
    glm::vec4 base_color{1.0f};  // linear
    Handle<Image> base_color_texture;
    glm::vec3 emissive{0.0f};  // linear, added after lighting
    Handle<Image> emissive_texture;
    float perceptual_roughness = 0.5f;
    float metallic = 0.0f;
    Handle<Image> metallic_roughness_texture;  // green roughness, blue metallic
    float reflectance = 0.5f;
    Handle<Image> normal_map_texture;
    bool unlit = false;
    bool double_sided = false;
    CullMode cull_mode = CullMode::Back;
    AlphaMode alpha_mode;
    bool fog_enabled = true;
    // Constant depth bias in units of the depth buffer's resolution; positive values pull the
    // surface towards the camera (a higher layer wins over a coplanar lower one).
    float depth_bias = 0.0f;
    float specular_transmission = 0.0f;
};

// Shader stages a binding is visible to.
enum ShaderStageBits : std::uint32_t { STAGE_VERTEX = 1, STAGE_FRAGMENT = 2, STAGE_COMPUTE = 4 };

enum class BindingType : std::uint8_t { UniformBuffer, Texture2D, Sampler, StorageBuffer };

struct BindingEntry {
    std::uint32_t binding = 0;
    BindingType type = BindingType::UniformBuffer;
    std::uint32_t visibility = STAGE_VERTEX | STAGE_FRAGMENT;
    std::uint64_t min_size = 0;  // uniforms: the record's minimum size
    bool operator==(const BindingEntry&) const = default;
};

// Binding numbers of the standard material's own entries (set 1); extensions start at 100.
inline constexpr std::uint32_t STANDARD_BINDING_UNIFORM = 0;
inline constexpr std::uint32_t STANDARD_BINDING_BASE_COLOR = 1;  // + sampler at 2
inline constexpr std::uint32_t STANDARD_BINDING_EMISSIVE = 3;    // + 4
inline constexpr std::uint32_t STANDARD_BINDING_METALLIC_ROUGHNESS = 5;  // + 6
inline constexpr std::uint32_t STANDARD_BINDING_NORMAL_MAP = 7;  // + 8
inline constexpr std::uint32_t EXTENSION_FIRST_BINDING = 100;
// The standard material's binding list.
std::vector<BindingEntry> standard_material_entries();

enum class ShaderSlot : std::uint8_t { Vertex, Fragment, PrepassVertex, PrepassFragment };

struct ShaderDef {
    std::string name;
    std::string value = "1";  // a boolean true is "1"
    bool operator==(const ShaderDef&) const = default;
};

struct ShaderStageDesc {
    std::string shader;  // name in the shader library, e.g. "engine/standard.vert"
    std::vector<ShaderDef> defs;
    bool has_def(std::string_view name) const;
};

enum class PassKind : std::uint8_t { Main, Prepass, Shadow };

// What a specialise step may change: vertex buffers, shader defines per stage and cull mode.
struct RenderPipelineDescriptor {
    std::string label;
    PassKind pass = PassKind::Main;
    ShaderStageDesc vertex;
    ShaderStageDesc fragment;
    std::vector<VertexBufferLayout> vertex_buffers;
    CullMode cull_mode = CullMode::Back;
    AlphaMode alpha_mode;
    float depth_bias = 0.0f;
};

class Material;

// Writes the values of one material instance into its bind group, entry by entry.
class BindingWriter {
public:
    // A uniform record; padded with zeros up to the entry's minimum size.
    void uniform(std::uint32_t binding, std::span<const std::byte> bytes);
    template <class T>
    void uniform_record(std::uint32_t binding, const T& record) {
        uniform(binding, std::as_bytes(std::span<const T, 1>(&record, 1)));
    }
    // A texture and its sampler (the image's own); an empty handle binds the white fallback.
    void texture(std::uint32_t texture_binding, std::uint32_t sampler_binding, const Handle<Image>& image);
    // A whole storage buffer asset; an empty handle binds 256 zero bytes.
    void storage(std::uint32_t binding, const Handle<StorageBuffer>& buffer);

    struct Value {
        std::uint32_t binding = 0;
        BindingType type = BindingType::UniformBuffer;
        std::vector<std::byte> bytes;
        AssetId asset = INVALID_ASSET;  // image or storage buffer
    };
    const std::vector<Value>& values() const { return values_; }

private:
    std::vector<Value> values_;
};

// The static description of a material type; one object per type, shared by its materials. The
// renderer keys layouts and pipelines by its address, so it must outlive the renderer.
class MaterialType {
public:
    virtual ~MaterialType() = default;
    // Bind group label, e.g. "M2Extension".
    virtual std::string label() const = 0;
    // True for extensions of the standard material; false for custom materials (bindings from 0).
    virtual bool extends_standard() const { return true; }
    // The type's own binding entries.
    virtual std::vector<BindingEntry> layout_entries() const = 0;
    // A shader replacing a stage; none keeps the standard (or engine default) shader.
    virtual std::optional<std::string> shader(ShaderSlot) const { return std::nullopt; }
    // Runs after the standard material's specialisation (for extensions).
    virtual RenderResult<void> specialise(RenderPipelineDescriptor&, const MeshVertexBufferLayout&,
                                          std::uint64_t /*key*/) const {
        return {};
    }
};

// The per-material values of an extension or custom material.
class MaterialExtension {
public:
    virtual ~MaterialExtension() = default;
    virtual const MaterialType& type() const = 0;
    virtual void write_bindings(BindingWriter& out) const = 0;
    // Bits that select a pipeline variant; passed to specialise.
    virtual std::uint64_t pipeline_key() const { return 0; }
    // Custom materials report their own alpha mode; extensions take the base's.
    virtual std::optional<AlphaMode> alpha_mode() const { return std::nullopt; }
    // Custom materials: transparent/cull behaviour otherwise comes from the base.
};

class Material {
public:
    Material() = default;
    explicit Material(StandardMaterial standard) : base(std::move(standard)) {}
    Material(StandardMaterial standard, std::shared_ptr<MaterialExtension> ext)
        : base(std::move(standard)), extension(std::move(ext)) {}
    explicit Material(std::shared_ptr<MaterialExtension> ext) : extension(std::move(ext)) {}

    StandardMaterial base;
    std::shared_ptr<MaterialExtension> extension;

    template <class T>
    T* extension_as() const {
        return dynamic_cast<T*>(extension.get());
    }
    const MaterialType* type() const { return extension ? &extension->type() : nullptr; }
    bool is_custom() const { return extension && !extension->type().extends_standard(); }
    AlphaMode alpha_mode() const;
};

// The standard fields as the GPU reads them (set 1, binding 0, std140, 96 bytes).
struct StandardMaterialUniform {
    glm::vec4 base_color;
    glm::vec4 emissive;
    glm::vec4 params;   // roughness, metallic, reflectance, alpha cutoff
    glm::vec4 params2;  // specular transmission, depth bias, 0, 0
    glm::uvec4 flags;   // x: flag bits, y: alpha mode
    glm::uvec4 pad;
};
static_assert(sizeof(StandardMaterialUniform) == 96);
enum StandardFlags : std::uint32_t {
    FLAG_BASE_COLOR_TEXTURE = 1,
    FLAG_EMISSIVE_TEXTURE = 2,
    FLAG_METALLIC_ROUGHNESS_TEXTURE = 4,
    FLAG_NORMAL_MAP = 8,
    FLAG_UNLIT = 16,
    FLAG_FOG = 32,
    FLAG_DOUBLE_SIDED = 64,
};
StandardMaterialUniform standard_uniform(const StandardMaterial& material);

}  // namespace engine::render
