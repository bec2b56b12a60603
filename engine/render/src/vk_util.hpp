// Internal Vulkan helpers of the renderer.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <vulkan/vulkan.h>

#include "engine/render/device.hpp"
#include "engine/render/image.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/vk_format.hpp"

namespace engine::render::detail {

using render::to_vk;
// The using-declaration above is needed because these overloads would otherwise hide the ones in
// the outer namespace from code inside detail.
VkFormat to_vk(VertexFormat format);
VkSamplerAddressMode to_vk(AddressMode mode);
VkShaderStageFlags to_vk_stages(std::uint32_t visibility);

VkDescriptorSetLayout make_set_layout(VkDevice device, const std::vector<VkDescriptorSetLayoutBinding>& bindings);
VkPipelineLayout make_pipeline_layout(VkDevice device, const std::vector<VkDescriptorSetLayout>& sets,
                                      std::uint32_t push_size, VkShaderStageFlags push_stages);

// Descriptor sets from growing pools; sets can be freed one by one.
class DescriptorAllocator {
public:
    // Creates no pool yet; the first allocate() does. The device is borrowed and must outlive this
    // object.
    explicit DescriptorAllocator(VkDevice device) : device_(device) {}
    ~DescriptorAllocator();
    struct Allocation {
        VkDescriptorSet set = VK_NULL_HANDLE;
        // Kept beside the set because Vulkan needs the owning pool to free a set.
        VkDescriptorPool pool = VK_NULL_HANDLE;
    };
    std::optional<Allocation> allocate(VkDescriptorSetLayout layout);
    void free(const Allocation& allocation);

private:
    VkDescriptorPool new_pool();
    VkDevice device_;
    // In order of creation; pools are only added, and all are released in the destructor.
    std::vector<VkDescriptorPool> pools_;
};

// Input for create_graphics_pipeline. The shader code is held by pointer, so the vectors must live
// until that call returns; the layout is borrowed as well.
struct GraphicsPipelineDesc {
    const std::vector<std::uint32_t>* vertex = nullptr;
    const std::vector<std::uint32_t>* fragment = nullptr;  // may be null (depth only)
    std::vector<VkVertexInputBindingDescription> bindings;
    std::vector<VkVertexInputAttributeDescription> attributes;
    VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkCullModeFlags cull = VK_CULL_MODE_BACK_BIT;
    bool depth_test = true;
    bool depth_write = true;
    VkCompareOp depth_compare = VK_COMPARE_OP_LESS_OR_EQUAL;
    // One format per colour attachment, in attachment order; empty for depth-only pipelines.
    std::vector<VkFormat> color_formats;
    VkFormat depth_format = VK_FORMAT_UNDEFINED;
    std::optional<VkPipelineColorBlendAttachmentState> blend;  // none: no blending
    bool dynamic_depth_bias = false;
    // When false the line width is fixed at 1.0; when true the command buffer must set it before
    // drawing.
    bool dynamic_line_width = false;
    // Must equal the sample count of the attachments rendered to.
    VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
    bool alpha_to_coverage = false;
    VkPipelineLayout layout = VK_NULL_HANDLE;
};

RenderResult<VkPipeline> create_graphics_pipeline(Device& device, VkPipelineCache cache, const GraphicsPipelineDesc& d);
RenderResult<VkPipeline> create_compute_pipeline(Device& device, VkPipelineCache cache, VkPipelineLayout layout,
                                                 const std::vector<std::uint32_t>& spirv);

// The result can go straight into GraphicsPipelineDesc::blend, including for modes that do not
// blend.
VkPipelineColorBlendAttachmentState blend_for(AlphaMode mode);

}  // namespace engine::render::detail
