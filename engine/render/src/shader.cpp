/*
 * Keeps named GLSL sources in a library and turns them into SPIR-V through shaderc, with a memory
 * cache and an optional disk cache in front of the compiler. A compile takes text from the
 * library, derives a key from the library's content hash and the request, then tries memory, disk
 * and shaderc in that order. Includes are resolved from the same library, which is why its whole
 * content goes into each key. Library and compiler each guard their state with their own mutex,
 * and the compiler's is not held while files are read or shaderc runs.
 */
#include "engine/render/shader.hpp"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>
#include <thread>

#include <unistd.h>

#include <shaderc/shaderc.hpp>
#include <spdlog/spdlog.h>

#include "embedded_shaders.hpp"

namespace engine::render {

namespace {
std::string strip_scheme(std::string name) {
    constexpr std::string_view scheme = "embedded://";
    if (name.rfind(scheme, 0) == 0) name.erase(0, scheme.size());
    return name;
}
}  // namespace

ShaderLibrary::ShaderLibrary() {
    // emplace keeps the first entry if a name occurs twice, whereas add() overwrites.
    for (const auto& s : detail::embedded_shaders()) sources_.emplace(s.name, s.source);
}

void ShaderLibrary::add(std::string name, std::string source) {
    std::lock_guard lock(mutex_);
    sources_[strip_scheme(std::move(name))] = std::move(source);
    // Marks the cached hash as stale, so the next hash() recomputes it and later compile keys
    // change.
    ++generation_;
}

bool ShaderLibrary::contains(const std::string& name) const { return find(name).has_value(); }

// Returns a copy made under the lock, so the caller's text is unaffected when another thread
// replaces the entry.
std::optional<std::string> ShaderLibrary::find(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = sources_.find(strip_scheme(name));
    if (it == sources_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> ShaderLibrary::names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [k, v] : sources_) out.push_back(k);
    return out;
}

std::uint64_t ShaderLibrary::hash() const {
    std::lock_guard lock(mutex_);
    // Walks all the sources only when add() has run since the last computation; otherwise the
    // stored value is returned. This keeps the call cheap for compile_source, which makes it on
    // every request.
    if (hashed_generation_ != generation_) {
        std::uint64_t h = 14695981039346656037ull;
        for (const auto& [k, v] : sources_) {
            h = fnv1a64(k.data(), k.size(), h);
            h = fnv1a64(v.data(), v.size(), h);
        }
        hash_ = h;
        hashed_generation_ = generation_;
    }
    return hash_;
}

namespace {

class LibraryIncluder : public shaderc::CompileOptions::IncluderInterface {
public:
    explicit LibraryIncluder(const ShaderLibrary& library) : library_(library) {}
    // Resolves an #include by name alone: the include type and the including file are ignored, so
    // relative paths have no meaning here. shaderc calls this during compilation, and find() takes
    // the library lock for each lookup.
    shaderc_include_result* GetInclude(const char* requested, shaderc_include_type, const char*, size_t) override {
        auto* holder = new Holder;
        holder->name = requested;
        if (auto text = library_.find(requested)) {
            holder->content = *text;
        } else {
            // An empty source name is how shaderc recognises a failed include; it then reports the
            // content as the error message.
            holder->name.clear();
            holder->content = std::string("no shader named ") + requested + " in the shader library";
        }
        // The pointers are taken only after both strings have their final value, since changing a
        // string could move its buffer.
        holder->result.source_name = holder->name.c_str();
        holder->result.source_name_length = holder->name.size();
        holder->result.content = holder->content.c_str();
        holder->result.content_length = holder->content.size();
        holder->result.user_data = holder;
        return &holder->result;
    }
    // user_data leads back to the holder, so one delete frees the result together with the strings
    // it points into.
    void ReleaseInclude(shaderc_include_result* data) override { delete static_cast<Holder*>(data->user_data); }

private:
    struct Holder {
        std::string name;
        std::string content;
        shaderc_include_result result{};
    };
    const ShaderLibrary& library_;
};

shaderc_shader_kind to_shaderc(ShaderKind kind) {
    switch (kind) {
        case ShaderKind::Vertex: return shaderc_vertex_shader;
        case ShaderKind::Fragment: return shaderc_fragment_shader;
        case ShaderKind::Compute: return shaderc_compute_shader;
    }
    return shaderc_vertex_shader;
}

// Pads to 16 digits plus the terminator, hence the 17 bytes: 255 gives "00000000000000ff", and
// file names all have the same length.
std::string hex(std::uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

}  // namespace

ShaderCompiler::ShaderCompiler(const ShaderLibrary& library, std::filesystem::path cache_dir)
    : library_(library), cache_dir_(std::move(cache_dir)) {}

ShaderCompiler::~ShaderCompiler() = default;

RenderResult<std::vector<std::uint32_t>> ShaderCompiler::compile(const std::string& name, ShaderKind kind,
                                                                 const std::vector<ShaderDef>& defs) {
    auto text = library_.find(name);
    if (!text) return render_err(RenderErrorKind::ShaderCompile, "no shader named " + name + " in the shader library");
    // The prefix is stripped here too, so both spellings of a name reach the same cache entry.
    return compile_source(*text, strip_scheme(name), kind, defs);
}

RenderResult<std::vector<std::uint32_t>> ShaderCompiler::compile_source(const std::string& source,
                                                                        const std::string& name, ShaderKind kind,
                                                                        const std::vector<ShaderDef>& defs) {
    // Starting from the library hash means that a change to any source, even one not included
    // here, gives a new key.
    std::uint64_t key = library_.hash();
    std::uint8_t k = static_cast<std::uint8_t>(kind);
    key = fnv1a64(&k, 1, key);
    key = fnv1a64(name.data(), name.size(), key);
    key = fnv1a64(source.data(), source.size(), key);
    for (const auto& d : defs) {
        // The extra byte hashes the terminating zero as a separator. Without it, name "AB" with
        // value "C" and name "A" with value "BC" would feed the same bytes.
        key = fnv1a64(d.name.data(), d.name.size() + 1, key);
        key = fnv1a64(d.value.data(), d.value.size() + 1, key);
    }
    {
        // The lock covers only the lookup. Two threads may therefore miss on the same key and both
        // compile, and the later one just stores its words again.
        std::lock_guard lock(mutex_);
        auto it = memory_cache_.find(key);
        if (it != memory_cache_.end()) {
            ++stats_.cache_hits;
            return it->second;
        }
    }
    std::filesystem::path file;
    if (!cache_dir_.empty()) {
        file = cache_dir_ / "spirv" / (hex(key) + ".spv");
        std::ifstream in(file, std::ios::binary);
        if (in) {
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // SPIR-V words followed by their 64-bit hash, so a torn or foreign file is ignored.
            if (bytes.size() >= 28 && bytes.size() % 4 == 0) {
                std::vector<std::uint32_t> words((bytes.size() - 8) / 4);
                std::memcpy(words.data(), bytes.data(), bytes.size() - 8);
                std::uint64_t stored = 0;
                std::memcpy(&stored, bytes.data() + bytes.size() - 8, 8);
                if (words[0] == 0x07230203u && stored == fnv1a64(words.data(), words.size() * 4)) {
                    std::lock_guard lock(mutex_);
                    ++stats_.cache_hits;
                    // A disk hit is copied into memory, so the next request for this key skips the
                    // file.
                    memory_cache_[key] = words;
                    return words;
                }
            }
        }
    }

    shaderc::Compiler compiler;
    shaderc::CompileOptions options;
    options.SetTargetEnvironment(shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_3);
    options.SetOptimizationLevel(shaderc_optimization_level_performance);
    options.SetIncluder(std::make_unique<LibraryIncluder>(library_));
    for (const auto& d : defs) options.AddMacroDefinition(d.name, d.value);
    auto result = compiler.CompileGlslToSpv(source, to_shaderc(kind), name.c_str(), "main", options);
    // A failure returns before anything is stored or counted, so the same request is compiled
    // afresh next time.
    if (result.GetCompilationStatus() != shaderc_compilation_status_success)
        return render_err(RenderErrorKind::ShaderCompile, name + ": " + result.GetErrorMessage());
    std::vector<std::uint32_t> words(result.cbegin(), result.cend());

    if (!file.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        std::filesystem::path temp = file;
        // Process and thread id keep concurrent writers of the same key from sharing a temporary
        // file.
        temp += "." + std::to_string(::getpid()) + "-" +
                std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())) + ".tmp";
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(words.data()), std::streamsize(words.size() * 4));
            std::uint64_t check = fnv1a64(words.data(), words.size() * 4);
            out.write(reinterpret_cast<const char*>(&check), 8);
        }
        // The stream is closed by the block above before the rename puts the file under its final
        // name. If the directory could not be created the rename fails too, so this one check
        // reports both; the words are returned regardless.
        std::filesystem::rename(temp, file, ec);
        if (ec) spdlog::warn("render: cannot write shader cache {}: {}", file.string(), ec.message());
    }
    std::lock_guard lock(mutex_);
    ++stats_.compiled;
    memory_cache_[key] = words;
    return words;
}

ShaderCacheStats ShaderCompiler::stats() const {
    std::lock_guard lock(mutex_);
    return stats_;
}

}  // namespace engine::render
