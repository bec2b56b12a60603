/*
 * Translates the renderer's enums into Vulkan values and wraps the creation of descriptor sets,
 * layouts and pipelines. Pipeline creation turns SPIR-V into temporary shader modules, fills the
 * Vulkan state from a description and destroys the modules again before it looks at the result.
 * Descriptor sets come from a list of pools that grows when the existing ones cannot serve a
 * request. Pipelines and layouts returned here belong to the caller, while descriptor pools stay
 * with their allocator.
 */
#include "vk_util.hpp"

namespace engine::render::detail {

VkFormat to_vk(VertexFormat format) {
    switch (format) {
        case VertexFormat::Float32: return VK_FORMAT_R32_SFLOAT;
        case VertexFormat::Float32x2: return VK_FORMAT_R32G32_SFLOAT;
        case VertexFormat::Float32x3: return VK_FORMAT_R32G32B32_SFLOAT;
        case VertexFormat::Float32x4: return VK_FORMAT_R32G32B32A32_SFLOAT;
        case VertexFormat::Uint32: return VK_FORMAT_R32_UINT;
        case VertexFormat::Uint32x4: return VK_FORMAT_R32G32B32A32_UINT;
        case VertexFormat::Uint16x4: return VK_FORMAT_R16G16B16A16_UINT;
        // Normalised, so the shader reads floats: byte 255 arrives as 1.0. The Uint formats above
        // arrive as integers and need integer inputs in the shader.
        case VertexFormat::Unorm8x4: return VK_FORMAT_R8G8B8A8_UNORM;
    }
    return VK_FORMAT_UNDEFINED;
}

VkSamplerAddressMode to_vk(AddressMode mode) {
    switch (mode) {
        case AddressMode::Repeat: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
        case AddressMode::MirrorRepeat: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
        case AddressMode::ClampToEdge: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    }
    return VK_SAMPLER_ADDRESS_MODE_REPEAT;
}

// Each stage bit is tested by itself, so combinations add up; bits other than these three are
// dropped, and 0 gives an empty mask.
VkShaderStageFlags to_vk_stages(std::uint32_t v) {
    VkShaderStageFlags f = 0;
    if (v & STAGE_VERTEX) f |= VK_SHADER_STAGE_VERTEX_BIT;
    if (v & STAGE_FRAGMENT) f |= VK_SHADER_STAGE_FRAGMENT_BIT;
    if (v & STAGE_COMPUTE) f |= VK_SHADER_STAGE_COMPUTE_BIT;
    return f;
}

DescriptorAllocator::~DescriptorAllocator() {
    // Destroying a pool also frees the sets still allocated from it, so they need no separate
    // free. The device must still exist, and the GPU must have finished with those sets.
    for (VkDescriptorPool p : pools_) vkDestroyDescriptorPool(device_, p, nullptr);
}

// Appends the new pool to pools_ only on success; on failure the list is unchanged and the null
// handle tells allocate() to give up.
VkDescriptorPool DescriptorAllocator::new_pool() {
    // These counts are totals for the whole pool, not per set. With 1024 sets, 2048 uniform
    // buffers allow two per set on average and 4096 sampled images four, so a pool can run out of
    // descriptors before it runs out of sets.
    VkDescriptorPoolSize sizes[] = {
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2048},   {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 4096},
        {VK_DESCRIPTOR_TYPE_SAMPLER, 4096},          {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 2048},
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2048},
    };
    VkDescriptorPoolCreateInfo ci{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    // Vulkan permits vkFreeDescriptorSets only on pools created with this flag, and free() depends
    // on it.
    ci.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    ci.maxSets = 1024;
    ci.poolSizeCount = static_cast<std::uint32_t>(std::size(sizes));
    ci.pPoolSizes = sizes;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    if (vkCreateDescriptorPool(device_, &ci, nullptr, &pool) != VK_SUCCESS) return VK_NULL_HANDLE;
    pools_.push_back(pool);
    return pool;
}

std::optional<DescriptorAllocator::Allocation> DescriptorAllocator::allocate(VkDescriptorSetLayout layout) {
    // The first pass tries the existing pools and, if none can serve the layout, adds one; the
    // second pass then finds it. With no pools at all, the inner loop is skipped, a pool is
    // created and the second pass allocates from it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Newest first, because the latest pool is the likeliest to have room, though older ones
        // are still tried since freed sets may have reopened them. The list grows only after this
        // loop ends, so the iterators stay valid.
        for (auto it = pools_.rbegin(); it != pools_.rend(); ++it) {
            VkDescriptorSetAllocateInfo ai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
            ai.descriptorPool = *it;
            ai.descriptorSetCount = 1;
            ai.pSetLayouts = &layout;
            VkDescriptorSet set = VK_NULL_HANDLE;
            if (vkAllocateDescriptorSets(device_, &ai, &set) == VK_SUCCESS) return Allocation{set, *it};
        }
        if (!new_pool()) return std::nullopt;
    }
    return std::nullopt;
}

void DescriptorAllocator::free(const Allocation& a) {
    // An allocation with a null set is ignored. The caller's struct is not cleared, so the same
    // allocation must not be passed in twice.
    if (a.set) vkFreeDescriptorSets(device_, a.pool, 1, &a.set);
}

namespace {
VkShaderModule module(VkDevice device, const std::vector<std::uint32_t>& code) {
    VkShaderModuleCreateInfo ci{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    // Vulkan wants the size in bytes, while the vector counts 32-bit words: 5 words give 20.
    ci.codeSize = code.size() * 4;
    ci.pCode = code.data();
    VkShaderModule m = VK_NULL_HANDLE;
    vkCreateShaderModule(device, &ci, nullptr, &m);
    return m;
}
}  // namespace

RenderResult<VkPipeline> create_graphics_pipeline(Device& device, VkPipelineCache cache, const GraphicsPipelineDesc& d) {
    VkDevice dev = device.handle();
    // The vertex code is dereferenced without a check, so d.vertex must be set; only the fragment
    // code may be null.
    VkShaderModule vs = module(dev, *d.vertex);
    VkShaderModule fs = d.fragment ? module(dev, *d.fragment) : VK_NULL_HANDLE;
    VkPipelineShaderStageCreateInfo stages[2] = {{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO},
                                                 {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO}};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vs;
    stages[0].pName = "main";
    // Filled in even without a fragment shader; stageCount below then keeps Vulkan from reading
    // this entry.
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = fs;
    stages[1].pName = "main";

    VkPipelineVertexInputStateCreateInfo vi{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    vi.vertexBindingDescriptionCount = static_cast<std::uint32_t>(d.bindings.size());
    vi.pVertexBindingDescriptions = d.bindings.data();
    vi.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(d.attributes.size());
    vi.pVertexAttributeDescriptions = d.attributes.data();
    VkPipelineInputAssemblyStateCreateInfo ia{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    ia.topology = d.topology;
    VkPipelineViewportStateCreateInfo vp{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    // Only the counts are fixed here. The rectangles are dynamic state, so the command buffer must
    // set viewport and scissor before it draws.
    vp.viewportCount = 1;
    vp.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo rs{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    rs.polygonMode = VK_POLYGON_MODE_FILL;
    rs.cullMode = d.cull;
    rs.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    // No bias values are baked in: when enabled, the state is also made dynamic below and the
    // command buffer supplies them.
    rs.depthBiasEnable = d.dynamic_depth_bias ? VK_TRUE : VK_FALSE;
    rs.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo ms{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    ms.rasterizationSamples = d.samples;
    ms.alphaToCoverageEnable = d.alpha_to_coverage ? VK_TRUE : VK_FALSE;
    VkPipelineDepthStencilStateCreateInfo ds{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    ds.depthTestEnable = d.depth_test;
    ds.depthWriteEnable = d.depth_write;
    ds.depthCompareOp = d.depth_compare;
    // One entry per colour format, as the attachment counts of blend state and rendering info have
    // to agree. All attachments get the same blend state; an empty format list gives a pass
    // without colour output.
    std::vector<VkPipelineColorBlendAttachmentState> attachments(d.color_formats.size());
    for (auto& a : attachments) {
        if (d.blend) {
            a = *d.blend;
        } else {
            a = {};
            // A zeroed state has an empty write mask and would discard all colour, so the four
            // RGBA bits are set explicitly.
            a.colorWriteMask = 0xF;
        }
    }
    VkPipelineColorBlendStateCreateInfo cb{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    cb.attachmentCount = static_cast<std::uint32_t>(attachments.size());
    cb.pAttachments = attachments.data();
    std::vector<VkDynamicState> dyn = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    if (d.dynamic_depth_bias) dyn.push_back(VK_DYNAMIC_STATE_DEPTH_BIAS);
    if (d.dynamic_line_width) dyn.push_back(VK_DYNAMIC_STATE_LINE_WIDTH);
    VkPipelineDynamicStateCreateInfo dy{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dy.dynamicStateCount = static_cast<std::uint32_t>(dyn.size());
    dy.pDynamicStates = dyn.data();
    // Stands in for a render pass: the pipeline is built for dynamic rendering, and the formats
    // given here must match the attachments it is later used with.
    VkPipelineRenderingCreateInfo ri{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    ri.colorAttachmentCount = static_cast<std::uint32_t>(d.color_formats.size());
    ri.pColorAttachmentFormats = d.color_formats.data();
    ri.depthAttachmentFormat = d.depth_format;

    // This struct only points at the locals above, so they all have to stay alive until the create
    // call returns.
    VkGraphicsPipelineCreateInfo ci{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    ci.pNext = &ri;
    ci.stageCount = fs ? 2 : 1;
    ci.pStages = stages;
    ci.pVertexInputState = &vi;
    ci.pInputAssemblyState = &ia;
    ci.pViewportState = &vp;
    ci.pRasterizationState = &rs;
    ci.pMultisampleState = &ms;
    ci.pDepthStencilState = &ds;
    ci.pColorBlendState = &cb;
    ci.pDynamicState = &dy;
    ci.layout = d.layout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkResult r = vkCreateGraphicsPipelines(dev, cache, 1, &ci, nullptr, &pipeline);
    // Modules are needed only while the pipeline is being created. Destroying them before the
    // result is checked covers success and failure alike.
    vkDestroyShaderModule(dev, vs, nullptr);
    if (fs) vkDestroyShaderModule(dev, fs, nullptr);
    if (r != VK_SUCCESS) return platform::err(device.error_from(r, "vkCreateGraphicsPipelines failed"));
    return pipeline;
}

// Same pattern as the graphics version with a single stage: the module lives only for the call,
// and the entry point must be named main.
RenderResult<VkPipeline> create_compute_pipeline(Device& device, VkPipelineCache cache, VkPipelineLayout layout,
                                                 const std::vector<std::uint32_t>& spirv) {
    VkShaderModule cs = module(device.handle(), spirv);
    VkComputePipelineCreateInfo ci{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    ci.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    ci.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    ci.stage.module = cs;
    ci.stage.pName = "main";
    ci.layout = layout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkResult r = vkCreateComputePipelines(device.handle(), cache, 1, &ci, nullptr, &pipeline);
    vkDestroyShaderModule(device.handle(), cs, nullptr);
    if (r != VK_SUCCESS) return platform::err(device.error_from(r, "vkCreateComputePipelines failed"));
    return pipeline;
}

// Blending computes source * srcFactor + destination * dstFactor, separately for colour and alpha;
// the mode changes only the colour factors or switches blending off.
VkPipelineColorBlendAttachmentState blend_for(AlphaMode mode) {
    VkPipelineColorBlendAttachmentState a{};
    a.colorWriteMask = 0xF;
    a.blendEnable = VK_TRUE;
    a.colorBlendOp = VK_BLEND_OP_ADD;
    a.alphaBlendOp = VK_BLEND_OP_ADD;
    // Alpha accumulates as coverage in all blended modes: 0.5 drawn over 0.5 gives 0.5 + 0.5 * (1
    // - 0.5) = 0.75.
    a.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    a.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    switch (mode.kind) {
        case AlphaModeKind::Blend:
            // Straight alpha: red 1 at alpha 0.5 over blue 1 gives red 0.5 and blue 0.5.
            a.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
            a.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
            break;
        case AlphaModeKind::Premultiplied:
        case AlphaModeKind::Add:
            // The source colour must already be multiplied by its alpha. Both modes share these
            // factors, so the difference has to come from the shader's output: with alpha 0 the
            // destination is kept in full and the result is a pure sum, e.g. red 0.5 over blue 1
            // gives (0.5, 0, 1).
            a.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
            a.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
            break;
        case AlphaModeKind::Multiply:
            // Gives source * destination + destination * (1 - alpha). Source 0 at alpha 0.5 over
            // 0.5 leaves 0 + 0.5 * 0.5 = 0.25; at alpha 1 only the product remains.
            a.srcColorBlendFactor = VK_BLEND_FACTOR_DST_COLOR;
            a.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
            break;
        default:
            // Modes not listed above write their colour unblended; the factors are then ignored,
            // but the write mask still applies.
            a.blendEnable = VK_FALSE;
    }
    return a;
}

VkDescriptorSetLayout make_set_layout(VkDevice device, const std::vector<VkDescriptorSetLayoutBinding>& bindings) {
    VkDescriptorSetLayoutCreateInfo ci{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    ci.bindingCount = static_cast<std::uint32_t>(bindings.size());
    ci.pBindings = bindings.data();
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    vkCreateDescriptorSetLayout(device, &ci, nullptr, &layout);
    return layout;
}

// The position of a layout in the vector is its set number in the shaders, so the order must match
// their declarations.
VkPipelineLayout make_pipeline_layout(VkDevice device, const std::vector<VkDescriptorSetLayout>& sets,
                                      std::uint32_t push_size, VkShaderStageFlags push_stages) {
    VkPushConstantRange range{push_stages, 0, push_size};
    VkPipelineLayoutCreateInfo ci{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    ci.setLayoutCount = static_cast<std::uint32_t>(sets.size());
    ci.pSetLayouts = sets.data();
    // With a size of 0 the count is 0 and the range is not read. Otherwise one range starting at
    // offset 0 serves all the given stages, and Vulkan requires its size to be a multiple of 4.
    ci.pushConstantRangeCount = push_size ? 1 : 0;
    ci.pPushConstantRanges = &range;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    vkCreatePipelineLayout(device, &ci, nullptr, &layout);
    return layout;
}

}  // namespace engine::render::detail

namespace engine::render {

VkFormat to_vk(ImageFormat format) {
    switch (format) {
        // Srgb formats are decoded to linear when sampled, while the Unorm variants deliver the
        // stored values as they are; picking the wrong one shifts the colours.
        case ImageFormat::Rgba8Srgb: return VK_FORMAT_R8G8B8A8_SRGB;
        case ImageFormat::Rgba8Unorm: return VK_FORMAT_R8G8B8A8_UNORM;
        case ImageFormat::Bc1RgbaSrgb: return VK_FORMAT_BC1_RGBA_SRGB_BLOCK;
        case ImageFormat::Bc2Srgb: return VK_FORMAT_BC2_SRGB_BLOCK;
        case ImageFormat::Bc3Srgb: return VK_FORMAT_BC3_SRGB_BLOCK;
        case ImageFormat::Bc1RgbaUnorm: return VK_FORMAT_BC1_RGBA_UNORM_BLOCK;
        case ImageFormat::Bc2Unorm: return VK_FORMAT_BC2_UNORM_BLOCK;
        case ImageFormat::Bc3Unorm: return VK_FORMAT_BC3_UNORM_BLOCK;
        case ImageFormat::Rgba16Float: return VK_FORMAT_R16G16B16A16_SFLOAT;
        case ImageFormat::Rgba32Float: return VK_FORMAT_R32G32B32A32_SFLOAT;
        case ImageFormat::R32Uint: return VK_FORMAT_R32_UINT;
        case ImageFormat::Depth32Float: return VK_FORMAT_D32_SFLOAT;
    }
    return VK_FORMAT_UNDEFINED;
}

// Any mode other than Nearest becomes linear.
VkFilter to_vk(FilterMode mode) { return mode == FilterMode::Nearest ? VK_FILTER_NEAREST : VK_FILTER_LINEAR; }

}  // namespace engine::render
