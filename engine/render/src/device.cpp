/*
 * Brings up one Vulkan 1.3 instance and logical device with a single queue for graphics and
 * compute, and hands out device memory and one-off command buffers on it. Device::create fills the
 * object step by step; on an early error return the half-built object goes to ~Device, which tears
 * down just the handles that were set, so the two must be changed together. Memory requests pick a
 * type from the stored properties and then go to the allocator. Failures after creation become a
 * RenderError in error_from, which also remembers a lost device.
 */
#include "engine/render/device.hpp"

#include <algorithm>
#include <cstring>

#include <spdlog/spdlog.h>

#ifdef __linux__
#include <dlfcn.h>
#endif

#include "engine/plugins.hpp"
#include "memory.hpp"

namespace engine::render {
namespace {

// Vulkan calls this from whichever thread made the offending call. Warnings and errors go to the
// GPU log; lower severities fall through both tests and are dropped.
VKAPI_ATTR VkBool32 VKAPI_CALL debug_callback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                              VkDebugUtilsMessageTypeFlagsEXT,
                                              const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
    // The logger is looked up on the first message and kept for the rest of the process.
    static const auto gpu = engine::log_target(engine::GPU_LOG_TARGET);
    // The severity bits grow with seriousness, so the error test has to come first: an error would
    // also pass the warning comparison.
    if (severity >= VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT)
        gpu->error("render: vulkan: {}", data->pMessage);
    else if (severity >= VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT)
        gpu->warn("render: vulkan: {}", data->pMessage);
    // VK_FALSE lets the Vulkan call that raised the message carry on; VK_TRUE would make it fail.
    return VK_FALSE;
}

// Asks twice, first for the count and then for the entries. With no layers installed the list is
// empty and the answer is false.
bool has_layer(const char* name) {
    std::uint32_t count = 0;
    vkEnumerateInstanceLayerProperties(&count, nullptr);
    std::vector<VkLayerProperties> layers(count);
    vkEnumerateInstanceLayerProperties(&count, layers.data());
    return std::any_of(layers.begin(), layers.end(),
                       [&](const VkLayerProperties& l) { return std::strcmp(l.layerName, name) == 0; });
}

// The null layer name limits the answer to extensions of the Vulkan implementation and implicitly
// enabled layers, not those a named layer would add.
bool has_instance_extension(const char* name) {
    std::uint32_t count = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> exts(count);
    vkEnumerateInstanceExtensionProperties(nullptr, &count, exts.data());
    return std::any_of(exts.begin(), exts.end(),
                       [&](const VkExtensionProperties& e) { return std::strcmp(e.extensionName, name) == 0; });
}

bool has_device_extension(VkPhysicalDevice device, const char* name) {
    std::uint32_t count = 0;
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> exts(count);
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, exts.data());
    return std::any_of(exts.begin(), exts.end(),
                       [&](const VkExtensionProperties& e) { return std::strcmp(e.extensionName, name) == 0; });
}

// Higher wins in Device::create. Unknown types rank 0, which is still above the starting rank of
// -1 there, so such a device is taken when nothing better qualifies.
int device_rank(VkPhysicalDeviceType type) {
    switch (type) {
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 4;
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 3;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
        case VK_PHYSICAL_DEVICE_TYPE_CPU: return 1;
        default: return 0;
    }
}

}  // namespace

// Each step uses handles stored by the ones before: instance, messenger, physical device,
// features, logical device, allocator, command pool. The finished object is handed over only at
// the end, so a caller gets either a complete device or an error.
RenderResult<std::unique_ptr<Device>> Device::create(const DeviceOptions& options) {
    std::unique_ptr<Device> d(new Device());

    std::uint32_t loader_version = 0;
    // Checked ahead of instance creation, so an old loader gives a clear message instead of a bare
    // result code.
    if (vkEnumerateInstanceVersion(&loader_version) != VK_SUCCESS || loader_version < VK_API_VERSION_1_3)
        return render_err(RenderErrorKind::NoVulkan, "the vulkan loader does not offer version 1.3");

    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = options.application_name.c_str();
    app.pEngineName = "vakle engine";
    app.apiVersion = VK_API_VERSION_1_3;

    std::vector<const char*> extensions;
    // Only pointers are gathered here; the strings stay owned by the options, which must live
    // until vkCreateInstance returns.
    for (const auto& e : options.instance_extensions) extensions.push_back(e.c_str());
    if (options.window_surfaces) {
        // Instance creation fails on an extension the loader does not know, so each platform's
        // surface extension is added just where it is offered, and skipped if the caller already
        // listed it.
        for (const char* e : {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_KHR_xcb_surface", "VK_KHR_wayland_surface",
                              "VK_KHR_win32_surface", "VK_EXT_metal_surface"})
            if (has_instance_extension(e) &&
                std::none_of(extensions.begin(), extensions.end(), [&](const char* x) { return std::strcmp(x, e) == 0; }))
                extensions.push_back(e);
    }
    std::vector<const char*> layers;
    // Validation that is asked for but not installed is left out quietly; the device is created
    // all the same.
    bool validation = options.validation && has_layer("VK_LAYER_KHRONOS_validation");
    if (validation) {
        layers.push_back("VK_LAYER_KHRONOS_validation");
        extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    }
    VkInstanceCreateInfo ici{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    ici.pApplicationInfo = &app;
    ici.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    ici.ppEnabledExtensionNames = extensions.data();
    ici.enabledLayerCount = static_cast<std::uint32_t>(layers.size());
    ici.ppEnabledLayerNames = layers.data();
    VkResult r = vkCreateInstance(&ici, nullptr, &d->instance_);
    if (r != VK_SUCCESS)
        return render_err(RenderErrorKind::NoVulkan, "vkCreateInstance failed", r);
#ifdef __linux__
    // The software driver stays mapped for the life of the process once loaded: the loader would
    // unmap it with the last instance, and leak checkers then lose the names of its allocations.
    static void* keep_software_driver = dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    (void)keep_software_driver;
#endif

    if (validation) {
        // The function belongs to an extension and is fetched through the instance. If it is not
        // found the device goes on without a messenger, and messenger_ stays unset for the
        // destructor.
        auto create_messenger = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(d->instance_, "vkCreateDebugUtilsMessengerEXT"));
        if (create_messenger) {
            VkDebugUtilsMessengerCreateInfoEXT mci{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
            mci.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                                  VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
            mci.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                              VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                              VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
            mci.pfnUserCallback = debug_callback;
            create_messenger(d->instance_, &mci, nullptr, &d->messenger_);
        }
    }

    std::uint32_t count = 0;
    vkEnumeratePhysicalDevices(d->instance_, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(d->instance_, &count, devices.data());
    // Starting below the lowest rank lets a device of unknown type win. The strict comparison
    // further down keeps the first of several equals, for example the first of two discrete GPUs.
    int best_rank = -1;
    for (VkPhysicalDevice pd : devices) {
        VkPhysicalDeviceProperties props;
        vkGetPhysicalDeviceProperties(pd, &props);
        if (props.apiVersion < VK_API_VERSION_1_3) continue;
        VkPhysicalDeviceVulkan13Features f13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
        VkPhysicalDeviceFeatures2 f2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
        f2.pNext = &f13;
        vkGetPhysicalDeviceFeatures2(pd, &f2);
        // These four are switched on unconditionally when the logical device is made, so a device
        // lacking one of them must be ruled out here.
        if (!f13.dynamicRendering || !f13.synchronization2 || !f13.maintenance4 || !f2.features.robustBufferAccess)
            continue;
        std::uint32_t qcount = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(pd, &qcount, nullptr);
        std::vector<VkQueueFamilyProperties> families(qcount);
        vkGetPhysicalDeviceQueueFamilyProperties(pd, &qcount, families.data());
        int family = -1;
        for (std::uint32_t i = 0; i < qcount; ++i) {
            // One family has to do both, because draws and compute dispatches are recorded into
            // the same command buffer and go to the one queue created below.
            if ((families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) && (families[i].queueFlags & VK_QUEUE_COMPUTE_BIT)) {
                family = static_cast<int>(i);
                break;
            }
        }
        if (family < 0) continue;
        int rank = device_rank(props.deviceType);
        if (rank > best_rank) {
            best_rank = rank;
            d->physical_ = pd;
            d->queue_family_ = static_cast<std::uint32_t>(family);
        }
    }
    // physical_ is still null when every device was passed over, or when there was none.
    if (!d->physical_)
        return render_err(RenderErrorKind::NoSuitableDevice,
                          "no device offers vulkan 1.3 with dynamic rendering and robust buffer access");

    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(d->physical_, &props);
    d->limits_ = props.limits;
    vkGetPhysicalDeviceMemoryProperties(d->physical_, &d->memory_);
    VkPhysicalDeviceFeatures available;
    vkGetPhysicalDeviceFeatures(d->physical_, &available);

    // Asking for a feature the device lacks makes vkCreateDevice fail, so the optional ones copy
    // what was reported as available. Robust buffer access was made a condition during selection.
    VkPhysicalDeviceFeatures enabled{};
    enabled.robustBufferAccess = VK_TRUE;
    enabled.samplerAnisotropy = available.samplerAnisotropy;
    enabled.textureCompressionBC = available.textureCompressionBC;
    enabled.wideLines = available.wideLines;
    enabled.depthBiasClamp = available.depthBiasClamp;
    enabled.fragmentStoresAndAtomics = available.fragmentStoresAndAtomics;

    d->features_.robust_buffer_access = true;
    d->features_.sampler_anisotropy = available.samplerAnisotropy;
    // A value of 1 is the neutral limit when the feature is missing, so callers can clamp to it
    // without testing the flag.
    d->features_.max_sampler_anisotropy = available.samplerAnisotropy ? props.limits.maxSamplerAnisotropy : 1.0f;
    d->features_.texture_compression_bc = available.textureCompressionBC;
    d->features_.wide_lines = available.wideLines;
    d->features_.max_line_width = available.wideLines ? props.limits.lineWidthRange[1] : 1.0f;
    d->features_.device_name = props.deviceName;
    d->features_.software = props.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
    // format_supports queries physical_, so this can only run once a device has been chosen.
    d->features_.filterable_float32 = d->format_supports(
        VK_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT);

    VkPhysicalDeviceVulkan13Features f13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    f13.dynamicRendering = VK_TRUE;
    f13.synchronization2 = VK_TRUE;
    // Shaders compiled for Vulkan 1.3 (SPIR-V 1.6) give compute workgroup sizes as LocalSizeId,
    // which needs maintenance4 (every 1.3 device has it).
    f13.maintenance4 = VK_TRUE;
    VkPhysicalDeviceFeatures2 f2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    f2.pNext = &f13;
    f2.features = enabled;

    float priority = 1.0f;
    VkDeviceQueueCreateInfo qci{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    qci.queueFamilyIndex = d->queue_family_;
    qci.queueCount = 1;
    qci.pQueuePriorities = &priority;
    std::vector<const char*> device_extensions;
    // A missing swapchain extension is no error here: features_.swapchain simply keeps its
    // default, and Renderer::attach_surface tests that flag before taking a window.
    if (options.want_swapchain && has_device_extension(d->physical_, VK_KHR_SWAPCHAIN_EXTENSION_NAME)) {
        device_extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
        d->features_.swapchain = true;
    }
    VkDeviceCreateInfo dci{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    dci.pNext = &f2;
    dci.queueCreateInfoCount = 1;
    dci.pQueueCreateInfos = &qci;
    dci.enabledExtensionCount = static_cast<std::uint32_t>(device_extensions.size());
    dci.ppEnabledExtensionNames = device_extensions.data();
    r = vkCreateDevice(d->physical_, &dci, nullptr, &d->device_);
    if (r != VK_SUCCESS) return render_err(RenderErrorKind::DeviceCreation, "vkCreateDevice failed", r);
    vkGetDeviceQueue(d->device_, d->queue_family_, 0, &d->queue_);
    // A software device's memory is the host's: its host-visible types give freed pages back.
    std::uint32_t host_backed = 0;
    // Builds a mask with one bit per memory type: if types 0 and 2 are host-visible the mask is 1
    // + 4 = 5. On other devices it stays 0.
    if (d->features_.software)
        for (std::uint32_t i = 0; i < d->memory_.memoryTypeCount; ++i)
            if (d->memory_.memoryTypes[i].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) host_backed |= 1u << i;
    d->allocator_ = std::make_unique<detail::MemoryAllocator>(d->device_, host_backed);

    VkCommandPoolCreateInfo pci{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // Lets command buffers from this pool be reset one by one rather than only with the whole
    // pool.
    pci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pci.queueFamilyIndex = d->queue_family_;
    r = vkCreateCommandPool(d->device_, &pci, nullptr, &d->immediate_pool_);
    if (r != VK_SUCCESS) return render_err(RenderErrorKind::DeviceCreation, "vkCreateCommandPool failed", r);

    spdlog::info("render: device {} (bc textures {}, anisotropy {}, wide lines {})", d->features_.device_name,
                 d->features_.texture_compression_bc, d->features_.sampler_anisotropy, d->features_.wide_lines);
    return d;
}

// Undoes create in reverse and tests each handle, since it also runs for an object whose creation
// stopped half-way. The pool and the allocator go before the device they were made on, and the
// messenger before the instance.
Device::~Device() {
    if (device_) {
        vkDeviceWaitIdle(device_);
        if (immediate_pool_) vkDestroyCommandPool(device_, immediate_pool_, nullptr);
        allocator_.reset();
        vkDestroyDevice(device_, nullptr);
    }
    if (messenger_) {
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance_, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy) destroy(instance_, messenger_, nullptr);
    }
    if (instance_) vkDestroyInstance(instance_, nullptr);
}

// Returns the first type that the resource allows and that has all the wanted flags, or -1. With
// type_bits 6 (types 1 and 2) and type 1 lacking a flag, the answer is 2. Flags of 0 accept the
// first allowed type.
int Device::memory_type(std::uint32_t type_bits, VkMemoryPropertyFlags flags) const {
    for (std::uint32_t i = 0; i < memory_.memoryTypeCount; ++i) {
        if ((type_bits & (1u << i)) && (memory_.memoryTypes[i].propertyFlags & flags) == flags)
            return static_cast<int>(i);
    }
    return -1;
}

// Looks at optimal tiling only; all the wanted bits must be present, not just some.
bool Device::format_supports(VkFormat format, VkFormatFeatureFlags wanted) const {
    VkFormatProperties props;
    vkGetPhysicalDeviceFormatProperties(physical_, format, &props);
    return (props.optimalTilingFeatures & wanted) == wanted;
}

// The type is chosen first, with flags as a demand or, with fallback_any, as a preference. The
// allocator then finds room in that type.
RenderResult<MemorySlice> Device::allocate_memory(const VkMemoryRequirements& req, VkMemoryPropertyFlags flags,
                                                 bool fallback_any, int kind) {
    int type = memory_type(req.memoryTypeBits, flags);
    if (type < 0 && fallback_any) type = memory_type(req.memoryTypeBits, 0);
    if (type < 0) return render_err(RenderErrorKind::OutOfMemory, "no memory type fits the resource");
    // Counts as host memory only when the caller asked for it as well: a type that merely happens
    // to be host-visible is not treated so.
    bool host = (memory_.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) &&
                (flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    MemorySlice slice;
    // A counter of allocations that are to fail, one for even and one for odd kinds. Each request
    // that finds it above zero takes one off and reports out of device memory without calling the
    // allocator, so a value of 2 fails the next two requests.
    std::atomic<std::uint32_t>& failing = failing_[kind & 1];
    for (std::uint32_t n = failing.load(); n > 0;)
        if (failing.compare_exchange_weak(n, n - 1))
            return platform::err(error_from(VK_ERROR_OUT_OF_DEVICE_MEMORY, "vkAllocateMemory failed"));
    VkResult r = allocator_->allocate(req, static_cast<std::uint32_t>(type), host, kind, slice);
    if (r != VK_SUCCESS) return platform::err(error_from(r, "vkAllocateMemory failed"));
    return slice;
}

void Device::free_memory(const MemorySlice& slice) { allocator_->free(slice); }

std::size_t Device::memory_blocks() const { return allocator_->block_count(); }

DeviceMemoryStats Device::memory_stats() const { return allocator_->stats(); }

// Maps a result code to the error kind callers branch on and appends the number to the text, as in
// "frame submit failed (vk result -4)". Not a pure conversion: see the lost device case.
RenderError Device::error_from(VkResult result, const std::string& what) {
    RenderError e;
    e.vk_result = result;
    e.message = what;
    switch (result) {
        case VK_ERROR_DEVICE_LOST:
            // Remembered for good; Renderer::Impl::render tests it and refuses further frames.
            lost_ = true;
            e.kind = RenderErrorKind::DeviceLost;
            break;
        case VK_ERROR_OUT_OF_HOST_MEMORY:
        case VK_ERROR_OUT_OF_DEVICE_MEMORY:
            e.kind = RenderErrorKind::OutOfMemory;
            break;
        case VK_ERROR_SURFACE_LOST_KHR:
        case VK_ERROR_OUT_OF_DATE_KHR:
            e.kind = RenderErrorKind::Surface;
            break;
        default:
            e.kind = RenderErrorKind::Vulkan;
    }
    e.message += " (vk result " + std::to_string(static_cast<int>(result)) + ")";
    return e;
}

// Leaves immediate_mutex_ locked on success, and end_immediate unlocks it on the same thread. On a
// null return the lock has already been released and end_immediate must not be called. Calling
// begin twice on one thread without an end between would block.
VkCommandBuffer Device::begin_immediate() {
    immediate_mutex_.lock();
    VkCommandBufferAllocateInfo ai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    ai.commandPool = immediate_pool_;
    ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    ai.commandBufferCount = 1;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    if (vkAllocateCommandBuffers(device_, &ai, &cmd) != VK_SUCCESS) {
        immediate_mutex_.unlock();
        return VK_NULL_HANDLE;
    }
    VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cmd, &bi);
    return cmd;
}

// Submits and waits until the GPU has finished, so the caller may read results or free what the
// commands used on return. Failures along the way still reach the free and unlock at the bottom.
RenderResult<void> Device::end_immediate(VkCommandBuffer cmd) {
    vkEndCommandBuffer(cmd);
    VkFenceCreateInfo fci{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    VkFence fence = VK_NULL_HANDLE;
    VkResult r = vkCreateFence(device_, &fci, nullptr, &fence);
    if (r == VK_SUCCESS) {
        VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
        si.commandBufferCount = 1;
        si.pCommandBuffers = &cmd;
        {
            // The queue must not be used by two threads at once. The lock covers the submit alone,
            // so others can submit while this thread waits on its fence.
            std::lock_guard lock(queue_mutex_);
            r = vkQueueSubmit(queue_, 1, &si, fence);
        }
        if (r == VK_SUCCESS) r = vkWaitForFences(device_, 1, &fence, VK_TRUE, UINT64_MAX);
        vkDestroyFence(device_, fence, nullptr);
    }
    // Freed before the unlock, because the mutex also guards the pool, which Vulkan does not allow
    // to be used from two threads together.
    vkFreeCommandBuffers(device_, immediate_pool_, 1, &cmd);
    immediate_mutex_.unlock();
    if (r != VK_SUCCESS) return platform::err(error_from(r, "immediate submit failed"));
    return {};
}

}  // namespace engine::render
