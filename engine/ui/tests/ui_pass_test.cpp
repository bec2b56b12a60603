// The UI pass on the first Vulkan device (lavapipe in CI): small trees drawn offscreen and read back.
#include <dlfcn.h>

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "engine/embedded.hpp"
#include "engine/ui/ui.hpp"
#include "engine/ui/ui_pass.hpp"

using namespace engine;
using namespace engine::ui;

namespace {

using Rgba = std::array<std::uint8_t, 4>;

std::string text_of(Rgba p) {
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ", " +
           std::to_string(p[3]) + ")";
}

// Every checked channel within the tolerance; a negative wanted value is not checked.
::testing::AssertionResult near(Rgba got, std::array<int, 4> want, int tol = 4) {
    for (int i = 0; i < 4; ++i)
        if (want[i] >= 0 && std::abs(int(got[i]) - want[i]) > tol)
            return ::testing::AssertionFailure() << "pixel " << text_of(got) << " is not (" << want[0] << ", " << want[1]
                                                 << ", " << want[2] << ", " << want[3] << ") within " << tol;
    return ::testing::AssertionSuccess();
}

Node box(float x, float y, float w, float h) {
    Node n;
    n.position_type = PositionType::Absolute;
    n.left = Val::px(x);
    n.top = Val::px(y);
    n.width = Val::px(w);
    n.height = Val::px(h);
    return n;
}

class UiPassTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Keep the software driver mapped after the loader closes it, so that leak reports of
        // the driver's own allocations keep their module name (and match the suppressions).
        static void* keep = dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
        (void)keep;
        auto made = render::Device::create({});
        ASSERT_TRUE(made.ok()) << made.error().to_string();
        device = std::move(*made).release();
    }
    static void TearDownTestSuite() {
        delete device;
        device = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(device, nullptr);
        auto made = UiRenderer::create(*device, &images);
        ASSERT_TRUE(made.ok()) << made.error().to_string();
        ui = std::move(*made);
        world.init_resource<Fonts>();
    }

    FontHandle font(const char* name) {
        auto bytes = engine::embedded::find(name);
        EXPECT_TRUE(bytes.has_value()) << name;
        if (!bytes) return {};
        auto h = fonts().add(std::vector<uint8_t>(bytes->begin(), bytes->end()));
        EXPECT_TRUE(h.ok());
        return h.value_or(FontHandle{});
    }
    Fonts& fonts() { return *world.resource_ptr<Fonts>(); }

    // Lays the world out for the target, builds the draw list and draws it over the clear colour.
    render::PixelImage draw(glm::uvec2 size, Color clear = Color::srgba(0, 0, 0)) {
        if (!target || target->size() != size) {
            auto t = UiOffscreenTarget::create(*device, size.x, size.y);
            EXPECT_TRUE(t.ok()) << t.error().to_string();
            if (!t) return {};
            target = std::move(*t);
        }
        layout_ui(world, glm::vec2(size), 1.0f);
        build_draw_list(world, 1.0f);
        auto stats = ui->draw(*world.resource<UiDrawList>(), fonts(), *target, clear.linear);
        EXPECT_TRUE(stats.ok()) << stats.error().to_string();
        last = stats.ok() ? *stats : UiPassStats{};
        auto px = target->read();
        EXPECT_TRUE(px.ok()) << px.error().to_string();
        return px.ok() ? *px : render::PixelImage{};
    }

    static inline render::Device* device = nullptr;
    render::Assets<render::Image> images;
    std::unique_ptr<UiRenderer> ui;
    std::unique_ptr<UiOffscreenTarget> target;
    World world;
    UiPassStats last;
};

TEST_F(UiPassTest, BorderedRoundedPanel) {
    const Color fill = Color::srgb_u8(200, 40, 40);
    BorderColor sides;
    sides.sides = {Color::srgb_u8(0, 0, 255), Color::white(), Color::srgb_u8(0, 255, 0), Color::white()};
    Node panel = box(8, 8, 48, 48);
    panel.border = UiRect::all(Val::px(4));
    world.spawn(panel, BackgroundColor{fill}, sides, BorderRadius::all(12));
    const render::PixelImage px = draw({64, 64});
    ASSERT_EQ(px.width, 64u);
    EXPECT_TRUE(near(px.at(32, 32), {200, 40, 40, 255}));   // inside
    EXPECT_TRUE(near(px.at(9, 32), {0, 0, 255, 255}));      // left border
    EXPECT_TRUE(near(px.at(32, 10), {0, 255, 0, 255}));     // top border
    EXPECT_TRUE(near(px.at(54, 32), {255, 255, 255, 255}));  // right border
    EXPECT_TRUE(near(px.at(32, 54), {255, 255, 255, 255}));  // bottom border
    EXPECT_TRUE(near(px.at(12, 32), {200, 40, 40, 255}));   // just inside the border
    EXPECT_TRUE(near(px.at(9, 9), {0, 0, 0, 255}));         // outside the rounded corner
    EXPECT_TRUE(near(px.at(54, 54), {0, 0, 0, 255}));
    EXPECT_TRUE(near(px.at(4, 32), {0, 0, 0, 255}));        // outside the panel
    // On the corner arc the edge is smoothed: neither the border colour nor the background.
    const Rgba arc = px.at(11, 11);
    EXPECT_GT(int(arc[0]) + arc[1] + arc[2], 20) << text_of(arc);
    EXPECT_LT(int(arc[2]), 250) << text_of(arc);

    // Half-transparent white blends in linear light on an sRGB target.
    world.spawn(box(0, 0, 8, 8), BackgroundColor{Color::linear_rgba(1, 1, 1, 0.5f)});
    const render::PixelImage blended = draw({64, 64});
    EXPECT_TRUE(near(blended.at(3, 3), {188, 188, 188, 255}, 3));
}

TEST_F(UiPassTest, RawTargetsGetEncodedColour) {
    world.spawn(box(0, 0, 16, 16), BackgroundColor{Color::srgb_u8(200, 100, 30)});
    for (VkFormat format : {VK_FORMAT_R8G8B8A8_SRGB, VK_FORMAT_R8G8B8A8_UNORM}) {
        auto t = UiOffscreenTarget::create(*device, 32, 32, format);
        ASSERT_TRUE(t.ok());
        layout_ui(world, {32, 32}, 1.0f);
        build_draw_list(world, 1.0f);
        auto stats = ui->draw(*world.resource<UiDrawList>(), fonts(), **t, Color::srgb_u8(10, 60, 120).linear);
        ASSERT_TRUE(stats.ok()) << stats.error().to_string();
        auto px = (*t)->read();
        ASSERT_TRUE(px.ok());
        EXPECT_TRUE(near(px->at(8, 8), {200, 100, 30, 255})) << format;
        EXPECT_TRUE(near(px->at(24, 24), {10, 60, 120, 255})) << format;  // the clear colour too
    }
    UiPassTarget empty;
    auto refused = ui->record(VK_NULL_HANDLE, *world.resource<UiDrawList>(), fonts(), empty);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, render::RenderErrorKind::InvalidInput);
}

TEST_F(UiPassTest, ImageClippedByACircularFrameAndCropped) {
    // Quadrants: red, green / blue, white.
    std::vector<std::byte> quad(16);
    const std::uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c) quad[i * 4 + c] = std::byte(colours[i][c]);
    render::Image picture = render::Image::rgba8(2, 2, quad);
    picture.sampler = render::SamplerDescriptor::nearest_clamp();
    const render::Handle<render::Image> image = images.add(picture);

    Node frame = box(8, 8, 48, 48);
    frame.overflow_x = frame.overflow_y = Overflow::Clip;
    const Entity f = world.spawn(frame, BorderRadius::all(BorderRadius::MAX));
    Node full;
    full.width = Val::percent(100);
    full.height = Val::percent(100);
    const Entity pic = world.spawn(full, ImageNode{image.id(), Color::white(), std::nullopt, {2, 2}});
    world.set_parent(pic, f);
    // Outside the frame: the top-right quadrant alone, tinted half.
    world.spawn(box(80, 16, 32, 32),
                ImageNode{image.id(), Color::linear_rgba(0.5f, 0.5f, 0.5f, 1), std::array<float, 4>{0.5f, 0, 1, 0.5f}, {}});
    // A square clip: a plain colour larger than its parent is cut at the parent's edges.
    Node square = box(114, 2, 12, 12);
    square.overflow_x = square.overflow_y = Overflow::Clip;
    const Entity sq = world.spawn(square);
    world.set_parent(world.spawn(box(-10, -10, 40, 40), BackgroundColor{Color::srgb_u8(255, 0, 255)}), sq);
    // An image nobody has is left out.
    world.spawn(box(0, 0, 4, 4), ImageNode{999, Color::white(), std::nullopt, {}});

    render::PixelImage px = draw({128, 64});
    EXPECT_EQ(last.skipped, 1u);
    EXPECT_EQ(last.image_uploads, 1u);
    EXPECT_TRUE(near(px.at(24, 24), {255, 0, 0, 255}));     // top-left quadrant inside the circle
    EXPECT_TRUE(near(px.at(40, 24), {0, 255, 0, 255}));
    EXPECT_TRUE(near(px.at(24, 40), {0, 0, 255, 255}));
    EXPECT_TRUE(near(px.at(40, 40), {255, 255, 255, 255}));
    EXPECT_TRUE(near(px.at(28, 10), {255, 0, 0, 255}));     // top of the circle
    EXPECT_TRUE(near(px.at(10, 10), {0, 0, 0, 255}));       // corners are cut away
    EXPECT_TRUE(near(px.at(54, 54), {0, 0, 0, 255}));
    EXPECT_TRUE(near(px.at(52, 12), {0, 0, 0, 255}));
    EXPECT_TRUE(near(px.at(96, 32), {0, 188, 0, 255}));     // cropped and tinted
    EXPECT_TRUE(near(px.at(81, 17), {0, 188, 0, 255}));
    EXPECT_TRUE(near(px.at(2, 2), {0, 0, 0, 255}));
    EXPECT_TRUE(near(px.at(114, 2), {255, 0, 255, 255}));
    EXPECT_TRUE(near(px.at(125, 13), {255, 0, 255, 255}));
    EXPECT_TRUE(near(px.at(126, 8), {0, 0, 0, 255}));
    EXPECT_TRUE(near(px.at(119, 14), {0, 0, 0, 255}));
    EXPECT_TRUE(near(px.at(113, 8), {0, 0, 0, 255}));

    // A changed image is uploaded again; an unchanged one is not.
    px = draw({128, 64});
    EXPECT_EQ(last.image_uploads, 0u);
    render::Image* changed = images.get_mut(image);
    ASSERT_NE(changed, nullptr);
    for (int c = 0; c < 3; ++c) changed->levels[0][c] = std::byte(c == 1 ? 255 : 0);  // top-left turns green
    px = draw({128, 64});
    EXPECT_EQ(last.image_uploads, 1u);
    EXPECT_TRUE(near(px.at(24, 24), {0, 255, 0, 255}));
}

TEST_F(UiPassTest, ImagesFromTheResolverComeFirst) {
    // A picture drawn by the pass itself, then shown as an image (a render-to-image target).
    auto source = UiOffscreenTarget::create(*device, 16, 16);
    ASSERT_TRUE(source.ok());
    UiDrawList list;
    DrawRect half;
    half.rect = {0, 0, 8, 16};
    half.color = Color::srgb_u8(255, 128, 0, 128).linear;
    list.items.push_back(half);
    UiPassTarget t = (*source)->pass_target(glm::vec4(0, 0, 0, 0));
    t.final_layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    auto recorded = device->immediate([&](VkCommandBuffer cmd) { EXPECT_TRUE(ui->record(cmd, list, fonts(), t).ok()); });
    ASSERT_TRUE(recorded.ok());
    (*source)->set_layout(t.final_layout);

    const render::Handle<render::Image> stored = images.add(render::Image::solid(1, 1, 0, 255, 0, 255));
    const std::uint64_t resolved_id = 77;
    ui->set_image_resolver([&](std::uint64_t id) -> std::optional<UiImageBinding> {
        if (id != resolved_id) return std::nullopt;
        return UiImageBinding{t.view, VK_NULL_HANDLE, 1, true};
    });
    world.spawn(box(0, 0, 32, 32), ImageNode{resolved_id, Color::white(), std::nullopt, {}});
    world.spawn(box(32, 0, 32, 32), ImageNode{stored.id(), Color::white(), std::nullopt, {}});
    const render::PixelImage px = draw({64, 32});
    EXPECT_EQ(last.skipped, 0u);
    // The source holds premultiplied colour: its half-transparent orange shows once, not squared.
    EXPECT_TRUE(near(px.at(4, 16), {188, 92, 0, 255}));
    EXPECT_TRUE(near(px.at(27, 16), {0, 0, 0, 255}));  // its transparent right half
    EXPECT_TRUE(near(px.at(48, 16), {0, 255, 0, 255}));   // the store still serves the rest
}

TEST_F(UiPassTest, TextSitsOnItsBaselineAndWrapsIntoTwoLines) {
    const FontHandle nunito = font("fonts/Nunito-Bold.ttf");
    struct Case {
        std::optional<float> width;
        size_t lines;
    };
    for (const Case& k : {Case{std::nullopt, 1}, Case{70.0f, 2}}) {
        Node n = box(4, 2, 0, 0);
        n.width = k.width ? Val::px(*k.width) : Val::auto_();
        n.height = Val::auto_();
        const Entity t =
            world.spawn(n, Text{"Hallo Welt"}, TextFont{nunito, 24}, TextColor{Color::srgb_u8(255, 255, 0)});
        const render::PixelImage px = draw({128, 64});
        const ComputedText* ct = world.get<ComputedText>(t);
        ASSERT_NE(ct, nullptr);
        ASSERT_EQ(ct->shaped.lines.size(), k.lines);
        const float top = world.get<ComputedNode>(t)->position.y;
        // Ink per band: from a line's top to its baseline (letters stand on it), and below the
        // baseline where only descenders reach.
        auto ink = [&](float y0, float y1) {
            int count = 0;
            for (int y = std::max(0, int(y0)); y < std::min(64, int(y1)); ++y)
                for (int x = 0; x < 128; ++x) {
                    const Rgba p = px.at(x, y);
                    if (p[0] > 128) {
                        ++count;
                        EXPECT_LT(p[2], 40) << "text is yellow, got " << text_of(p);
                    }
                }
            return count;
        };
        const float base0 = top + ct->shaped.lines[0].baseline;
        EXPECT_GT(ink(base0 - 6, base0), 60);        // "Hallo" stands on the first baseline
        EXPECT_EQ(ink(base0 + 1, base0 + 6), 0);     // no descenders in "Hallo Welt"
        EXPECT_EQ(ink(0, top), 0);
        const float line2 = top + ct->shaped.line_height + 1;
        const int second = ink(line2, line2 + ct->shaped.line_height - 2);
        if (k.lines == 2) EXPECT_GT(second, 60) << "\"Welt\" on the second line";
        else EXPECT_EQ(second, 0);
        EXPECT_EQ(last.atlas_uploads, k.lines == 1 ? 1u : 0u);  // the second case reuses the glyphs
        world.despawn(t);
    }
    // New glyphs change the atlas, which is uploaded again.
    world.spawn(box(0, 40, 100, 20), Text{"Quiz"}, TextFont{nunito, 24});
    draw({128, 64});
    EXPECT_EQ(last.atlas_uploads, 1u);
}

// Letters a face lacks come from its fallback face, and what no face has shows the last face's
// .notdef box: a Cyrillic or Korean name in the Latin-only title face is not dropped.
TEST_F(UiPassTest, LettersAFaceLacksComeFromItsFallback) {
    const FontHandle lilita = font("fonts/LilitaOne-Regular.ttf");
    const FontHandle nunito = font("fonts/Nunito-Bold.ttf");
    fonts().set_fallback(lilita, nunito);
    const ShapedText mixed = fonts().shape(lilita, 24, "\u0141\u0414\uae40", std::nullopt);
    ASSERT_EQ(mixed.lines.size(), 1u);
    const auto& g = mixed.lines[0].glyphs;
    ASSERT_EQ(g.size(), 3u);
    EXPECT_TRUE(g[0].font == lilita && g[0].glyph != 0) << "the title face has \u0141";
    EXPECT_TRUE(g[1].font == nunito && g[1].glyph != 0) << "\u0414 from the body face";
    EXPECT_TRUE(g[2].font == nunito && g[2].glyph == 0) << "\uae40 in no face: the body face's .notdef";
    EXPECT_GT(g[1].origin.x, g[0].origin.x);
    EXPECT_GT(g[2].origin.x, g[1].origin.x);

    // Ink in each letter's third of the picture.
    Node n = box(4, 4, 0, 0);
    n.width = Val::auto_();
    n.height = Val::auto_();
    const Entity t = world.spawn(n, Text{"\u0414 \uae40 \u0141"}, TextFont{lilita, 32}, TextColor{Color::srgb_u8(255, 255, 255)});
    const render::PixelImage px = draw({144, 48});
    const ComputedText* placed = world.get<ComputedText>(t);
    ASSERT_NE(placed, nullptr);
    const auto& letters = placed->shaped.lines[0].glyphs;
    ASSERT_EQ(letters.size(), 5u);
    for (std::size_t i : {std::size_t{0}, std::size_t{2}, std::size_t{4}}) {
        const int x0 = 4 + int(letters[i].origin.x);
        const int x1 = i + 1 < letters.size() ? 4 + int(letters[i + 1].origin.x) : 144;
        int ink = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = x0; x < x1; ++x) ink += px.at(x, y)[0] > 128 ? 1 : 0;
        EXPECT_GT(ink, 40) << "letter " << i;
    }
}

TEST_F(UiPassTest, GlobalZIndexOrdersRoots) {
    for (const bool red_on_top : {true, false}) {
        const Entity red =
            world.spawn(box(8, 8, 32, 32), BackgroundColor{Color::srgb_u8(255, 0, 0)}, GlobalZIndex{red_on_top ? 5 : -1});
        const Entity blue = world.spawn(box(24, 24, 32, 32), BackgroundColor{Color::srgb_u8(0, 0, 255)}, GlobalZIndex{0});
        const render::PixelImage px = draw({64, 64});
        EXPECT_TRUE(near(px.at(30, 30), red_on_top ? std::array{255, 0, 0, 255} : std::array{0, 0, 255, 255}))
            << red_on_top;
        EXPECT_TRUE(near(px.at(12, 12), {255, 0, 0, 255}));
        EXPECT_TRUE(near(px.at(50, 50), {0, 0, 255, 255}));
        world.despawn(red);
        world.despawn(blue);
    }
}

TEST_F(UiPassTest, BoxShadowFallsBehindAndFadesWithBlur) {
    struct Case {
        float blur;
        bool soft;
    };
    for (const Case& k : {Case{0, false}, Case{8, true}}) {
        const Entity e = world.spawn(box(20, 20, 24, 24), BackgroundColor{Color::srgb_u8(0, 0, 255)},
                    BoxShadow{Color::srgba(0, 0, 0, 1), {8, 8}, 0, k.blur});
        const render::PixelImage px = draw({64, 64}, Color::white());
        EXPECT_TRUE(near(px.at(30, 30), {0, 0, 255, 255}));     // the box covers its shadow
        EXPECT_TRUE(near(px.at(5, 5), {255, 255, 255, 255}));   // far away
        const int deep = px.at(47, 47)[0], edge = px.at(51, 40)[0], beyond = px.at(54, 40)[0];
        if (!k.soft) {
            EXPECT_LT(deep, 4);
            EXPECT_LT(edge, 4);      // the shadow's last column
            EXPECT_GT(beyond, 251);  // a hard edge
        } else {
            EXPECT_LT(deep, 110);     // mostly dark under the box's corner
            EXPECT_GT(deep, 20);
            EXPECT_GT(edge, deep);    // lighter towards the edge
            EXPECT_GT(beyond, edge);
            EXPECT_LT(beyond, 250);   // the blur reaches past the edge
            EXPECT_GT(px.at(61, 40)[0], beyond);
        }
        world.despawn(e);
    }
}

TEST_F(UiPassTest, GradientsAndTransforms) {
    BackgroundGradient to_right;
    to_right.angle = std::numbers::pi_v<float> / 2;
    to_right.stops = {{Color::srgb_u8(255, 0, 0), 0, std::nullopt}, {Color::srgb_u8(0, 0, 255), 1, std::nullopt}};
    world.spawn(box(0, 0, 64, 8), to_right);
    BackgroundGradient hinted = to_right;
    hinted.stops[0].hint = 0.1f;  // half way already at a tenth
    world.spawn(box(0, 8, 64, 8), hinted);
    BackgroundGradient radial;
    radial.kind = BackgroundGradient::Kind::Radial;
    radial.stops = {{Color::white(), 0, std::nullopt}, {Color::srgba(0, 0, 0, 0), 0.5f, std::nullopt}};
    world.spawn(box(0, 16, 32, 32), radial);
    // A bar turned a quarter about its centre stands upright.
    world.spawn(box(36, 36, 24, 4), BackgroundColor{Color::srgb_u8(0, 255, 0)},
                UiTransform{{1, 1}, std::numbers::pi_v<float> / 2});
    const render::PixelImage px = draw({64, 64});
    // Mixed in linear light: a 1/128 share of blue is already sRGB 22.
    EXPECT_TRUE(near(px.at(0, 4), {255, 0, 22, 255}));
    EXPECT_TRUE(near(px.at(63, 4), {22, 0, 255, 255}));
    const Rgba mid = px.at(32, 4), mid_hinted = px.at(32, 12);
    EXPECT_GT(mid[0], 100);
    EXPECT_GT(mid[2], 100);
    EXPECT_GT(mid_hinted[2], mid[2] + 20) << text_of(mid_hinted);  // nearer the second colour
    EXPECT_TRUE(near(px.at(16, 32), {255, 255, 255, 255}, 12));  // radial centre
    EXPECT_TRUE(near(px.at(1, 17), {0, 0, 0, 255}));             // past the last stop
    EXPECT_TRUE(near(px.at(48, 30), {0, 255, 0, 255}));          // rotated: above the centre
    EXPECT_TRUE(near(px.at(38, 38), {0, 0, 0, 255}));            // and no longer at its old ends
}

// Gradients of up to four stops carry them to the pixels flat; in a clip they come from the stop
// buffer. A clip that cuts nothing leaves the pixels those of the unclipped gradient, whatever the
// stop count (one to six, hints and stops out of order included).
TEST_F(UiPassTest, GradientStopsGiveTheSamePixelsFlatAndFromTheBuffer) {
    const std::vector<GradientStop> all = {
        {Color::srgba(1.0f, 0.2f, 0.1f, 1.0f), 0.1f, 0.3f},  {Color::srgba(0.1f, 0.9f, 0.3f, 0.8f), 0.35f, std::nullopt},
        {Color::srgba(0.2f, 0.3f, 1.0f, 0.6f), 0.3f, 0.7f},  {Color::srgba(0.9f, 0.9f, 0.2f, 1.0f), 0.6f, std::nullopt},
        {Color::srgba(0.5f, 0.1f, 0.7f, 0.4f), 0.8f, 0.5f},  {Color::srgba(0.0f, 0.6f, 0.6f, 1.0f), 0.95f, std::nullopt}};
    // One band of 64 rows per stop count: the unclipped pair above, the clipped pair below.
    for (std::size_t count = 1; count <= all.size(); ++count) {
        BackgroundGradient across;
        across.angle = 1.1f;
        across.stops.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count));
        BackgroundGradient round = across;
        round.kind = BackgroundGradient::Kind::Radial;
        round.center = {0.3f, 0.6f};
        const float band = 64.0f * float(count - 1);
        Node frame = box(0, band + 32, 64, 32);
        frame.overflow_x = frame.overflow_y = Overflow::Clip;
        for (const Entity holder : {world.spawn(box(0, band, 64, 32)), world.spawn(frame)}) {
            world.set_parent(world.spawn(box(4, 2, 28, 28), across), holder);
            world.set_parent(world.spawn(box(34, 2, 28, 28), round), holder);
        }
    }
    const render::PixelImage px = draw({64, 64 * std::uint32_t(all.size())});
    for (std::uint32_t count = 1; count <= all.size(); ++count) {
        SCOPED_TRACE(count);
        const std::uint32_t band = 64 * (count - 1);
        for (std::uint32_t y = band; y < band + 32; ++y)
            for (std::uint32_t x = 0; x < 64; ++x) ASSERT_EQ(px.at(x, y), px.at(x, y + 32)) << x << ", " << y;
        EXPECT_NE(px.at(18, band + 16), px.at(0, band));  // the gradients are drawn
    }
}

// A fill, a picture and a see-through gradient that each hold the whole target take the short form
// of the shader; the pixels are those the general form draws where the same items do not hold it.
TEST_F(UiPassTest, ItemsHoldingTheTargetDrawTheSamePixelsInTheShortForm) {
    std::vector<std::byte> texels(4 * 4 * 4);
    for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = std::byte(static_cast<std::uint8_t>(37 * i + 11));
    render::Image picture = render::Image::rgba8(4, 4, texels);
    const render::Handle<render::Image> image = images.add(picture);
    world.spawn(box(-10, -10, 90, 90), BackgroundColor{Color::srgb_u8(20, 40, 200)});
    world.spawn(box(-3, -7, 75, 80), ImageNode{image.id(), Color::linear_rgba(1, 0.8f, 0.6f, 0.9f), std::nullopt, {4, 4}});
    BackgroundGradient shade;
    shade.stops = {{Color::srgba(0.03f, 0.06f, 0.15f, 0.95f), 0, 0.5f}, {Color::srgba(0.03f, 0.06f, 0.15f, 0), 0.6f, 0.5f}};
    world.spawn(box(0, 0, 64, 64), shade);
    const render::PixelImage short_form = draw({64, 64});
    EXPECT_EQ(last.covering, 3u);
    const render::PixelImage general = draw({100, 100});
    EXPECT_EQ(last.covering, 0u);
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x)
            ASSERT_EQ(short_form.at(x, y), general.at(x, y)) << x << ", " << y;
}

TEST_F(UiPassTest, TurnedParentTurnsAndCutsItsChildren) {
    // x 16..48, y 24..40 turned a quarter about (32, 32): x 24..40, y 16..48 on screen, (x, y) of its
    // frame at (64 - y, x).
    Node bar = box(16, 24, 32, 16);
    bar.overflow_x = bar.overflow_y = Overflow::Clip;
    const Entity parent = world.spawn(bar, BackgroundColor{Color::srgb_u8(0, 0, 255)},
                                      UiTransform{{1, 1}, std::numbers::pi_v<float> / 2});
    // x 8..24, y 24..32 in its parent's frame: the half left of x 16 is cut away.
    world.set_parent(world.spawn(box(-8, 0, 16, 8), BackgroundColor{Color::srgb_u8(0, 255, 0)}), parent);
    // A turned child of an unturned clipping parent (x 0..16, y 48..64) is cut in its parent's frame:
    // laid out at x -8..24, y 54..58, it stands at x 6..10, y 40..72.
    Node frame = box(0, 48, 16, 16);
    frame.overflow_x = frame.overflow_y = Overflow::Clip;
    const Entity still = world.spawn(frame);
    world.set_parent(world.spawn(box(-8, 6, 32, 4), BackgroundColor{Color::srgb_u8(0, 255, 0)},
                                 UiTransform{{1, 1}, std::numbers::pi_v<float> / 2}),
                     still);
    const render::PixelImage px = draw({64, 64});
    EXPECT_TRUE(near(px.at(8, 50), {0, 255, 0, 255}));
    EXPECT_TRUE(near(px.at(8, 44), {0, 0, 0, 255}));  // above its parent
    EXPECT_TRUE(near(px.at(13, 56), {0, 0, 0, 255}));  // laid out there, turned away
    EXPECT_TRUE(near(px.at(36, 20), {0, 255, 0, 255}));  // the kept half, turned with the parent
    EXPECT_TRUE(near(px.at(36, 12), {0, 0, 0, 255}));    // the cut half, outside the turned parent
    EXPECT_TRUE(near(px.at(20, 28), {0, 0, 0, 255}));    // where the child was laid out
    EXPECT_TRUE(near(px.at(28, 40), {0, 0, 255, 255}));  // the parent beside it
}

}  // namespace
