/*
 * Flies a camera through the shots of a Cinematic, with fades to black and crossfades between
 * shots. Each frame play_cinematics poses the camera from the current shot, while a second camera
 * draws the other shot of a crossfade into a picture laid over the view. The Cinematic holds the
 * shared state: time, per-shot states, the spawned entities and the camera settings saved on the
 * first frame. A flight ends through end_flight, called by finish_cinematic or by the removal
 * observer. Because end_flight clears what it has undone, the second of two such calls changes
 * nothing.
 */
#include "quorvex_render/cinematic/player.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include <glm/geometric.hpp>

#include "quorvex_render/collision.hpp"

namespace quorvex_render::cinematic {

using engine::render::Camera;
using engine::render::PerspectiveProjection;
using engine::ui::Color;

// An entity without a parent is read from its local transform, which is already right for this
// frame. A child needs the global matrix, which play_cinematics reads before this frame's
// propagation. An entity the query does not match gives no pose.
std::optional<AnchorPose> target_pose(const PosedEntities& entities, engine::Entity entity) {
    auto row = entities.get(entity);
    if (!row) return std::nullopt;
    const auto& [local, parent, global] = *row;
    if (!parent) return anchor_pose(local.translation, local.rotation);
    const glm::mat3 m(global.matrix);
    // The columns are brought to length 1 because the quaternion conversion expects a pure
    // rotation; a scale of 2 would otherwise leak into the result.
    const glm::mat3 unscaled(glm::normalize(m[0]), glm::normalize(m[1]), glm::normalize(m[2]));
    return anchor_pose(global.translation(), glm::normalize(glm::quat_cast(unscaled)));
}

// Moves the eye along the line from look to eye until walls leave it free, closing in and letting
// out at different rates. The distance eases exponentially, so the result hardly depends on the
// frame rate: from 10 towards a wanted 4 with rate * dt = 0.693, half the gap closes and the
// distance is 7. A dt of 0 holds it still.
glm::vec3 pull_in(const sight::ViewWalls& walls, ShotState& state, glm::vec3 eye, glm::vec3 look, float dt) {
    const float free = collision::camera_clearance(walls, look, eye);
    const float d = glm::length(eye - look);
    const float wanted = std::min(d, std::max(NEAREST_PULL_IN, free));
    // The first call has no earlier distance and starts at the wanted one, without a glide.
    const float prev = state.distance_known ? state.distance : wanted;
    const float rate = prev > wanted ? PULL_IN_RATE : LET_OUT_RATE;
    const float dist = prev + (1.0f - std::exp(-rate * dt)) * (wanted - prev);
    state.distance = dist;
    state.distance_known = true;
    const float inv = 1.0f / d;
    // An eye at the look point makes the inverse infinite, and the scaling below would then give
    // NaN; the look point is returned instead.
    if (!std::isnormal(inv)) return look;
    return look + (eye - look) * dist * inv;
}

glm::quat camera_rotation(glm::vec3 eye, glm::vec3 look, float roll) {
    const glm::vec3 dir = look - eye;
    glm::quat q(1.0f, 0.0f, 0.0f, 0.0f);
    const float len2 = glm::dot(dir, dir);
    // Points closer than 0.0001 give no direction, so the rotation stays at identity plus roll.
    if (len2 > 0.00000001f) {
        // Within about 2.6 degrees of vertical the Y axis is almost parallel to the view and
        // cannot serve as up, so -Z takes its place.
        const glm::vec3 up = std::abs(dir.y) / std::sqrt(len2) > 0.999f ? glm::vec3(0, 0, -1) : glm::vec3(0, 1, 0);
        engine::Transform t;
        t.translation = eye;
        t.look_at(look, up);
        q = t.rotation;
    }
    // Multiplying on the right applies the roll about the camera's own view axis, after it has
    // been aimed.
    return q * glm::angleAxis(-roll, glm::vec3(0, 0, 1));
}

namespace {

void orient(engine::Transform& transform, const ShotPose& pose) {
    transform.translation = pose.eye;
    transform.rotation = camera_rotation(pose.eye, pose.look, pose.roll);
    transform.scale = glm::vec3(1.0f);
}

// A shot without a field of view keeps the current one, and a projection that is not perspective
// is left alone.
void set_fov(Camera& camera, const ShotPose& pose) {
    if (!pose.fov) return;
    if (auto* p = std::get_if<PerspectiveProjection>(&camera.projection)) p->fov_y = *pose.fov;
}

float opacity_at(const Cinematic& flight, float t) {
    auto at = flight.shot_at(t);
    return at ? fade_opacity(flight.shots[at->current], at->local) : 0.0f;
}

// Steps 1 to 3 of the ending: the spawned entities go, the see-through eye is freed, the saved
// camera settings come back.
void end_flight(engine::Commands& cmds, engine::Entity self, Cinematic& flight, Camera* camera,
                camera::OrbitCamera* orbit, see_through::SeeThrough* see) {
    if (flight.fade_overlay) cmds.entity(*flight.fade_overlay).despawn();
    flight.fade_overlay.reset();
    // The cross overlay is spawned together with the cross camera, so cross_camera alone tells
    // whether both exist.
    if (flight.cross_camera) {
        cmds.entity(*flight.cross_camera).despawn();
        cmds.entity(flight.cross_overlay).despawn();
        flight.cross_camera.reset();
        // Released only while this flight holds it, so that another camera's claim survives.
        if (see && see->camera == self) see->camera.reset();
    }
    if (flight.saved != Saved::NotYet) {
        if (flight.saved == Saved::WithFov && camera)
            if (auto* p = std::get_if<PerspectiveProjection>(&camera->projection)) p->fov_y = flight.saved_fov;
        // An orbit camera that was not there when the settings were saved keeps its own control
        // flag.
        if (orbit && flight.saved_orbit != SavedOrbit::NoOrbit) orbit->user_control = flight.saved_orbit == SavedOrbit::On;
        // Marks the settings as given back, so a second ending restores nothing over later
        // changes.
        flight.saved = Saved::NotYet;
    }
}

// The physical size of what the camera draws into; none while it is not known.
std::optional<glm::uvec2> target_size(const Camera& camera, const PrimaryWindows& windows,
                                      engine::render::Renderer* renderer) {
    if (std::holds_alternative<engine::render::WindowTarget>(camera.target)) {
        for (auto [window] : windows)
            return glm::uvec2(window.resolution.physical_width, window.resolution.physical_height);
        return std::nullopt;
    }
    const auto& handle = std::get<engine::render::Handle<engine::render::Image>>(camera.target);
    if (!renderer) return std::nullopt;
    if (const auto* image = renderer->images().get(handle)) return glm::uvec2(image->width, image->height);
    return std::nullopt;
}

}  // namespace

// Ends the flight and, with hand_back and a final look, sets the orbit camera so that it continues
// from the last view. An eye at offset (0,3,4) from the look point gives distance 5, pitch
// asin(0.6) and yaw 0. Below 0.001 the offset has no usable direction and the orbit is left as it
// is.
void finish_cinematic(engine::Commands& cmds, engine::Entity self, Cinematic& flight, const engine::Transform& transform,
                      Camera* projection, camera::OrbitCamera* orbit, see_through::SeeThrough* see,
                      std::optional<glm::vec3> final_look) {
    end_flight(cmds, self, flight, projection, orbit, see);
    if (orbit && flight.hand_back && final_look) {
        const glm::vec3 d = transform.translation - *final_look;
        const float len = glm::length(d);
        if (len > 0.001f) {
            orbit->target = *final_look;
            orbit->distance = len;
            // Rounding can push the ratio just past 1, where asin gives NaN.
            orbit->pitch = std::asin(std::clamp(d.y / len, -1.0f, 1.0f));
            orbit->yaw = std::atan2(d.x / len, d.z / len);
        }
    }
    cmds.entity(self).remove<Cinematic>();
}

// Covers a Cinematic taken off from elsewhere as well as the removal queued by finish_cinematic.
// It works on a copy, since the component is leaving, and passes null for a camera or orbit the
// entity does not have.
void end_removed_flight(engine::On<engine::Remove<Cinematic>> removed, engine::Query<const Cinematic> flights,
                        engine::Query<Camera, engine::Opt<camera::OrbitCamera>> cameras,
                        std::optional<engine::ResMut<see_through::SeeThrough>> see, engine::Commands cmds) {
    auto row = flights.get(removed.target());
    if (!row) return;
    Cinematic left = std::get<0>(*row);
    Camera* camera = nullptr;
    camera::OrbitCamera* orbit = nullptr;
    auto cam_row = cameras.get(removed.target());
    if (cam_row) {
        camera = &*std::get<0>(*cam_row);
        if (std::get<1>(*cam_row)) orbit = &*std::get<1>(*cam_row);
    }
    end_flight(cmds, removed.target(), left, camera, orbit, see ? &**see : nullptr);
}

void play_cinematics(std::optional<engine::Res<engine::Time>> time, FlightCameras cameras, CrossCameras crosses,
                     OverlayNodes overlays, PosedEntities posed, PrimaryWindows windows,
                     std::optional<engine::ResMut<see_through::SeeThrough>> see,
                     std::optional<engine::Res<sight::ViewWalls>> walls,
                     std::optional<engine::Res<engine::render::RenderContext>> ctx, engine::Commands cmds) {
    const float dt = time ? (*time)->delta_secs() : 0.0f;  // no clock: the flight holds still
    const PoseLookup lookup = [&posed](engine::Entity e) { return target_pose(posed, e); };
    engine::render::Renderer* renderer = ctx && (*ctx)->renderer ? (*ctx)->renderer.get() : nullptr;
    see_through::SeeThrough* settings = see ? &**see : nullptr;

    for (auto [self, flight_mut, transform_mut, camera_mut, orbit_mut, lighting] : cameras) {
        Cinematic& flight = *flight_mut;
        engine::Transform& transform = *transform_mut;
        Camera& camera = *camera_mut;
        camera::OrbitCamera* orbit = orbit_mut ? &*orbit_mut : nullptr;

        // Runs once for a flight, before anything below changes the field of view or the orbit
        // control; saved later, the flight's own values would be restored at the end.
        if (flight.saved == Saved::NotYet) {
            if (const auto* p = std::get_if<PerspectiveProjection>(&camera.projection)) {
                flight.saved = Saved::WithFov;
                flight.saved_fov = p->fov_y;
            } else {
                flight.saved = Saved::WithoutFov;
            }
            flight.saved_orbit = orbit ? (orbit->user_control ? SavedOrbit::On : SavedOrbit::Off) : SavedOrbit::NoOrbit;
            engine::ui::Node node;
            node.width = engine::ui::Val::percent(100);
            node.height = engine::ui::Val::percent(100);
            // Spawned with the opacity of the current time, so a flight that opens in black does
            // not flash the scene first.
            flight.fade_overlay =
                cmds.spawn(node, engine::ui::BackgroundColor{Color::linear_rgba(0, 0, 0, opacity_at(flight, flight.time))},
                           engine::ui::GlobalZIndex{FADE_Z}, CinematicOverlay{})
                    .id();
        }

        const float total = flight.total_secs();
        const bool finished = flight.time > total || flight.shots.empty();
        // Time is held at the end, so a frame that oversteps still shows the final pose before the
        // flight finishes.
        const float t = std::min(flight.time, total);
        const std::optional<ShotAt> at = flight.shot_at(t);
        // No shot covers the time, so there is no look point and the orbit gets no new view.
        if (!at) {
            finish_cinematic(cmds, self, flight, transform, &camera, orbit, settings, std::nullopt);
            continue;
        }

        // Which shot the cross camera flies, when it is needed.
        const std::size_t c = at->current;
        const std::vector<float> starts = flight.shot_starts();
        // During a crossfade the second camera flies the previous shot. Shortly before one it
        // already flies the current shot at weight 0, so the picture is being drawn unseen by the
        // time the fade starts; at the cut that shot becomes the previous one and the camera
        // carries on.
        std::optional<std::size_t> fly;
        float weight = 0.0f;
        if (at->cross) {
            fly = at->cross->previous;
            weight = at->cross->weight;
        } else if (c + 1 < flight.shots.size() && flight.shots[c + 1].cross > 0.0f &&
                   t >= starts[c + 1] - PREWARM_SECS) {
            fly = c;
        }
        if (!fly) {
            if (flight.cross_camera) {
                cmds.entity(*flight.cross_camera).despawn();
                cmds.entity(flight.cross_overlay).despawn();
                flight.cross_camera.reset();
                if (settings && settings->camera == self) settings->camera.reset();
            }
        } else if (flight.cross_camera) {
            flight.cross_shot = *fly;
        } else {
            glm::uvec2 size = target_size(camera, windows, renderer)
                                  .value_or(glm::uvec2(DEFAULT_TARGET_WIDTH, DEFAULT_TARGET_HEIGHT));
            // Keeps both sides of the picture at 1 pixel or more when the window reports 0.
            size = glm::max(size, glm::uvec2(1));
            engine::render::Handle<engine::render::Image> picture;
            if (renderer) picture = renderer->images().add(engine::render::Image::target(size.x, size.y));
            // Copies the main camera for its projection and settings, then changes what must
            // differ: its order comes one lower, it draws into the picture, and it has neither the
            // viewport nor the id of the original.
            Camera cross = camera;
            cross.order = camera.order - 1;
            cross.active = true;
            cross.target = picture;
            cross.viewport.reset();
            cross.deband_dither = false;
            cross.id = 0;
            auto spawned = cmds.spawn(cross, transform, engine::GlobalTransform{transform.to_matrix()}, CrossCamera{});
            if (lighting) spawned.insert(sky::WorldLighting(*lighting));
            engine::ui::Node node;
            node.width = engine::ui::Val::percent(100);
            node.height = engine::ui::Val::percent(100);
            engine::ui::ImageNode image;
            image.image = picture.id();
            image.tint = Color::linear_rgba(1, 1, 1, weight);
            image.image_size = glm::vec2(size);
            flight.cross_overlay =
                cmds.spawn(node, image, engine::ui::GlobalZIndex{PICTURE_Z}, CinematicOverlay{}).id();
            flight.cross_camera = spawned.id();
            flight.cross_shot = *fly;
            if (settings) settings->camera = self;
        }

        // The main camera flies the current shot.
        ShotPose pose = flight.shots[c].pose_at(flight.states[c], at->local, dt, lookup);
        // Only shots with a lag are pulled in from walls; the others keep the eye they were given.
        if (walls && flight.shots[c].lag > 0.0f) pose.eye = pull_in(**walls, flight.states[c], pose.eye, pose.look, dt);
        orient(transform, pose);
        set_fov(camera, pose);
        // The orbit's target follows the look point and its control stays off until end_flight
        // puts the saved flag back.
        if (orbit) {
            orbit->target = pose.look;
            orbit->user_control = false;
        }

        if (flight.cross_camera) {
            const std::size_t k = flight.cross_shot;
            // Before a crossfade the shot's local time is counted from its own start: a shot
            // starting at 4 s is at 2 s when t is 6.
            const float local = at->cross ? at->cross->previous_local : t - starts[k];
            if (auto row = crosses.get(*flight.cross_camera)) {
                auto& [cross_transform, cross_camera] = *row;
                const ShotPose cross_pose = flight.shots[k].pose_at(flight.states[k], local, dt, lookup);
                orient(*cross_transform, cross_pose);
                set_fov(*cross_camera, cross_pose);
            }
            if (auto node = overlays.get(flight.cross_overlay); node && std::get<1>(*node))
                std::get<1>(*node)->tint = Color::linear_rgba(1, 1, 1, weight);
        }
        if (flight.fade_overlay) {
            if (auto node = overlays.get(*flight.fade_overlay); node && std::get<0>(*node))
                std::get<0>(*node)->color = Color::linear_rgba(0, 0, 0, opacity_at(flight, t));
        }

        // Finishing comes after posing, because the hand-back reads the final eye from transform
        // and the final look from pose. Time advances last, so the first frame shows the flight's
        // starting time.
        if (finished) finish_cinematic(cmds, self, flight, transform, &camera, orbit, settings, pose.look);
        else flight.time += dt;
    }
}

void register_cinematics(engine::App& app) {
    // After the orbit steering, so that the flight's transform overwrites it; before propagation
    // and UI, so that both see this frame's pose and tints.
    app.add_systems(engine::POST_UPDATE, engine::sys<&play_cinematics>()
                                             .after<&camera::steer_orbit_cameras>()
                                             .before(engine::TRANSFORM_PROPAGATE)
                                             .before(engine::ui::UI_SYSTEMS));
    app.add_observer(&end_removed_flight);
}

}  // namespace quorvex_render::cinematic
