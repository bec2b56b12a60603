/*
 * Exercises the engine's services through small self-contained cases: plugins, run loop, messages,
 * observers, parent links, transforms, clocks, task pools, embedded files, profiling, panics and
 * log targets. A typical case builds a fresh App or World, registers systems or observers that
 * append to a vector or resource, drives it with update(), run() or a trigger, and compares the
 * record with an exact list, so order is checked along with content. The panic hook and spdlog's
 * default logger belong to the whole process, so cases that replace them put another in place
 * before they end. Cases that end the process run as death tests in a child.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/ecs.hpp"
#include "engine/embedded.hpp"
#include "engine/plugins.hpp"
#include "engine/profile.hpp"
#include "engine/tasks.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"

using namespace engine;
using namespace std::chrono_literals;

namespace {

// Serves both as a message type and, in the observer case, as a component whose count shows that
// queued spawns were applied.
struct Ping {
    int n = 0;
};
struct Hp {
    int value = 0;
};
struct Click {
    int button = 0;
};
// Shared log resource. The tests compare the whole vector, so a step that runs twice, too early or
// not at all shows up as a mismatch.
struct Trace {
    std::vector<std::string> lines;
};

// Logs each plugin phase with its tag. build may be the first to need Trace and so uses
// init_resource; finish and cleanup dereference resource_mut directly and rely on a build having
// created it.
struct OrderPlugin : PluginBase<OrderPlugin> {
    // Tells two instances of one plugin type apart, which is how the group test sees which of them
    // was built.
    std::string tag = "a";
    void build(App& app) override { app.world().init_resource<Trace>().lines.push_back("build " + tag); }
    void finish(App& app) override { app.world().resource_mut<Trace>()->lines.push_back("finish " + tag); }
    void cleanup(App& app) override { app.world().resource_mut<Trace>()->lines.push_back("cleanup " + tag); }
};
struct OtherPlugin : PluginBase<OtherPlugin> {
    void build(App& app) override { app.world().init_resource<Trace>().lines.push_back("build other"); }
};
struct RepeatablePlugin : PluginBase<RepeatablePlugin> {
    void build(App& app) override { app.world().init_resource<Trace>().lines.push_back("build repeatable"); }
    // Opts out of the one-per-type rule. OtherPlugin keeps the default, so adding that one twice
    // is a fatal error instead.
    bool is_unique() const override { return false; }
};

}  // namespace

TEST(Plugins, BuiltInOrderUniqueAndGroupsWithReplacements) {
    App app;
    OrderPlugin configured;
    configured.tag = "configured";
    // set() puts the configured instance in the slot the first OrderPlugin already holds, so it
    // still builds ahead of OtherPlugin and the tag "a" never appears in the trace.
    app.add_plugins(PluginGroup().add(OrderPlugin{}).add(OtherPlugin{}).set(std::move(configured)));
    app.add_plugins(RepeatablePlugin{}).add_plugins(RepeatablePlugin{});
    EXPECT_FALSE(app.fatal_error().has_value());
    // The four builds come before finish and cleanup. Of these plugins only OrderPlugin logs in
    // the last two phases, so the trace ends with a single line for each.
    app.update();
    EXPECT_EQ(app.world().resource<Trace>()->lines,
              (std::vector<std::string>{"build configured", "build other", "build repeatable", "build repeatable",
                                        "finish configured", "cleanup configured"}));

    // A repeated unique plugin does not throw. The error is kept in the app, can be read before
    // running, and turns the result of run() into 1.
    App twice;
    twice.add_plugins(OtherPlugin{}).add_plugins(OtherPlugin{});
    ASSERT_TRUE(twice.fatal_error().has_value());
    EXPECT_NE(twice.fatal_error()->find("already added"), std::string::npos);
    EXPECT_EQ(twice.run(), 1);

    // After the first update the set of plugins is closed, so even a type this app has not seen
    // before is refused.
    App late;
    late.update();
    late.add_plugins(OtherPlugin{});
    EXPECT_TRUE(late.fatal_error().has_value());

    App without;
    without.add_plugins(PluginGroup().add(OrderPlugin{}).add(OtherPlugin{}).disable<OrderPlugin>());
    EXPECT_TRUE(without.is_plugin_added<OtherPlugin>());
    EXPECT_FALSE(without.is_plugin_added<OrderPlugin>());
}

TEST(AppRun, LoopRunnerEndsWithTheExitCode) {
    App app;
    ScheduleRunnerPlugin runner;
    app.add_plugins(runner);
    // The Local starts at zero and keeps its value between frames, so the counter reads 1, 2, 3
    // and the exit message with code 7 is written on the third frame.
    app.add_systems(UPDATE, sys("count", [](Local<int> frames, MessageWriter<AppExit> exit) {
        if (++*frames == 3) exit.write(AppExit::error(7));
    }));
    EXPECT_EQ(app.run(), 7);

    App ok;
    ok.add_plugins(ScheduleRunnerPlugin{});
    // An exit queued through Commands must end the loop just like one written directly, and
    // success maps to code 0.
    ok.add_systems(UPDATE, sys("quit", [](Commands cmds) { cmds.write_message(AppExit::success()); }));
    EXPECT_EQ(ok.run(), 0);

    App once;  // default runner: one frame, code 0
    int frames = 0;
    once.add_systems(UPDATE, sys("tick", [&frames]() { ++frames; }));
    EXPECT_EQ(once.run(), 0);
    EXPECT_EQ(frames, 1);
}

TEST(Messages, ReadersHaveOwnCursorsAndMessagesLastTwoFrames) {
    App app;
    // Registration has to come before a reader or writer runs; the next test shows the error that
    // results without it.
    app.add_message<Ping>();
    // One list per reader, with one string per run. An empty string therefore means the system ran
    // and had nothing to read, which differs from a missing entry.
    struct Seen {
        std::vector<std::string> early, late, lazy;
    };
    app.init_resource<Seen>();
    // Builds a reader system for one field of Seen, so the three readers share a body but each
    // owns a MessageReader and with it a cursor. Messages 11 and 12 read in one run are recorded
    // as "1112".
    auto record = [](std::vector<std::string> Seen::*field) {
        return [field](MessageReader<Ping> r, ResMut<Seen> s) {
            std::string line;
            for (const Ping& p : r.read()) line += std::to_string(p.n);
            ((*s).*field).push_back(line);
        };
    };
    // "early" runs before the writer, so it sees each frame's messages one frame later.
    app.add_systems(UPDATE, group(sys("early", record(&Seen::early)),
                                  sys("writer",
                                      [](MessageWriter<Ping> w, Local<int> frame) {
                                          ++*frame;
                                          // Frame 1 writes 11 and 12, frame 2 writes 21 and 22,
                                          // and the two frames after that stay silent so that the
                                          // old messages can expire.
                                          if (*frame <= 2) w.write(Ping{*frame * 10 + 1}), w.write(Ping{*frame * 10 + 2});
                                      }),
                                  sys("late", record(&Seen::late)))
                                .chain());
    // "lazy" only runs on frame 4: messages of frame 2 are gone by then, frame 3 wrote none.
    app.add_systems(UPDATE, sys("lazy", record(&Seen::lazy)).after("late").run_if([](Local<int> n) { return ++*n == 4; }));
    for (int i = 0; i < 4; ++i) app.update();
    const Seen& s = *app.world().resource<Seen>();
    // The list of "early" is that of "late" shifted by one frame. The empty entries after the last
    // pair show that a cursor does not deliver a message twice.
    EXPECT_EQ(s.early, (std::vector<std::string>{"", "1112", "2122", ""}));
    EXPECT_EQ(s.late, (std::vector<std::string>{"1112", "2122", "", ""}));
    EXPECT_EQ(s.lazy, (std::vector<std::string>{""}));
}

TEST(Messages, MissingMessageTypeIsAnError) {
    App app;
    std::vector<std::string> errors;
    // The handler receives the failure as a value; update() itself returns normally, so the test
    // can look at the text afterwards.
    app.set_error_handler([&](const Error& e, const ErrorContext&) { errors.push_back(e.text); });
    // Ping was not registered with this app, so the reader parameter cannot be built and the
    // system is reported instead of run.
    app.add_systems(UPDATE, sys("reader", [](MessageReader<Ping>) {}));
    app.update();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Messages"), std::string::npos);
}

TEST(Observers, GlobalAndEntityObserversWithParameters) {
    App app;
    app.init_resource<Trace>();
    Entity button = app.world().spawn(Hp{5});
    // Has no Hp, so the global observer's lookup comes back empty for it and its line carries no
    // "hp" part.
    Entity other = app.world().spawn();
    app.add_observer([](On<Click> click, Query<const Hp> hp, ResMut<Trace> t) {
        // Empty when the target lacks Hp and also when the event has no target, as with the plain
        // trigger of Click{3}, which logs just "global 3".
        auto got = hp.get(click.target());
        t->lines.push_back("global " + std::to_string(click->button) + (got ? " hp " + std::to_string(std::get<0>(*got).value) : ""));
    });
    // Bound to one entity: it hears Click{1}, but neither the click on the other entity nor the
    // untargeted one. For Click{1} it runs ahead of the global observer although it was registered
    // later.
    app.world().observe(button, [](On<Click>, ResMut<Trace> t, Commands cmds) {
        t->lines.push_back("button");
        cmds.spawn(Ping{});
    });
    app.world().trigger_targets(Click{1}, button);
    app.world().trigger_targets(Click{2}, other);
    app.world().trigger(Click{3});
    EXPECT_EQ(app.world().resource<Trace>()->lines,
              (std::vector<std::string>{"button", "global 1 hp 5", "global 2", "global 3"}));
    EXPECT_EQ((Query<const Ping>(app.world(), 0, 1).count()), 1u);  // observer commands applied

    // The entity observer goes with its entity; the global one stays.
    app.world().despawn(button);
    app.world().resource_mut<Trace>()->lines.clear();
    // A trigger aimed at a despawned entity still reaches the global observer. Its Hp lookup finds
    // nothing, so the line is "global 4" without a value.
    app.world().trigger_targets(Click{4}, button);
    EXPECT_EQ(app.world().resource<Trace>()->lines, (std::vector<std::string>{"global 4"}));
}

TEST(Observers, LifecycleEventsReadTheRemovedValue) {
    World w;
    std::vector<std::string> log;
    // The lookup is dereferenced without a check because Add fires once the component is in place,
    // so the query already finds it.
    w.add_observer([&log](On<Add<Hp>> ev, Query<const Hp> q) {
        log.push_back("add " + std::to_string(std::get<0>(*q.get(ev.target())).value));
    });
    // Remove fires while the value is still stored. If it fired afterwards, the lookup would be
    // empty and the log would read "remove gone".
    w.add_observer([&log](On<Remove<Hp>> ev, Query<const Hp> q) {
        auto got = q.get(ev.target());
        log.push_back("remove " + (got ? std::to_string(std::get<0>(*got).value) : std::string("gone")));
    });
    Entity a = w.spawn(Hp{1});
    w.insert(a, Hp{2});  // a replacement is no Add
    Entity b = w.spawn(Hp{3});
    (void)w.remove<Hp>(a);
    // Despawning counts as removing the components the entity holds, so b logs "remove 3" without
    // an explicit remove call.
    w.despawn(b);
    EXPECT_EQ(log, (std::vector<std::string>{"add 1", "add 3", "remove 2", "remove 3"}));
}

TEST(Observers, ErrorsAndPanicsAreReportedAsObserverErrors) {
    World w;
    std::vector<std::string> contexts;
    // Keeps the nine characters "observer " of the context and the first eight of the text, so the
    // expected strings stay independent of the rest of the wording.
    w.set_error_handler([&](const Error& e, const ErrorContext& c) { contexts.push_back(c.to_string().substr(0, 9) + e.text.substr(0, 8)); });
    // A silent hook keeps the deliberate throw from printing a report. The previous hook goes back
    // right after the trigger because the slot is process-wide.
    PanicHook previous = set_panic_hook([](const PanicInfo&) {});
    // This World holds no Trace, so the parameter fails before the body is entered. The second
    // observer must still run after that failure.
    add_named_observer(w, "needs", [](On<Click>, Res<Trace>) {});
    add_named_observer(w, "throws", [](On<Click>) { throw std::runtime_error("x"); });
    w.trigger(Click{});
    set_panic_hook(previous);
    EXPECT_EQ(contexts, (std::vector<std::string>{"observer Resource", "observer panicked"}));
}

TEST(Hierarchy, ParentsChildrenAndRecursiveDespawn) {
    World w;
    Entity root = w.spawn();
    Entity a = w.spawn();
    Entity b = w.spawn();
    Entity grandchild = w.spawn();
    ASSERT_TRUE(w.set_parent(a, root));
    ASSERT_TRUE(w.set_parent(b, root));
    // Inserting the ChildOf component directly has to maintain the parent's Children list exactly
    // as set_parent does.
    ASSERT_TRUE(w.insert(grandchild, ChildOf{a}));
    EXPECT_EQ(w.get<Children>(root)->list, (std::vector<Entity>{a, b}));
    EXPECT_FALSE(w.set_parent(root, grandchild));  // would make a cycle
    EXPECT_FALSE(w.set_parent(a, a));

    // A move takes b out of root's list and appends it to a's, behind the grandchild that was
    // already there.
    ASSERT_TRUE(w.set_parent(b, a));  // moves b
    EXPECT_EQ(w.get<Children>(root)->list, (std::vector<Entity>{a}));
    EXPECT_EQ(w.get<Children>(a)->list, (std::vector<Entity>{grandchild, b}));
    EXPECT_TRUE(w.remove_parent(b));
    // Having no parent is reported as the null entity, not as an error.
    EXPECT_EQ(w.parent_of(b), Entity::null());

    // Registered after the moves above, so it records only the links cut by the despawn that
    // follows.
    std::vector<Entity> removed;
    w.add_observer([&removed](On<Remove<ChildOf>> ev) { removed.push_back(ev.target()); });
    EXPECT_TRUE(w.despawn(a));  // takes grandchild along, leaves root and b
    EXPECT_FALSE(w.contains(grandchild));
    EXPECT_TRUE(w.contains(root));
    EXPECT_TRUE(w.contains(b));
    // The list component disappears with its last child, so a present Children is never left empty
    // here.
    EXPECT_FALSE(w.has<Children>(root));
    // Descendants lose their link before the entity above them does: grandchild first, then a.
    EXPECT_EQ(removed, (std::vector<Entity>{grandchild, a}));

    // Commands build the same links.
    App app;
    Entity parent = app.world().spawn();
    app.add_systems(UPDATE, sys("spawn", [parent](Commands cmds, Local<bool> done) {
        // std::exchange returns the old flag while setting it, so later runs of the system would
        // return here without spawning again.
        if (std::exchange(*done, true)) return;
        cmds.entity(parent).with_children([](ChildSpawner& s) {
            s.spawn(Hp{1});
            s.spawn(Hp{2});
        });
    }));
    app.update();
    // A parent without children has no Children component and get returns null, so this must stop
    // the test before the next line dereferences it.
    ASSERT_NE(app.world().get<Children>(parent), nullptr);
    EXPECT_EQ(app.world().get<Children>(parent)->list.size(), 2u);
}

// A matrix built from a transform decomposes back into it; a mirrored matrix carries the
// reflection in a negative x scale.
TEST(Transforms, FromMatrixUndoesToMatrix) {
    // angleAxis expects a unit axis. The skewed direction keeps the rotation from lining up with
    // any coordinate axis, which would hide swapped terms.
    const glm::quat turn = glm::angleAxis(glm::radians(70.0f), glm::normalize(glm::vec3(1, 2, 3)));
    // The cases are the identity, an even scale, an uneven scale and a mirrored one. The mirrored
    // case is negative in x, the axis from_matrix reports, so it can be compared field by field.
    struct Case {
        Transform t;
    } cases[] = {
        {Transform{}},
        {Transform::from_xyz(4, -5, 6).with_rotation(turn).with_scale({2, 2, 2})},
        {Transform::from_xyz(0, 1, 0).with_rotation(turn).with_scale({0.5f, 3, 1.5f})},
        {Transform::from_xyz(1, 2, 3).with_rotation(turn).with_scale({-2, 1, 1})},
    };
    for (const auto& c : cases) {
        const Transform back = Transform::from_matrix(c.t.to_matrix());
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(back.translation[i], c.t.translation[i], 1e-5f);
            EXPECT_NEAR(back.scale[i], c.t.scale[i], 1e-5f);
        }
        // A quaternion and its negation describe the same rotation, so the dot product may be 1 or
        // -1 and only its size is compared.
        EXPECT_NEAR(std::abs(glm::dot(back.rotation, c.t.rotation)), 1.0f, 1e-5f);
        const glm::mat4 again = back.to_matrix();
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 4; ++row) EXPECT_NEAR(again[col][row], c.t.to_matrix()[col][row], 1e-5f);
    }
    // A reflection along y comes out as a negative x scale with a turned rotation.
    glm::mat4 mirror(1.0f);
    mirror[1][1] = -1.0f;
    // The matrix does not say which axis was flipped. diag(1, -1, 1) equals a half turn about z,
    // diag(-1, -1, 1), times the scale (-1, 1, 1), so both forms rebuild the same matrix.
    const Transform m = Transform::from_matrix(mirror);
    EXPECT_FLOAT_EQ(m.scale.x, -1.0f);
    EXPECT_FLOAT_EQ(m.scale.y, 1.0f);
    const glm::mat4 rebuilt = m.to_matrix();
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) EXPECT_NEAR(rebuilt[col][row], mirror[col][row], 1e-6f);
}

TEST(Transforms, PropagateThroughHierarchyAndWriteOnlyChanges) {
    App app;
    app.add_plugins(TransformPlugin{}).add_plugins(VisibilityPlugin{});
    auto& w = app.world();
    // Root's scale of 2 applies to everything below it: child's y offset of 1 becomes 2, and
    // shown's z offset of 1 also becomes 2 because child passes the scale on. Small whole numbers
    // keep these sums exact, so they can be compared with ==.
    Entity root = w.spawn(Transform::from_xyz(1, 0, 0).with_scale({2, 2, 2}), Visibility::Hidden);
    Entity child = w.spawn(Transform::from_xyz(0, 1, 0), Visibility::Inherited);
    Entity shown = w.spawn(Transform::from_xyz(0, 0, 1), Visibility::Visible);
    Entity bare = w.spawn(Transform::from_xyz(5, 5, 5), Visibility::Inherited);
    w.set_parent(child, root);
    w.set_parent(shown, child);
    app.update();
    auto pos = [&](Entity e) { return w.get<GlobalTransform>(e)->translation(); };
    EXPECT_EQ(pos(root), glm::vec3(1, 0, 0));
    EXPECT_EQ(pos(child), glm::vec3(1, 2, 0));
    EXPECT_EQ(pos(shown), glm::vec3(1, 2, 2));
    EXPECT_EQ(pos(bare), glm::vec3(5, 5, 5));
    EXPECT_FALSE(w.get<InheritedVisibility>(root)->visible);
    EXPECT_FALSE(w.get<InheritedVisibility>(child)->visible);
    // Visible overrides a hidden ancestor, while Inherited takes the parent's state or, for an
    // entity without a parent such as bare, counts as visible.
    EXPECT_TRUE(w.get<InheritedVisibility>(shown)->visible);
    EXPECT_TRUE(w.get<InheritedVisibility>(bare)->visible);

    std::vector<std::size_t> changed;
    // Changed compares against this system's own previous run, so each count covers one frame.
    // LAST puts it behind the frame's propagation.
    app.add_systems(LAST, sys("watch", [&changed](Query<const GlobalTransform, Changed<GlobalTransform>> q) {
        changed.push_back(q.count());
    }));
    app.update();  // first run of watch: all new
    app.update();  // nothing moved: nothing rewritten
    // Moving root rewrites root, child and shown but leaves bare alone, which gives the 3 in the
    // expected counts.
    w.get_mut<Transform>(root)->translation.x = 3;
    app.update();
    EXPECT_EQ(changed, (std::vector<std::size_t>{4, 0, 3}));
    EXPECT_EQ(pos(shown), glm::vec3(3, 2, 2));
}

TEST(Time, RealAndVirtualClocks) {
    RealTime real;
    VirtualTime virt;
    Time time;
    // An arbitrary fixed start. The clocks are fed explicit instants, so the results do not depend
    // on how fast the test runs.
    auto t0 = std::chrono::steady_clock::time_point{} + 10s;
    advance_time(real, virt, time, TimeUpdateStrategy::at(t0), {});
    EXPECT_EQ(real.delta, Duration{0});  // first frame
    advance_time(real, virt, time, TimeUpdateStrategy::at(t0 + 100ms), {});
    EXPECT_EQ(time.delta, Duration(100ms));
    // From 100 ms to 150 ms is 50 ms of real time, which at double speed becomes 100 ms of virtual
    // time.
    virt.set_relative_speed(2.0);
    advance_time(real, virt, time, TimeUpdateStrategy::at(t0 + 150ms), {});
    EXPECT_EQ(time.delta, Duration(100ms));
    EXPECT_EQ(real.delta, Duration(50ms));
    virt.pause();
    // While paused the real clock keeps moving and the virtual step is zero, so this stretch adds
    // nothing to time.elapsed.
    advance_time(real, virt, time, TimeUpdateStrategy::at(t0 + 200ms), {});
    EXPECT_EQ(time.delta, Duration{0});
    virt.unpause();
    virt.set_relative_speed(1.0);
    // The real gap is 2000 ms, but the virtual step is cut to 250 ms so that one stall does not
    // become a huge simulation step. The real clock keeps the full amount.
    advance_time(real, virt, time, TimeUpdateStrategy::at(t0 + 2200ms), {});  // a stall is capped
    EXPECT_EQ(time.delta, Duration(250ms));
    EXPECT_EQ(real.elapsed, Duration(2200ms));
    EXPECT_EQ(time.elapsed, Duration(100ms + 100ms + 250ms));

    // Frame recording: a fixed step per frame whatever the wall clock does.
    App app;
    app.add_plugins(TimePlugin{});
    app.insert_resource(TimeUpdateStrategy::fixed(std::chrono::microseconds(16667)));
    for (int i = 0; i < 4; ++i) app.update();
    // Four updates give three steps, since the first frame has a zero delta: 3 * 16667 = 50001
    // microseconds.
    EXPECT_EQ(app.world().resource<Time>()->elapsed, Duration(std::chrono::microseconds(3 * 16667)));
}

TEST(Tasks, SpawnPollPanicsAndParallelLoops) {
    TaskPool pool("test", 3);
    auto t = pool.spawn([] { return 6 * 7; });
    auto r = t.wait();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value(), 42);
    EXPECT_FALSE(t.poll().has_value());  // given out once
    EXPECT_FALSE(t.wait().ok());
    // A default-made Task has no work behind it; wait returns an error where blocking would never
    // end.
    EXPECT_FALSE(Task<int>().wait().ok());

    // Holds the job open so that the poll below is certain to find it unfinished. The job refers
    // to this local, so it has to be waited for before the scope ends.
    std::atomic<bool> release{false};
    auto slow = pool.spawn([&] {
        while (!release) std::this_thread::yield();
    });
    EXPECT_FALSE(slow.poll().has_value());
    release = true;
    (void)slow.wait();

    std::vector<PanicInfo> panics;
    // The hook is called on a pool thread, so the vector it fills needs a lock.
    std::mutex pm;
    PanicHook previous = set_panic_hook([&](const PanicInfo& i) {
        std::lock_guard lock(pm);
        panics.push_back(i);
    });
    auto bad = pool.spawn([]() -> int { throw std::runtime_error("disk on fire"); });
    // Waiting comes before the hook is restored; otherwise the worker could panic after the
    // recording hook is gone.
    auto failed = bad.wait();
    set_panic_hook(previous);
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().text.find("panicked"), std::string::npos);
    ASSERT_EQ(panics.size(), 1u);
    EXPECT_EQ(panics[0].message, "disk on fire");
    // rfind with position 0 is a prefix test: worker threads are named after their pool, followed
    // by a space and more.
    EXPECT_EQ(panics[0].thread.rfind("test ", 0), 0u);

    std::vector<int> values(1000, 0);
    // Each call writes only its own element, so no lock is needed. The sum 0 + 1 + ... + 999 =
    // 499500 comes out too small if a nonzero index is skipped.
    pool.parallel_for(values.size(), 64, [&](std::size_t i) { values[i] = static_cast<int>(i); });
    EXPECT_EQ(std::accumulate(values.begin(), values.end(), 0L), 999L * 1000 / 2);
    // An exception in one part is carried back and rethrown in the calling thread instead of
    // staying on the worker.
    EXPECT_THROW(pool.parallel_for(10, 1, [](std::size_t i) {
        if (i == 5) throw std::runtime_error("part");
    }),
                 std::runtime_error);
    // A scope inside a pool task must not starve a one-thread pool.
    TaskPool single("single", 1);
    // The only worker is busy with this outer job, so the scope has to get its parts done on the
    // waiting thread. If it merely waited for a free worker, this would hang.
    auto nested = single.spawn([&single] {
        int sum = 0;
        std::mutex m;
        // scope returns only when its parts are done, which keeps the references to sum and the
        // mutex valid and lets sum be read afterwards without a lock.
        single.scope([&](TaskPool::Scope& s) {
            for (int i = 1; i <= 4; ++i)
                s.spawn([&, i] {
                    std::lock_guard lock(m);
                    sum += i;
                });
        });
        return sum;
    });
    EXPECT_EQ(nested.wait().value(), 10);
}

// A task whose every handle is gone before it begins never runs; one still held runs, and one
// already running finishes its work.
TEST(Tasks, DroppedHandlesDropWorkNotBegun) {
    // With one worker, the held-up first job keeps all later ones in the queue, so dropping their
    // handles certainly happens before they begin.
    TaskPool pool("drop", 1);
    std::atomic<bool> release{false}, running{false}, dropped_ran{false}, kept_ran{false}, busy_done{false};
    std::optional<Task<int>> busy = pool.spawn([&] {
        running = true;
        while (!release) std::this_thread::sleep_for(1ms);
        busy_done = true;
        return 1;
    });
    while (!running) std::this_thread::sleep_for(1ms);
    {
        auto dropped = pool.spawn([&] {
            dropped_ran = true;
            return 2;
        });
        auto copy = dropped;  // copies share the task: the last one counts
    }
    auto kept = pool.spawn([&] {
        kept_ran = true;
        return 3;
    });
    // The second handle alone must keep the work alive once the first is overwritten with an empty
    // Task.
    Task<int> kept_copy = kept;
    kept = Task<int>{};
    busy.reset();  // running already: it finishes, its result unclaimed
    release = true;
    // The single worker gets here only after finishing the busy job and passing the dropped one's
    // place in the queue, so this wait settles the three flags checked below.
    EXPECT_EQ(kept_copy.wait().value(), 3);
    EXPECT_TRUE(kept_ran);
    EXPECT_TRUE(busy_done);
    EXPECT_FALSE(dropped_ran);
}

TEST(Tasks, ShutDownEndsWorkersAndRunsLaterWorkInline) {
    TaskPool pool("shut", 1);
    std::atomic<bool> release{false}, running{false};
    auto busy = pool.spawn([&] {
        running = true;
        while (!release) std::this_thread::sleep_for(1ms);
        return 1;
    });
    while (!running) std::this_thread::sleep_for(1ms);
    auto queued = pool.spawn([] { return 2; });
    // shut_down blocks until the running job ends, and that job waits for release, so the call
    // needs its own thread while this one sets the flag.
    std::thread stopper([&] { pool.shut_down(); });
    // Gives the shut-down time to begin while the worker is still held; without that the worker
    // could go on to the queued job.
    std::this_thread::sleep_for(20ms);
    release = true;
    stopper.join();  // the running job finished first
    EXPECT_EQ(busy.wait().value(), 1);
    EXPECT_FALSE(queued.is_finished());  // left unrun
    const auto caller = std::this_thread::get_id();
    // With the workers gone, spawn runs the job in the calling thread before it returns, so the
    // task is already finished and sees the caller's id.
    auto later = pool.spawn([caller] { return std::this_thread::get_id() == caller; });
    ASSERT_TRUE(later.is_finished());
    EXPECT_TRUE(later.wait().value());
    // A scope after the shut-down runs its parts itself.
    int sum = 0;
    pool.parallel_for(5, 1, [&](std::size_t i) { sum += static_cast<int>(i); });
    EXPECT_EQ(sum, 10);
}

namespace {

std::atomic<bool> exit_job_done{false};

// Made before the first process-wide pool: at exit it must be destroyed after the job that was
// still running has finished.
struct ExitWitness {
    // _Exit ends the process inside this destructor and skips whatever cleanup is left, so the
    // exit code records whether the job was done at this moment: 7 if so, 5 if not.
    ~ExitWitness() { std::_Exit(exit_job_done ? 7 : 5); }
};

}  // namespace

TEST(TasksDeathTest, JobsRunningAtExitFinishBeforeEarlierStaticsGo) {
    // This style runs the child from a fresh start of the test program, which matters when threads
    // are involved, since a plain fork copies only the calling one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static ExitWitness witness;
            (void)witness;
            std::atomic<bool> started{false};
            auto job = async_compute_pool().spawn([&started] {
                // Lets the main thread call exit only once the job has begun. std::exit does not
                // destroy automatic objects, so this flag and the task handle stay alive
                // meanwhile.
                started = true;
                // Long enough that exit handling starts while the job still runs, which is the
                // situation under test.
                std::this_thread::sleep_for(200ms);
                exit_job_done = true;
            });
            while (!started) std::this_thread::sleep_for(1ms);
            std::exit(0);
        },
        ::testing::ExitedWithCode(7), "");
}

TEST(Embedded, FilesCompiledInAreFoundByName) {
    auto hello = embedded::text("fixtures/hello.txt");
    ASSERT_TRUE(hello.has_value());
    EXPECT_EQ(*hello, "hello, embedded\n");
    EXPECT_EQ(embedded::text("embedded://fixtures/hello.txt"), hello);
    auto bytes = embedded::find("fixtures/bytes.bin");
    ASSERT_TRUE(bytes.has_value());
    // The 0 at the front shows that the length is stored and not found by a terminator; the 255
    // shows that bytes are kept unsigned.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes->begin(), bytes->end()), (std::vector<std::uint8_t>{0, 1, 2, 255}));
    EXPECT_FALSE(embedded::find("fixtures/missing.txt").has_value());
    EXPECT_EQ(embedded::names("fixtures/"), (std::vector<std::string>{"fixtures/bytes.bin", "fixtures/hello.txt"}));
}

TEST(Profile, LogsOnlyAboveTheThreshold) {
    auto start = std::chrono::steady_clock::time_point{} + 1s;
    ProfileScope scope{"run_stage", start};
    // Exactly 5 ms against a limit of 5 is not logged: the comparison is strict, and 5.2 ms is the
    // first value here to pass.
    EXPECT_FALSE(scope.finish(5.0f, start + 5ms));
    EXPECT_TRUE(scope.finish(5.0f, start + 5200us));
    // Without a threshold nothing is logged, however long the scope took.
    EXPECT_FALSE(scope.finish(std::nullopt, start + 1s));
    // An end before the start gives zero, not a negative time.
    EXPECT_EQ(scope.elapsed_ms(start - 1ms), 0.0f);
}

TEST(Panics, NamedThreadsReportAndEndOnlyThemselves) {
    std::vector<PanicInfo> seen;
    std::mutex m;
    PanicHook previous = set_panic_hook([&](const PanicInfo& i) {
        std::lock_guard lock(m);
        seen.push_back(i);
    });
    // The exception is caught inside the thread and handed to the hook, so the join is an ordinary
    // one. From a plain std::thread it would reach std::terminate and end the process.
    std::thread t = spawn_thread("updater", [] { throw std::runtime_error("no network"); });
    t.join();
    set_panic_hook(previous);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, "no network");
    EXPECT_EQ(seen[0].thread, "updater");
    EXPECT_EQ(seen[0].location, "thread 'updater'");
    // Taking the hook leaves the standard one in the slot.
    set_panic_hook([](const PanicInfo&) {});
    PanicHook taken = take_panic_hook();
    EXPECT_TRUE(static_cast<bool>(taken));
    PanicHook standard = take_panic_hook();
    // Hooks cannot be compared directly, so the stored function pointer is taken out. target
    // returns null when the hook holds another kind of callable, hence the check before the
    // dereference.
    ASSERT_NE(standard.target<void (*)(const PanicInfo&)>(), nullptr);
    EXPECT_EQ(*standard.target<void (*)(const PanicInfo&)>(), &default_panic_hook);
}

TEST(PanicDeathTest, ExceptionEscapingAThreadRunsTheHookThroughTerminate) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            install_terminate_handler();
            set_panic_hook([](const PanicInfo& info) {
                std::fprintf(stderr, "HOOK %s | %s | %s\n", info.message.c_str(), info.location.c_str(),
                             info.backtrace.empty() ? "no backtrace" : "backtrace");
            });
            std::thread t([] {
                // The thread has a name, yet the expected location is std::terminate: this report
                // comes from the terminate handler, not from the wrapper spawn_thread puts around
                // its body.
                set_thread_name("loader");
                throw std::runtime_error("boom");
            });
            t.join();
        },
        "HOOK uncaught exception: boom \\| std::terminate \\| backtrace");
}

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

TEST(LogTargets, DefaultFilterLowersTheNoisyLayersAndUsersCanOverride) {
    struct Case {
        std::string filter;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"", {"gpu error", "shader warn", "decoder warn", "plain info"}},
        {"engine::gpu=warn,engine::shader=error", {"gpu warn", "gpu error", "decoder warn", "plain info"}},
    };
    for (const Case& c : cases) {
        // Keeps the last 32 lines, well above the seven logged below, so none is pushed out before
        // the comparison.
        auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(32);
        App app;
        LogPlugin plugin;
        plugin.filter = c.filter;
        plugin.custom_layer = [sink](App&) { return sink; };
        app.add_plugins(plugin);
        // Fetched after the plugin is added so that these loggers pick up its filter and sink.
        auto gpu = log_target(GPU_LOG_TARGET), shader = log_target(SHADER_LOG_TARGET),
             decoder = log_target(AUDIO_DECODER_LOG_TARGET);
        gpu->warn("gpu warn");
        gpu->error("gpu error");
        shader->info("shader info");
        shader->warn("shader warn");
        decoder->info("decoder info");
        decoder->warn("decoder warn");
        spdlog::info("plain info");
        // The second case moves gpu down to warn and shader up to error; the decoder, which it
        // does not name, still passes warnings and drops info.
        std::vector<std::string> got;
        for (std::string line : sink->last_formatted()) {
            line = line.substr(line.rfind("] ") + 2);  // the message, after time, target and level
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            got.push_back(line);
        }
        EXPECT_EQ(got, c.expected) << "filter '" << c.filter << "'";
        spdlog::drop_all();  // the next case makes its targets anew
        // drop_all also clears the default logger, which spdlog's free functions use, so a new one
        // has to be installed for whatever logs next.
        spdlog::set_default_logger(spdlog::stderr_color_mt("default"));
    }
}
