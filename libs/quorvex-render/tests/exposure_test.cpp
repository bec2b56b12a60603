// Eye adaptation: the compensation curve's points and quantisation, the camera's automatic
// exposure set from EyeAdaptation on every change, the off switch and a refused curve.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/ecs.hpp"
#include "engine/render/renderer.hpp"
#include "quorvex_render/exposure.hpp"
#include "support/data.hpp"

namespace quorvex_render::exposure {
namespace {

namespace render = engine::render;
using Points = std::vector<glm::vec2>;

// Copies the points into a vector, so the tests can ask for their number and compare them whole
// with the points of a camera's curve.
Points points_of(const EyeAdaptation& eye) {
    const auto p = curve_points(eye);
    return {p.begin(), p.end()};
}

// Each point comes from the fields rounded to 1/64. With the defaults the dark bend is -3.25, the
// point 1.75 before it is (-5, -5 + 1.75 lift), and the ends are -12 + 1.75 = -10.25 and 8 - 1 dim
// = 7. The fifth point sits 1.25 past the bright bend: x = 1.5, y = 1.5 - 1 = 0.5.
TEST(EyeAdaptation, CurvePoints) {
    struct Case {
        const char* name;
        EyeAdaptation eye;
        Points want;
    };
    EyeAdaptation raised;
    raised.bright_above = -4.0f;
    EyeAdaptation half_step;
    // 0.0078125 * 64 is exactly 0.5 steps and becomes 1/64, while 0.0078 * 64 = 0.4992 steps
    // becomes 0.
    half_step.lift = 0.0078125f;
    EyeAdaptation below_half;
    below_half.lift = 0.0078f;
    // The lower bound for bright_above uses dark_below before rounding: -1/128 + 0.5 is 31.5 steps
    // and rounds to 32/64 = 0.5. Starting from the rounded -1/64 would give 31/64 instead. For
    // dim, 0.3 * 64 = 19.2 steps, hence 19/64.
    EyeAdaptation odd;
    odd.dark_below = -1.0f / 128.0f;  // -0.5 steps round away from zero
    odd.dim = 0.3f;
    const Case cases[] = {
        {"the game's values", EyeAdaptation{},
         {{-12, -10.25f}, {-5, -3.25f}, {-3.25f, -3.25f}, {0.25f, 0.25f}, {1.5f, 0.5f}, {8, 7}}},
        {"bright_above raised to dark_below + 0.5", raised,
         {{-12, -10.25f}, {-5, -3.25f}, {-3.25f, -3.25f}, {-2.75f, -2.75f}, {-1.5f, -2.5f}, {8, 7}}},
        {"half a step rounds up", half_step,
         {{-12, -12 + 1 / 64.0f}, {-5, -5 + 1 / 64.0f}, {-3.25f, -3.25f}, {0.25f, 0.25f}, {1.5f, 0.5f}, {8, 7}}},
        {"less than half a step rounds to 0", below_half,
         {{-12, -12}, {-5, -5}, {-3.25f, -3.25f}, {0.25f, 0.25f}, {1.5f, 0.5f}, {8, 7}}},
        {"halves away from zero, dim in 1/64 steps", odd,  // B = q(-1/128 + 0.5) = 0.5
         {{-12, -10.25f},
          {-1.75f - 1 / 64.0f, -1 / 64.0f},
          {-1 / 64.0f, -1 / 64.0f},
          {0.5f, 0.5f},
          {1.75f, 1.75f - 19 / 64.0f},
          {8, 8 - 19 / 64.0f}}},
    };
    for (const Case& c : cases) {
        const Points got = points_of(c.eye);
        // The size has to match before the loop, which indexes both lists by the same i.
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_FLOAT_EQ(got[i].x, c.want[i].x) << c.name << " point " << i + 1;
            EXPECT_FLOAT_EQ(got[i].y, c.want[i].y) << c.name << " point " << i + 1;
        }
    }
}

// Comparisons with NaN are false, so a minimum or maximum may return either operand depending on
// their order. This pins the outcome to dark_below + 0.5 = 0.5, which also differs from the
// default 0.25.
TEST(EyeAdaptation, NanBrightAboveTakesTheRaisedValue) {
    EyeAdaptation eye;
    eye.dark_below = 0.0f;
    eye.bright_above = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FLOAT_EQ(curve_points(eye)[3].x, 0.5f);
}

// The warning for a refused curve contains this text, so its format matters there too: whole
// numbers keep their ".0", and NaN and infinities have fixed spellings.
TEST(EyeAdaptation, DebugForm) {
    EXPECT_EQ(debug_form(EyeAdaptation{}),
              "EyeAdaptation { dark_below: -3.25, lift: 1.75, bright_above: 0.25, dim: 1.0, speed_brighten: 1.6, "
              "speed_darken: 1.6 }");
    EyeAdaptation odd;
    odd.dark_below = std::numeric_limits<float>::quiet_NaN();
    odd.lift = -std::numeric_limits<float>::infinity();
    odd.dim = -2.0f;
    EXPECT_EQ(debug_form(odd), "EyeAdaptation { dark_below: NaN, lift: -inf, bright_above: 0.25, dim: -2.0, "
                               "speed_brighten: 1.6, speed_darken: 1.6 }");
}

// Sets an environment variable for the life of the object and restores the earlier value.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before set() runs, because the pointer from getenv may not
        // survive a change to the environment.
        if (const char* old = std::getenv(name)) old_ = old;
        set(value);
    }
    // A variable that was absent before is removed again, not left behind with an empty value.
    ~ScopedEnv() { set(old_ ? old_->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const char* value) {
#ifdef _WIN32
        // On Windows an empty value removes the variable, so null means "unset" in both branches.
        _putenv_s(name_, value ? value : "");
#else
        if (value) setenv(name_, value, 1);
        else unsetenv(name_);
#endif
    }
    // Held as a bare pointer, so the name must outlive the object.
    const char* name_;
    std::optional<std::string> old_;
};

// A headless app (no renderer: the curve stays inline) with one camera.
struct EyeApp {
    engine::App app;
    engine::Entity camera;
    EyeApp() {
        add_exposure(app);
        camera = app.world().spawn(render::Camera{});
    }
    // Valid only once EyeAdaptation has been inserted on the camera, since the pointer is
    // dereferenced at once.
    EyeAdaptation& eye() { return *app.world().get_mut<EyeAdaptation>(camera); }
    const std::optional<render::AutoExposure>& settings() { return app.world().get<render::Camera>(camera)->auto_exposure; }
};

TEST(EyeAdaptation, SetsTheCameraOnEveryChange) {
    ScopedEnv on(EYE_VARIABLE, "1");
    EyeApp t;
    t.app.update();
    EXPECT_FALSE(t.settings()) << "nothing without EyeAdaptation";
    t.app.world().insert(t.camera, EyeAdaptation{});
    t.app.update();
    ASSERT_TRUE(t.settings());
    // This reference points into the camera's component, so it is read only before the next update
    // can replace the settings.
    const render::AutoExposure& s = *t.settings();
    // The range has the same limits as the x values of the curve's first and last points.
    EXPECT_EQ(s.range, glm::vec2(-12.0f, 8.0f));
    EXPECT_EQ(s.filter, glm::vec2(0.1f, 0.9f));
    EXPECT_FLOAT_EQ(s.speed_brighten, 1.6f);
    EXPECT_FLOAT_EQ(s.speed_darken, 1.6f);
    EXPECT_FLOAT_EQ(s.exponential_transition_distance, 1.5f);
    EXPECT_FALSE(s.compensation_curve_asset.valid()) << "no renderer: the curve is inline";
    EXPECT_EQ(s.compensation_curve.points(), points_of(EyeAdaptation{}));

    // Frames without a change leave the settings alone.
    t.app.world().get_mut<render::Camera>(t.camera)->auto_exposure->speed_brighten = 9.0f;
    // 9.0 is a marker that the component would not produce: if it survives the update, nothing was
    // rewritten.
    t.app.update();
    EXPECT_FLOAT_EQ(t.settings()->speed_brighten, 9.0f);

    // A change of the darkening speed alone reinserts everything.
    t.eye().speed_darken = 0.5f;
    t.app.update();
    EXPECT_FLOAT_EQ(t.settings()->speed_darken, 0.5f);
    // The marker is gone although only speed_darken changed, which shows the settings are replaced
    // as a whole.
    EXPECT_FLOAT_EQ(t.settings()->speed_brighten, 1.6f);
}

TEST(EyeAdaptation, OffSwitchSkipsChangesMadeWhileSet) {
    EyeApp t;
    {
        ScopedEnv off(EYE_VARIABLE, "0");
        t.app.world().insert(t.camera, EyeAdaptation{});
        t.app.update();
        EXPECT_FALSE(t.settings());
    }
    // The variable has its earlier value again, but the insertion counted as handled in the
    // switched-off frame. Only a further change, like the one to lift below, brings the settings
    // in.
    t.app.update();
    EXPECT_FALSE(t.settings()) << "the change was seen while switched off";
    {
        ScopedEnv other(EYE_VARIABLE, "00");
        t.eye().lift = 2.0f;
        t.app.update();
        ASSERT_TRUE(t.settings()) << "only exactly \"0\" switches off";
        // The first point shows that the new lift arrived: -12 + 2 = -10.
        EXPECT_FLOAT_EQ(t.settings()->compensation_curve.points()[0].y, -10.0f);
    }
}

TEST(EyeAdaptation, RefusedCurveKeepsTheSettingsAndWarns) {
    ScopedEnv on(EYE_VARIABLE, "1");
    support::data::LogCapture log("quorvex_render::exposure");
    EyeApp t;
    t.app.world().insert(t.camera, EyeAdaptation{});
    t.app.update();
    ASSERT_TRUE(t.settings());
    t.eye().dim = std::numeric_limits<float>::infinity();
    // Changed together with the bad dim to show that a refusal applies nothing: the valid new
    // speed is dropped too.
    t.eye().speed_darken = 7.0f;
    t.app.update();
    EXPECT_FLOAT_EQ(t.settings()->speed_darken, 1.6f) << "the old settings stay";
    EXPECT_EQ(log.count_prefix("warning exposure: no curve for EyeAdaptation { dark_below: -3.25, lift: 1.75, "
                               "bright_above: 0.25, dim: inf, speed_brighten: 1.6, speed_darken: 7.0 }"),
              1u)
        << log.joined();
}

}  // namespace
}  // namespace quorvex_render::exposure
