/*
 * Pins down the behaviour of the entity world and its scheduler with GoogleTest: stale ids,
 * queries, system order, clocks, change detection, deferred commands and error reports. Most
 * scheduler tests follow one pattern: systems append to a resource or a captured vector, the app
 * is updated a fixed number of times, and the record is compared with the expected sequence. The
 * world tests call World directly and pass ticks to queries by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ecs.hpp"

using namespace engine;

namespace {

struct Pos {
    float x = 0;
    // set_if_neq needs this comparison to tell a real change from writing the same value.
    bool operator==(const Pos&) const = default;
};
struct Vel {
    float dx = 0;
};
// Has no data; it serves to mark entities for the With, Without and Opt cases.
struct Tag {};
struct Score {
    int value = 0;
    bool operator==(const Score&) const = default;
};

// Systems append to this resource, so its lines show the order in which they ran.
struct Log {
    std::vector<std::string> lines;
};

struct Captured {
    std::vector<std::pair<std::string, std::string>> errors;  // context, text
};

// The handler keeps a reference, so captured has to stay alive for as long as the app can report
// errors.
void capture_errors(App& app, Captured& captured) {
    app.set_error_handler([&captured](const Error& e, const ErrorContext& c) {
        captured.errors.emplace_back(c.to_string(), e.text);
    });
}

}  // namespace

TEST(World, EntitiesComponentsAndStaleIds) {
    World w;
    Entity a = w.spawn(Pos{1}, Vel{2});
    Entity b = w.spawn(Pos{3});
    EXPECT_TRUE(w.has<Vel>(a));
    EXPECT_FALSE(w.has<Vel>(b));
    ASSERT_NE(w.get<Pos>(b), nullptr);
    EXPECT_EQ(w.get<Pos>(b)->x, 3);

    auto removed = w.remove<Vel>(a);
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->dx, 2);
    EXPECT_FALSE(w.has<Vel>(a));
    // A second removal finds nothing and returns an empty optional instead of failing.
    EXPECT_FALSE(w.remove<Vel>(a).has_value());

    EXPECT_TRUE(w.despawn(a));
    EXPECT_FALSE(w.contains(a));
    // The id is stale after the first despawn, so the call reports false and changes nothing.
    EXPECT_FALSE(w.despawn(a));
    Entity c = w.spawn(Pos{9});  // reuses a's slot with a new generation
    EXPECT_EQ(c.index, a.index);
    EXPECT_NE(c, a);
    // The old id must not reach the component of the entity that now uses the slot.
    EXPECT_EQ(w.get<Pos>(a), nullptr);
    // Likewise for writes: the insert is refused, and the next check shows c still holding 9.
    EXPECT_FALSE(w.insert(a, Pos{5}));
    EXPECT_EQ(w.get<Pos>(c)->x, 9);
    // Leaves b and c; the despawned a is not counted even though its slot is in use again.
    EXPECT_EQ(w.entity_count(), 2u);
}

TEST(World, ResourcesInsertInitAndTicks) {
    World w;
    w.insert_resource(Score{4});
    EXPECT_EQ(w.init_resource<Score>().value, 4);  // init keeps an existing value
    EXPECT_EQ(w.init_resource<Log>().lines.size(), 0u);
    auto before = w.resource_ticks<Score>()->changed;
    // Moves the tick on, so a wrongly recorded change would show as a larger number than before.
    w.increment_change_tick();
    {
        auto m = w.resource_mut<Score>();
        // Getting mutable access and offering an equal value must leave the changed tick alone.
        EXPECT_FALSE(m.set_if_neq(Score{4}));
    }
    EXPECT_EQ(w.resource_ticks<Score>()->changed, before);
    // Writing through the mutable handle is what records the change; no separate call is needed.
    w.resource_mut<Score>()->value = 5;
    EXPECT_GT(w.resource_ticks<Score>()->changed, before);
    EXPECT_EQ(w.remove_resource<Score>()->value, 5);
    EXPECT_FALSE(w.has_resource<Score>());
}

TEST(Query, DataAndFilters) {
    World w;
    Entity a = w.spawn(Pos{1}, Vel{1});
    Entity b = w.spawn(Pos{2}, Vel{2}, Tag{});
    Entity c = w.spawn(Pos{3});
    (void)c;

    std::vector<float> seen;
    // The two numbers are the ticks of the last and the current run. Starting from 0 lets the
    // query treat existing data as new.
    Query<Entity, const Pos, Vel> q(w, 0, w.increment_change_tick());
    for (auto [e, p, v] : q) {
        seen.push_back(p.x);
        // A const component arrives as a reference, a mutable one as a handle used through ->,
        // which lets the write be noticed.
        v->dx += p.x;
        EXPECT_TRUE(e == a || e == b);
    }
    // c has no Vel, so it is left out although it has a Pos.
    EXPECT_EQ(seen.size(), 2u);
    // a goes from 1 to 1 + 1 = 2, and b from 2 to 2 + 2 = 4.
    EXPECT_EQ(w.get<Vel>(a)->dx, 2);
    EXPECT_EQ(w.get<Vel>(b)->dx, 4);

    // The extra parentheses keep the commas between template arguments from splitting the macro's
    // arguments.
    EXPECT_EQ((Query<const Pos, With<Tag>>(w, 0, 1).count()), 1u);
    // a and c have no Tag; in the next line c alone has no Vel.
    EXPECT_EQ((Query<const Pos, Without<Tag>>(w, 0, 1).count()), 2u);
    EXPECT_EQ((Query<const Pos, Without<Vel>>(w, 0, 1).count()), 1u);
    auto one = Query<Entity, With<Tag>>(w, 0, 1).single();
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(std::get<0>(one.value()), b);
    // single fails here because three entities match, and in the next line because none has a
    // Score.
    EXPECT_FALSE((Query<const Pos>(w, 0, 1).single().ok()));
    EXPECT_FALSE((Query<const Score>(w, 0, 1).single().ok()));

    int with_opt = 0, without_opt = 0;
    // Opt does not filter: entities without a Tag are visited too and get a null pointer, so the
    // counts add up to three.
    Query<const Pos, Opt<const Tag>>(w, 0, 1).each([&](const Pos&, const Tag* t) { (t ? with_opt : without_opt)++; });
    EXPECT_EQ(with_opt, 1);
    EXPECT_EQ(without_opt, 2);

    // get applies the query's own conditions to one entity: c exists but lacks Vel, so the result
    // is empty.
    auto got = Query<const Pos, const Vel>(w, 0, 1).get(c);
    EXPECT_FALSE(got.has_value());
    EXPECT_TRUE((Query<const Pos, const Vel>(w, 0, 1).get(a).has_value()));
    EXPECT_EQ((Query<Entity>(w, 0, 1).count()), 3u);
}

namespace {
void sys_a(ResMut<Log> log) { log->lines.push_back("a"); }
void sys_b(ResMut<Log> log) { log->lines.push_back("b"); }
void sys_c(ResMut<Log> log) { log->lines.push_back("c"); }
void sys_d(ResMut<Log> log) { log->lines.push_back("d"); }
// Used as a run condition that keeps its system from running.
bool never() { return false; }
}  // namespace

TEST(Schedule, OrderingConstraintsChainsAndSets) {
    App app;
    app.init_resource<Log>();
    // Registered in reverse; the constraints must put them back in order, also when the anchor is
    // added later and when it is a set.
    app.add_systems(UPDATE, sys<&sys_d>().after("late"));
    app.add_systems(UPDATE, sys<&sys_c>().after<&sys_b>());
    // chain orders a before b, and both belong to "early", so what follows that set waits for
    // both.
    app.add_systems(UPDATE, group(sys<&sys_a>(), sys<&sys_b>()).chain().in_set("early"));
    app.add_systems(UPDATE, sys("late_one", [](ResMut<Log> log) { log->lines.push_back("late"); }).in_set("late").after("early"));
    app.update();
    // The constraints give a, b, c and a, b, late, d but do not relate c to late. The expected
    // order puts c first, which was registered earlier.
    EXPECT_EQ(app.world().resource<Log>()->lines, (std::vector<std::string>{"a", "b", "c", "late", "d"}));
}

TEST(Schedule, ChainedNestedGroupsAndRunConditions) {
    App app;
    app.init_resource<Log>();
    // The inner group counts as one link of the chain, so a waits for both c and d. b is skipped
    // by its condition without holding up the others.
    app.add_systems(UPDATE, group(group(sys<&sys_c>(), sys<&sys_d>()), sys<&sys_a>(), sys<&sys_b>().run_if<&never>()).chain());
    app.add_systems(UPDATE, sys("counted", [](ResMut<Log> log) { log->lines.push_back("x"); })
                                .run_if([](Local<int> n) { return ++*n % 2 == 1; }));
    app.update();
    app.update();
    // The first frame gives c, d, a, x and the second c, d, a.
    EXPECT_EQ(app.world().resource<Log>()->lines, (std::vector<std::string>{"c", "d", "a", "x", "c", "d", "a"}));
}

// A set's order and condition must reach members of nested sets: c is in "ui" alone, yet it has to
// obey what is configured for "frame_end".
TEST(Schedule, ConfiguredSetsOrderAndGuardTheirMembers) {
    App app;
    app.init_resource<Log>();
    // Captured by reference, so the test can open the gate between two updates.
    bool gate = false;
    // "ui" belongs to "frame_end"; "frame_end" runs after "work" and only while the gate is open.
    app.configure_sets(UPDATE, system_set("ui").in_set("frame_end"));
    app.configure_sets(UPDATE, system_set("frame_end").after("work").run_if([&gate]() { return gate; }));
    app.add_systems(UPDATE, sys<&sys_c>().in_set("ui"));
    app.add_systems(UPDATE, sys<&sys_b>().in_set("frame_end"));
    app.add_systems(UPDATE, sys<&sys_a>().in_set("work"));
    app.update();
    gate = true;
    app.update();
    // The first a is the whole first frame, as the closed gate holds back b and c. In the second
    // frame a comes before both.
    EXPECT_EQ(app.world().resource<Log>()->lines, (std::vector<std::string>{"a", "a", "c", "b"}));
}

TEST(Schedule, CycleIsReportedAndRunFails) {
    App app;
    app.init_resource<Log>();
    app.add_systems(UPDATE, sys<&sys_a>().after<&sys_b>());
    app.add_systems(UPDATE, sys<&sys_b>().after<&sys_a>());
    // The cycle ends the run with exit code 1 and a stored message rather than an exception, and
    // the empty log shows that neither system ran.
    EXPECT_EQ(app.run(), 1);
    ASSERT_TRUE(app.fatal_error().has_value());
    EXPECT_NE(app.fatal_error()->find("ordering cycle"), std::string::npos);
    EXPECT_TRUE(app.world().resource<Log>()->lines.empty());
}

TEST(Schedule, StartupOnceThenFrameSchedulesInOrder) {
    App app;
    app.init_resource<Log>();
    // Builds a system that logs the given text. The pointer is captured as it is, which is fine
    // for the string literals used here.
    auto tag = [](const char* t) { return [t](ResMut<Log> log) { log->lines.push_back(t); }; };
    // Registered from last to first, so the expected order can come from the schedules alone and
    // not from registration.
    app.add_systems(LAST, sys("last", tag("last")));
    app.add_systems(POST_UPDATE, sys("post", tag("post")));
    app.add_systems(UPDATE, sys("update", tag("update")));
    app.add_systems(PRE_UPDATE, sys("pre", tag("pre")));
    app.add_systems(FIRST, sys("first", tag("first")));
    app.add_systems(STARTUP, sys("startup", tag("startup")));
    app.update();
    // A schedule clock hears of every frame schedule after it ran, in the frame order.
    std::vector<std::string> clocked;
    app.set_schedule_clock([&](std::string_view schedule, std::chrono::nanoseconds took) {
        EXPECT_GE(took.count(), 0);
        clocked.emplace_back(schedule);
        // The first update left 6 lines, startup and five frame entries. The first clock call must
        // find 7 and the last 11, which proves that the clock hears of a schedule after its system
        // has run.
        EXPECT_EQ(app.world().resource<Log>()->lines.size(), 6u + clocked.size());
    });
    app.update();
    EXPECT_EQ(app.world().resource<Log>()->lines,
              (std::vector<std::string>{"startup", "first", "pre", "update", "post", "last", "first", "pre", "update",
                                        "post", "last"}));
    const std::vector<std::string> frame = {std::string(FIRST.name), std::string(PRE_UPDATE.name),
                                            std::string(UPDATE.name), std::string(POST_UPDATE.name),
                                            std::string(LAST.name)};
    for (const std::string& label : frame) EXPECT_NE(std::find(clocked.begin(), clocked.end(), label), clocked.end()) << label;
}

// A system clock hears of each system that ran, in run order and with the clock it was given;
// skipped systems and STARTUP are not told, and an emptied clock stops.
TEST(Schedule, SystemClockTellsEachSystemThatRan) {
    App app;
    app.init_resource<Log>();
    auto tag = [](const char* t) { return [t](ResMut<Log> log) { log->lines.push_back(t); }; };
    app.add_systems(STARTUP, sys("startup", tag("startup")));
    app.add_systems(UPDATE, group(sys("u1", tag("u1")), sys("u2", tag("u2"))).chain());
    app.add_systems(UPDATE, sys("off", tag("off")).run_if([] { return false; }));
    app.add_systems(POST_UPDATE, sys("p1", [](ResMut<Log> log, Commands cmds) {
                                     log->lines.push_back("p1");
                                     cmds.spawn(Pos{7});
                                 }));
    // A made-up time source: each read moves it on by 10 ns, so the measured times are exact and
    // do not depend on the machine.
    std::int64_t ticks = 0;
    std::vector<std::string> told;
    std::vector<std::int64_t> took;
    std::size_t spawned_when_told = 0;
    app.set_system_clock({[&] { return std::chrono::nanoseconds(ticks += 10); },
                          [&](std::string_view schedule, std::string_view system, std::chrono::nanoseconds t) {
                              told.push_back(std::string(schedule) + "/" + std::string(system));
                              took.push_back(t.count());
                              // Nothing has a Pos until the command of p1 is applied, so the
                              // storage may not exist when earlier systems are told.
                              if (system == "p1" && app.world().storage<Pos>())
                                  spawned_when_told = app.world().storage<Pos>()->size();
                          }});
    app.update();
    // "off" is missing because its condition is false, and "startup" because that schedule is not
    // timed.
    EXPECT_EQ(told, (std::vector<std::string>{std::string(UPDATE.name) + "/u1", std::string(UPDATE.name) + "/u2",
                                              std::string(POST_UPDATE.name) + "/p1"}));
    // One read before and one after each system: the time between them.
    EXPECT_EQ(took, (std::vector<std::int64_t>{10, 10, 10}));
    // The commands of a system are applied within its time.
    EXPECT_EQ(spawned_when_told, 1u);

    app.set_system_clock({});
    app.update();
    // Still the three entries from before, while the log below shows that the systems ran again.
    EXPECT_EQ(told.size(), 3u);
    EXPECT_EQ(app.world().resource<Log>()->lines,
              (std::vector<std::string>{"startup", "u1", "u2", "p1", "u1", "u2", "p1"}));

    // Without its own reader the clock reads the steady clock.
    app.set_system_clock({{}, [&](std::string_view, std::string_view system, std::chrono::nanoseconds t) {
                              // Real time cannot be predicted here, and two reads may be equal, so
                              // zero is allowed.
                              EXPECT_GE(t.count(), 0);
                              told.emplace_back(system);
                          }});
    app.update();
    // Three earlier entries plus u1, u2 and p1 from this frame.
    EXPECT_EQ(told.size(), 6u);
}

TEST(ChangeDetection, AddedChangedAndSetIfNeq) {
    App app;
    // Declared inside the test, so other tests cannot share the resource type by accident.
    struct Seen {
        std::vector<std::string> log;
    };
    app.init_resource<Seen>().insert_resource(Score{0});
    Entity e = app.world().spawn(Pos{1});
    app.add_systems(UPDATE, sys("watch", [](Query<const Pos, Added<Pos>> added, Query<const Pos, Changed<Pos>> changed,
                                            Res<Score> score, ResMut<Seen> seen) {
        // Writes one line per frame, with the counts and the score state as seen since this
        // system's previous run.
        seen->log.push_back("added=" + std::to_string(added.count()) + " changed=" + std::to_string(changed.count()) +
                            " score=" + (score.is_changed() ? "changed" : "same"));
    }));
    app.update();  // first run sees everything as new
    app.update();  // nothing happened
    app.world().get_mut<Pos>(e).set_if_neq(Pos{1});  // same value: not a change
    app.update();
    // Writes through the handles from outside a system; the next update must report both, but Pos
    // as changed and not as added.
    app.world().get_mut<Pos>(e)->x = 2;
    app.world().resource_mut<Score>()->value = 1;
    app.update();
    app.world().spawn(Pos{5});
    app.update();
    // Read one line per update: everything is new, nothing happened, an equal value was set, two
    // values were written, and one entity was spawned. A spawn counts as both added and changed.
    EXPECT_EQ(app.world().resource<Seen>()->log,
              (std::vector<std::string>{"added=1 changed=1 score=changed", "added=0 changed=0 score=same",
                                        "added=0 changed=0 score=same", "added=0 changed=1 score=changed",
                                        "added=1 changed=1 score=same"}));
}

TEST(ChangeDetection, ChangesBySystemsAndCommandsAreSeenByLaterAndSameSystems) {
    App app;
    struct Counts {
        std::vector<std::size_t> changed;
    };
    app.init_resource<Counts>();
    app.world().spawn(Pos{0});
    // The chain puts the reader behind the writer in the same frame, so it must see direct writes
    // as well as the writer's spawn command without a frame of delay.
    app.add_systems(UPDATE, group(sys("writer", [](Query<Pos> q, Local<int> frame, Commands cmds) {
                                      ++*frame;
                                      if (*frame == 2)
                                          for (auto [p] : q) p->x = 1;
                                      if (*frame == 3) cmds.spawn(Pos{7});
                                  }),
                                  sys("reader", [](Query<const Pos, Changed<Pos>> q, ResMut<Counts> c) {
                                      c->changed.push_back(q.count());
                                  }))
                                .chain());
    for (int i = 0; i < 5; ++i) app.update();
    // One change per frame at first: the initial spawn, the write in frame 2 and the spawned
    // entity in frame 3. The last two frames change nothing, and old changes must not be counted
    // again.
    EXPECT_EQ(app.world().resource<Counts>()->changed, (std::vector<std::size_t>{1, 1, 1, 0, 0}));
}

TEST(ChangeDetection, ExclusiveSystemsQueryWithTheirOwnTicks) {
    App app;
    std::vector<std::size_t> changed;
    Entity e = app.world().spawn(Pos{0});
    // A system that takes the World itself builds its queries by hand, so it asks for SystemTicks
    // to get the same view of changes that a Query parameter has.
    app.add_systems(UPDATE, sys("exclusive", [&changed](World& w, SystemTicks ticks) {
        changed.push_back(Query<const Pos, Changed<Pos>>(w, ticks.last_run, ticks.this_run).count());
    }));
    app.update();
    app.update();
    app.world().get_mut<Pos>(e)->x = 1;
    app.update();
    // New in the first run, untouched in the second, and written from outside before the third.
    EXPECT_EQ(changed, (std::vector<std::size_t>{1, 0, 1}));
}

TEST(Commands, SpawnInsertRemoveDespawnAppliedAfterTheSystem) {
    App app;
    struct Out {
        // A starting value that no count here can produce, so the check on 1 proves that the
        // system ran.
        std::size_t during = 99;
        Entity spawned;
    };
    app.init_resource<Out>();
    Entity victim = app.world().spawn(Pos{1}, Vel{1});
    app.add_systems(UPDATE, group(sys("cmds",
                                      [victim](Commands cmds, Query<const Pos> q, ResMut<Out> out, Local<bool> done) {
                                          // The Local makes the system act in one frame, however
                                          // often the app is updated.
                                          if (*done) return;
                                          *done = true;
                                          // The id is known at once, although the entity gets its
                                          // components when the commands are applied.
                                          out->spawned = cmds.spawn(Pos{5}, Tag{}).id();
                                          // Both changes are queued for the same entity and
                                          // checked at the end of the test.
                                          cmds.entity(victim).remove<Vel>().insert(Score{3});
                                          // Counts the victim alone, as the entity with Pos{5} is
                                          // still waiting in the queue.
                                          out->during = q.count();  // nothing applied yet
                                      }),
                                  sys("after", [](Query<const Pos, With<Tag>> q, ResMut<Out> out) {
                                      if (out->during == 1) {
                                          // The chained system already finds the spawned Tag, so
                                          // commands are applied between the two systems and not
                                          // at the end of the frame.
                                          EXPECT_EQ(q.count(), 1u);
                                      }
                                  }))
                                .chain());
    app.update();
    auto& w = app.world();
    EXPECT_EQ(w.resource<Out>()->during, 1u);
    EXPECT_TRUE(w.has<Tag>(w.resource<Out>()->spawned));
    EXPECT_FALSE(w.has<Vel>(victim));
    EXPECT_EQ(w.get<Score>(victim)->value, 3);
}

TEST(Commands, FailuresGoToTheErrorHandlerAsCommandErrors) {
    App app;
    Captured captured;
    capture_errors(app, captured);
    // Despawned right away to get an id that was once valid but is now stale.
    Entity gone = app.world().spawn();
    app.world().despawn(gone);
    app.add_systems(UPDATE, sys("bad", [gone](Commands cmds) {
        cmds.entity(gone).insert(Pos{1});
        cmds.entity(gone).despawn();
    }));
    app.update();
    // Two failures mean that the second command was still tried after the first one failed.
    ASSERT_EQ(captured.errors.size(), 2u);
    // The context names the command and, for an insert, the component type too.
    EXPECT_EQ(captured.errors[0].first, "command `insert " + std::string(type_name<Pos>()) + "`");
    EXPECT_NE(captured.errors[0].second.find("does not exist"), std::string::npos);
    EXPECT_EQ(captured.errors[1].first, "command `despawn`");
}

TEST(Errors, SystemErrorsMissingResourcesAndConditions) {
    App app;
    Captured captured;
    capture_errors(app, captured);
    int body_runs = 0;
    // A system may return a Result; its error goes to the handler with the system's name as
    // context.
    app.add_systems(UPDATE, sys("fails", []() -> platform::Result<void, Error> { return platform::err(Error("boom")); }));
    // Score is not inserted in this test, so the parameter cannot be provided: the body is skipped
    // and an error is reported.
    app.add_systems(UPDATE, sys("needs_score", [&body_runs](Res<Score>) { ++body_runs; }));
    // Wrapping the parameter in optional turns the same lack into an empty value, and the body
    // runs.
    app.add_systems(UPDATE, sys("optional_ok", [&body_runs](std::optional<Res<Score>> s) {
        EXPECT_FALSE(s.has_value());
        ++body_runs;
    }));
    app.add_systems(UPDATE, sys("guarded", [&body_runs]() { ++body_runs; })
                                .run_if([]() -> platform::Result<bool, Error> { return platform::err(Error("no")); }));
    app.update();
    // The one run comes from optional_ok.
    EXPECT_EQ(body_runs, 1);
    ASSERT_EQ(captured.errors.size(), 3u);
    EXPECT_EQ(captured.errors[0], std::pair(std::string("system `fails`"), std::string("boom")));
    EXPECT_EQ(captured.errors[1].first, "system `needs_score`");
    EXPECT_NE(captured.errors[1].second.find("does not exist"), std::string::npos);
    // rfind with position 0 matches at the start of the text, so this is a prefix test.
    EXPECT_EQ(captured.errors[2].first.rfind("run condition `", 0), 0u);
    EXPECT_EQ(captured.errors[2].second, "no");
}

TEST(Errors, PanickingSystemRunsHookThenHandlerAndTheFrameGoesOn) {
    App app;
    Captured captured;
    capture_errors(app, captured);
    std::vector<PanicInfo> panics;
    // The hook is global and refers to a local vector, so the previous one has to be put back
    // before the test ends.
    PanicHook previous = set_panic_hook([&panics](const PanicInfo& info) { panics.push_back(info); });
    bool later_ran = false;
    app.add_systems(UPDATE, group(sys("thrower",
                                      [](Commands cmds) {
                                          // Queued before the panic, so the final check can show
                                          // whether the queue was still applied.
                                          cmds.spawn(Tag{});
                                          engine::panic("bad state");
                                      }),
                                  sys("std_thrower", []() { throw std::runtime_error("plain"); }),
                                  sys("later", [&later_ran]() { later_ran = true; }))
                                .chain());
    app.update();
    // Restored ahead of the assertions, because a failing ASSERT leaves the test at once and would
    // skip it.
    set_panic_hook(previous);
    ASSERT_EQ(panics.size(), 2u);
    EXPECT_EQ(panics[0].message, "bad state");
    // engine::panic records the source position of its caller. A plain exception carries none, so
    // the system's name takes that place further down.
    EXPECT_NE(panics[0].location.find("ecs_test.cpp"), std::string::npos);
    EXPECT_FALSE(panics[0].backtrace.empty());
    EXPECT_EQ(panics[1].message, "plain");
    EXPECT_EQ(panics[1].location, "system `std_thrower`");
    // The hook and the error handler both hear of each panic, so both counts are two.
    ASSERT_EQ(captured.errors.size(), 2u);
    EXPECT_NE(captured.errors[0].second.find("panicked"), std::string::npos);
    EXPECT_NE(captured.errors[1].second.find("panicked"), std::string::npos);
    // The chain goes on behind two throwing systems: a panic ends its system but not the frame.
    EXPECT_TRUE(later_ran);
    EXPECT_EQ((Query<const Tag>(app.world(), 0, 1).count()), 0u);  // the panicking system's commands are dropped
}

TEST(Errors, DefaultHandlerWarnsAndGoesOn) {
    // The default handler must not stop the app; the system keeps running every frame.
    App app;
    int runs = 0;
    app.add_systems(UPDATE, sys("fails", [&runs]() -> platform::Result<void, Error> {
        ++runs;
        return platform::err(Error("x"));
    }));
    app.update();
    app.update();
    // Two updates give two runs, so a failed system is not switched off after its first error.
    EXPECT_EQ(runs, 2);
}
