// render_demo [out.png] [width] [height]: draws a small lit scene offscreen (plane, cubes, a
// sphere, a shadowing sun, a point light, fog and gizmo lines) and writes it as a PNG.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/renderer.hpp"

using namespace engine::render;

// Returns 2 for a bad size and 1 when creating the renderer, drawing, reading back or writing
// fails.
int main(int argc, char** argv) {
    std::string out = argc > 1 ? argv[1] : "render-demo.png";
    std::uint32_t width = argc > 2 ? static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 640;
    std::uint32_t height = argc > 3 ? static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 360;
    // strtoul returns 0 for text that is not a number, so such arguments are turned away here too.
    if (width == 0 || height == 0 || width > 8192 || height > 8192) {
        std::fprintf(stderr, "render-demo: width and height must be 1 to 8192\n");
        return 2;
    }
    auto made = Renderer::create({});
    if (!made) {
        std::fprintf(stderr, "render-demo: %s\n", made.error().to_string().c_str());
        return 1;
    }
    Renderer& r = **made;
    int failures = 0;
    // Errors reported through the hook do not stop the run. They are counted, and the exit code
    // becomes 1 at the end even though the PNG has been written.
    r.set_error_hook([&](const RenderError&) { ++failures; });

    auto target = r.images().add(Image::target(width, height));
    RenderScene scene;
    Camera cam;
    cam.target = target;
    cam.transform = look_at({6, 5, 9}, {0, 0.5f, 0});
    cam.clear_color = glm::vec4(0.45f, 0.6f, 0.85f, 1.0f);
    cam.ambient = engine::render::AmbientLight{glm::vec3(0.6f, 0.7f, 1.0f), 0.15f};
    cam.tonemapping = Tonemapping::AcesFitted;
    DistanceFog fog;
    // The same colour as the clear colour, so distant surfaces fade into the background without a
    // visible edge.
    fog.color = {0.45f, 0.6f, 0.85f, 1.0f};
    fog.start = 12.0f;
    fog.end = 40.0f;
    cam.fog = fog;
    scene.cameras.push_back(cam);

    // Adds a new material to the renderer at each call and returns its handle for use in a scene
    // item.
    auto material = [&](glm::vec3 color, float roughness, float metallic) {
        StandardMaterial m;
        m.base_color = glm::vec4(color, 1.0f);
        m.perceptual_roughness = roughness;
        m.metallic = metallic;
        return r.materials().add(Material(m));
    };
    Image checker = Image::solid(8, 8, 200, 200, 200, 255);
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 8; ++x)
            if ((x + y) % 2) {
                // Pixels are four bytes, row by row: x = 3, y = 2 starts at (2 * 8 + 3) * 4 = 76.
                // Alpha keeps the 255 from the solid fill.
                auto* p = &checker.levels[0][(y * 8 + x) * 4];
                p[0] = p[1] = p[2] = std::byte(90);
            }
    checker.sampler = SamplerDescriptor{AddressMode::Repeat, AddressMode::Repeat, FilterMode::Nearest, FilterMode::Nearest};
    // Has to come after the squares are painted, because the smaller levels are made from level 0.
    checker.generate_mips();
    StandardMaterial ground;
    ground.base_color_texture = r.images().add(std::move(checker));
    ground.perceptual_roughness = 0.9f;
    scene.items.push_back({r.meshes().add(plane_mesh(10.0f)), r.materials().add(Material(ground))});
    // One mesh handle serves both cubes; they differ in material and transform.
    auto cube = r.meshes().add(cube_mesh(0.5f));
    scene.items.push_back({cube, material({0.8f, 0.2f, 0.15f}, 0.5f, 0.0f), glm::translate(glm::mat4(1.0f), {-1.5f, 0.5f, 0})});
    // The rotation applies to the vertices before the translation, so the cube turns about its own
    // centre and not about the world origin.
    scene.items.push_back({cube, material({0.2f, 0.6f, 0.25f}, 0.3f, 0.0f),
                           glm::rotate(glm::translate(glm::mat4(1.0f), {1.2f, 0.5f, -1.0f}), 0.6f, glm::vec3(0, 1, 0))});
    scene.items.push_back({r.meshes().add(sphere_mesh(0.7f, 32, 16)), material({0.9f, 0.8f, 0.4f}, 0.25f, 1.0f),
                           glm::translate(glm::mat4(1.0f), {0.2f, 0.7f, 1.5f})});
    DirectionalLight sun;
    sun.direction = glm::normalize(glm::vec3(0.7f, -1.0f, -0.6f));
    sun.illuminance = 4.0f;
    sun.shadows_enabled = true;
    sun.cascades.num_cascades = 2;
    sun.cascades.first_cascade_far_bound = 12.0f;
    // Shadows reach 40 units, the distance at which the fog ends.
    sun.cascades.maximum_distance = 40.0f;
    scene.directional_lights = {sun};
    PointLight lamp;
    lamp.position = {2.5f, 1.2f, 2.0f};
    lamp.color = {1.0f, 0.5f, 0.2f};
    lamp.intensity = 12.0f;
    lamp.range = 8.0f;
    scene.point_lights.push_back(lamp);
    Gizmos gizmos;
    gizmos.group({2.0f, -0.2f, true});
    gizmos.circle({0.2f, 0.02f, 1.5f}, {0, 1, 0}, 1.0f, {1, 1, 0, 1}, 48);
    gizmos.line({-1.5f, 1.0f, 0}, {-1.5f, 2.0f, 0}, {1, 0, 1, 1});
    // The scene stores a pointer, so gizmos must outlive the render calls below.
    scene.gizmos = &gizmos;

    // A frame drawn while pipelines are still pending can lack objects, so the scene is drawn
    // again after waiting. The limit of 8 frames keeps the loop finite; when it is reached, the
    // last frame is used as it is.
    for (int frame = 0; frame < 8; ++frame) {
        auto stats = r.render(scene);
        if (!stats) {
            std::fprintf(stderr, "render-demo: %s\n", stats.error().to_string().c_str());
            return 1;
        }
        // Both counts must be zero: nothing is still being built, and the frame just drawn did not
        // have to go without a pipeline.
        if (r.count_pending_pipelines() == 0 && stats->waiting_for_pipeline == 0) break;
        r.wait_for_pipelines();
    }
    // Reads the target that the last pass of the loop drew.
    auto pixels = r.read_image(target);
    if (!pixels) {
        std::fprintf(stderr, "render-demo: %s\n", pixels.error().to_string().c_str());
        return 1;
    }
    auto written = write_png(out, *pixels);
    if (!written) {
        std::fprintf(stderr, "render-demo: %s\n", written.error().to_string().c_str());
        return 1;
    }
    std::printf("render-demo: wrote %s (%ux%u)\n", out.c_str(), width, height);
    return failures == 0 ? 0 : 1;
}
