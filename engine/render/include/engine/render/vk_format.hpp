// Vulkan forms of the renderer's image formats and filters.
#pragma once

#include <vulkan/vulkan.h>

#include "engine/render/image.hpp"

namespace engine::render {

// VK_FORMAT_UNDEFINED for a value outside the enumeration.
VkFormat to_vk(ImageFormat format);
VkFilter to_vk(FilterMode mode);

}  // namespace engine::render
