// GLSL to SPIR-V through shaderc at run time, with a shader library for includes and an
// on-disk SPIR-V cache keyed by the source, its includes and the defines.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/error.hpp"
#include "engine/render/material.hpp"

namespace engine::render {

enum class ShaderKind : std::uint8_t { Vertex, Fragment, Compute };

class ShaderLibrary {
public:
    // Holds the engine's own shaders ("engine/...") from the start.
    ShaderLibrary();
    // Adds or replaces a shader text under a name, e.g. "quorvex_render/m2.glsl". A name given
    // as "embedded://x" is stored as "x".
    void add(std::string name, std::string source);
    bool contains(const std::string& name) const;
    // A copy of the text of a name, or none.
    std::optional<std::string> find(const std::string& name) const;
    std::vector<std::string> names() const;
    // Hash over every text in the library (changes whenever one does).
    std::uint64_t hash() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> sources_;
    std::uint64_t generation_ = 0;
    mutable std::uint64_t hash_ = 0;
    mutable std::uint64_t hashed_generation_ = ~0ull;
};

struct ShaderCacheStats {
    std::uint64_t compiled = 0;
    std::uint64_t cache_hits = 0;
};

class ShaderCompiler {
public:
    // cache_dir empty: no disk cache.
    ShaderCompiler(const ShaderLibrary& library, std::filesystem::path cache_dir);
    ~ShaderCompiler();
    ShaderCompiler(const ShaderCompiler&) = delete;
    ShaderCompiler& operator=(const ShaderCompiler&) = delete;

    // Compiles a library shader with defines; thread-safe.
    RenderResult<std::vector<std::uint32_t>> compile(const std::string& name, ShaderKind kind,
                                                     const std::vector<ShaderDef>& defs);
    // Compiles a text that is not in the library (its includes still resolve there).
    RenderResult<std::vector<std::uint32_t>> compile_source(const std::string& source,
                                                            const std::string& name, ShaderKind kind,
                                                            const std::vector<ShaderDef>& defs);
    ShaderCacheStats stats() const;

private:
    const ShaderLibrary& library_;
    std::filesystem::path cache_dir_;
    mutable std::mutex mutex_;
    ShaderCacheStats stats_;
    std::map<std::uint64_t, std::vector<std::uint32_t>> memory_cache_;
};

inline std::uint64_t fnv1a64(const void* data, std::size_t size, std::uint64_t seed = 14695981039346656037ull) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint64_t h = seed;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace engine::render
