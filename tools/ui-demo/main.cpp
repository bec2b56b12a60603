// ui_demo [out.png] [scale]: lays out a game-style panel (title in Lilita One, headings in Nunito
// Black, body text in Nunito Bold, a pill button, a clipped round picture, a shadow and gradients)
// and draws it offscreen with the UI pass into a PNG file. scale multiplies the 640x360 layout.
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>

#include "engine/embedded.hpp"
#include "engine/render/renderer.hpp"
#include "engine/ui/ui.hpp"
#include "engine/ui/ui_pass.hpp"

using namespace engine;
using namespace engine::ui;

namespace {

// Copies the embedded bytes into a vector that is handed to the font store. Both failures are
// printed here, so the caller just has to stop on an empty result.
std::optional<FontHandle> load_font(Fonts& fonts, const char* name) {
    auto bytes = engine::embedded::find(name);
    if (!bytes) {
        std::fprintf(stderr, "ui-demo: the font %s is not embedded\n", name);
        return std::nullopt;
    }
    auto font = fonts.add(std::vector<uint8_t>(bytes->begin(), bytes->end()));
    if (!font) {
        std::fprintf(stderr, "ui-demo: %s: %s\n", name, font.error().c_str());
        return std::nullopt;
    }
    return *font;
}

// Returns the entity it attached, so spawning, attaching and naming a node fit into one
// expression. Calls for the same parent are made in the order in which the children should appear.
Entity child(World& w, Entity parent, Entity e) {
    w.set_parent(e, parent);
    return e;
}

// A checker-and-disc picture for the round frame.
render::Image badge_picture() {
    const std::uint32_t n = 32;
    std::vector<std::byte> px(n * n * 4);
    for (std::uint32_t y = 0; y < n; ++y)
        for (std::uint32_t x = 0; x < n; ++x) {
            // Squares are 8 pixels wide, so the 32-pixel picture has four by four of them. Pixel
            // (9, 3) gives 1 + 0, which is odd and therefore dark.
            const bool light = ((x / 8) + (y / 8)) % 2 == 0;
            // The middle of 32 pixels lies between pixels 15 and 16, hence 15.5. The disc has a
            // radius of 8 pixels, compared as squares to avoid a root.
            const float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
            const bool disc = dx * dx + dy * dy < 64;
            std::byte* p = &px[(y * n + x) * 4];
            p[0] = std::byte(disc ? 250 : light ? 90 : 40);
            p[1] = std::byte(disc ? 200 : light ? 170 : 110);
            p[2] = std::byte(disc ? 60 : light ? 210 : 160);
            p[3] = std::byte(255);
        }
    return render::Image::rgba8(n, n, std::move(px));
}

}  // namespace

// The steps depend on one another: fonts are loaded before the text nodes that use their handles,
// the node tree is complete before layout, and the draw list is built from the finished layout.
// Returns 2 for a bad scale and 1 for a failure that stops the run.
int main(int argc, char** argv) {
    const std::string out = argc > 1 ? argv[1] : "ui-demo.png";
    const float scale = argc > 2 ? std::strtof(argv[2], nullptr) : 1.0f;
    // Written as a negated range so that NaN, which fails both comparisons, is rejected as well.
    // Text that is not a number gives 0 and is rejected too.
    if (!(scale >= 0.25f && scale <= 8.0f)) {
        std::fprintf(stderr, "ui-demo: the scale must be 0.25 to 8\n");
        return 2;
    }
    const glm::vec2 logical(640, 360);
    // The conversion drops fractions. A scale of 0.333 gives 213 x 119 pixels, from about 213.1 x
    // 119.9.
    const auto width = std::uint32_t(logical.x * scale), height = std::uint32_t(logical.y * scale);

    auto made = render::Renderer::create({});
    if (!made) {
        std::fprintf(stderr, "ui-demo: %s\n", made.error().to_string().c_str());
        return 1;
    }
    render::Renderer& renderer = **made;

    World world;
    Fonts& fonts = world.init_resource<Fonts>();
    const auto lilita = load_font(fonts, "fonts/LilitaOne-Regular.ttf");
    const auto bold = load_font(fonts, "fonts/Nunito-Bold.ttf");
    const auto black = load_font(fonts, "fonts/Nunito-Black.ttf");
    // The handles are dereferenced without further checks below, so a missing font must end the
    // program here.
    if (!lilita || !bold || !black) return 1;

    // Backdrop: a diagonal dusk gradient over the whole picture.
    Node full;
    full.width = Val::percent(100);
    full.height = Val::percent(100);
    full.justify_content = JustifyContent::Center;
    full.align_items = AlignItems::Center;
    BackgroundGradient dusk;
    // 0.75 pi is 135 degrees. With pi meaning top to bottom, as for the button, this direction is
    // slanted.
    dusk.angle = std::numbers::pi_v<float> * 0.75f;
    dusk.stops = {{Color::srgb_u8(38, 52, 110), 0, 0.4f}, {Color::srgb_u8(150, 70, 120), 1, std::nullopt}};
    const Entity root = world.spawn(full, dusk);

    Node panel_style;
    panel_style.width = Val::px(440);
    panel_style.flex_direction = FlexDirection::Column;
    panel_style.padding = UiRect::all(Val::px(20));
    panel_style.border = UiRect::all(Val::px(3));
    panel_style.row_gap = Val::px(10);
    const Entity panel = child(world, root,
                               world.spawn(panel_style, BackgroundColor{Color::srgb_u8(250, 244, 230, 245)},
                                           BorderColor::all(Color::srgb_u8(120, 80, 40)), BorderRadius::all(18),
                                           BoxShadow{Color::srgba(0, 0, 0, 0.55f), {0, 8}, 2, 18}));

    // Header row: the round picture and the title.
    Node row;
    row.flex_direction = FlexDirection::Row;
    row.align_items = AlignItems::Center;
    row.column_gap = Val::px(14);
    const Entity header = child(world, panel, world.spawn(row));
    Node frame;
    frame.width = Val::px(56);
    frame.height = Val::px(56);
    frame.border = UiRect::all(Val::px(3));
    // Clips the picture to the frame; without it the square corners of the image would stick out
    // of the round border.
    frame.overflow_x = frame.overflow_y = Overflow::Clip;
    const Entity circle = child(world, header,
                                world.spawn(frame, BorderColor::all(Color::srgb_u8(230, 170, 40)),
                                            BorderRadius::all(BorderRadius::MAX)));
    Node fill;
    fill.width = Val::percent(100);
    fill.height = Val::percent(100);
    // The node carries the image's id and not its pixels. The UI renderer is later given this same
    // image store, which is where it can look the id up.
    const auto picture = renderer.images().add(badge_picture());
    // The last pair repeats the picture's 32 x 32 size from badge_picture and has to change with
    // it. The node itself fills the frame, so the picture is stretched to fit.
    child(world, circle, world.spawn(fill, ImageNode{picture.id(), Color::white(), std::nullopt, {32, 32}}));
    child(world, header,
          world.spawn(Node{}, Text{"Kelvoru Vakle"}, TextFont{*lilita, 44}, TextColor{Color::srgb_u8(200, 70, 30)},
                      TextShadow{Color::srgba(0, 0, 0, 0.35f), {2, 3}}));

    child(world, panel,
          world.spawn(Node{}, Text{"Runde 3 von 12 · „Sturm über Eschental“"}, TextFont{*black, 22},
                      TextColor{Color::srgb_u8(60, 40, 30)}));
    child(world, panel,
          world.spawn(Node{}, Text{"Würfle, zieh über die Felder und sammle Münzen – wer am Ende die meisten Sterne hat, gewinnt. "
                                   "Minispiele entscheiden, wer zuerst zieht."},
                      TextFont{*bold, 17}, TextColor{Color::srgb_u8(80, 64, 52)}));

    // A pill button with a vertical gradient, centred text.
    Node button;
    button.width = Val::px(200);
    button.height = Val::px(44);
    button.margin.top = Val::px(6);
    button.justify_content = JustifyContent::Center;
    button.align_items = AlignItems::Center;
    BackgroundGradient green;
    green.angle = std::numbers::pi_v<float>;  // top to bottom
    green.stops = {{Color::srgb_u8(120, 210, 90), 0, std::nullopt}, {Color::srgb_u8(40, 140, 50), 1, std::nullopt}};
    // The panel is a column, so this extra row is there to centre the button across it. The
    // button's own alignment settings centre its label.
    Node buttons_row;
    buttons_row.justify_content = JustifyContent::Center;
    const Entity buttons = child(world, panel, world.spawn(buttons_row));
    // The label becomes a child of this entity and not of the row, so it is laid out inside the
    // button.
    const Entity go = child(world, buttons,
                            world.spawn(button, green, BorderRadius::all(BorderRadius::MAX),
                                        BoxShadow{Color::srgba(0, 0, 0, 0.4f), {0, 3}, 0, 6}));
    child(world, go,
          world.spawn(Node{}, Text{"Los geht’s!"}, TextFont{*lilita, 24}, TextColor{Color::white()},
                      TextShadow{Color::srgba(0, 0.2f, 0, 0.5f), {0, 2}}));

    // Layout runs in the 640 x 360 logical units whatever the scale is, so line breaks and
    // proportions do not depend on the output size.
    layout_ui(world, logical, 1.0f);
    // The scale enters here, when the draw list is made. At scale 2 the 440-unit panel becomes 880
    // pixels wide, matching the target size computed above.
    build_draw_list(world, scale);
    // This is a reference into the world, so the world has to stay alive and the list must not be
    // rebuilt until drawing is done.
    const UiDrawList& list = *world.resource<UiDrawList>();

    // Shares the device and image store of the scene renderer, which therefore must outlive it. No
    // 3D scene is rendered in this program.
    auto ui = UiRenderer::create(renderer.device(), &renderer.images());
    if (!ui) {
        std::fprintf(stderr, "ui-demo: %s\n", ui.error().to_string().c_str());
        return 1;
    }
    // Created in pixels, with the scale already applied, unlike the logical size passed to
    // layout_ui.
    auto target = UiOffscreenTarget::create(renderer.device(), width, height);
    if (!target) {
        std::fprintf(stderr, "ui-demo: %s\n", target.error().to_string().c_str());
        return 1;
    }
    // Takes the same font store that the text was laid out with, since the handles in the nodes
    // come from it. The target is cleared to opaque black first, which the full-size backdrop then
    // covers.
    auto stats = (*ui)->draw(list, fonts, **target, glm::vec4(0, 0, 0, 1));
    if (!stats) {
        std::fprintf(stderr, "ui-demo: %s\n", stats.error().to_string().c_str());
        return 1;
    }
    auto pixels = (*target)->read();
    if (!pixels) {
        std::fprintf(stderr, "ui-demo: %s\n", pixels.error().to_string().c_str());
        return 1;
    }
    if (auto written = render::write_png(out, *pixels); !written) {
        std::fprintf(stderr, "ui-demo: %s\n", written.error().to_string().c_str());
        return 1;
    }
    std::printf("ui-demo: %u items in %u draws, %ux%u written to %s\n", stats->items, stats->batches, width, height,
                out.c_str());
    return 0;
}
