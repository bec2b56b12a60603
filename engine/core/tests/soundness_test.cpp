// Query iterators, structural changes during iteration, run conditions of groups, labels that
// match nothing, observer and removal order, panicking spawners, type names and the command arena.
#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/ecs.hpp"

using namespace engine;

namespace probe {

// Position component most cases iterate over. Its x usually holds the spawn index, which makes a
// mixed-up row easy to recognise.
struct Pos {
    float x = 0;
    bool operator==(const Pos&) const = default;
};
struct Vel {
    float dx = 0;
};
struct Tag {};
struct Flag {
    int value = 0;
};
// Gives any number of distinct component types from one template: each K is its own type with its
// own storage. The value defaults to K.
template <int K>
struct Part {
    int value = K;
};

// A plain function, so that it can be passed as a template argument and its name be read from
// there.
platform::Result<void, Error> failing_step() { return platform::err(Error("step failed")); }

// The cases live in the probes' namespace too, so its names come before any a neighbouring
// source in a batch declares.

namespace {

// Errors in the order they were reported. The handler below keeps a reference to this object, so
// it has to stay alive while the World can still report.
struct Captured {
    std::vector<std::pair<std::string, std::string>> errors;  // context, text
};
void capture_errors(World& w, Captured& captured) {
    w.set_error_handler([&captured](const Error& e, const ErrorContext& c) {
        captured.errors.emplace_back(c.to_string(), e.text);
    });
}

// Spawns n entities with Pos{i} and, for every other one, Vel (so Vel's dense order differs from
// Pos's after a removal in the middle).
std::vector<Entity> spawn_row(World& w, int n) {
    std::vector<Entity> out;
    // Entity i starts with x = i and dx = 10 * i, so a row that pairs the wrong components is
    // visible from its numbers.
    for (int i = 0; i < n; ++i) out.push_back(w.spawn(Pos{float(i)}, Vel{float(10 * i)}));
    // Needs n of at least 2. With n = 5 the dense order of Vel becomes 0, 4, 2, 3 while Pos keeps
    // 0, 1, 2, 3, 4, so using one storage's position in the other gives wrong pairs.
    w.remove<Vel>(out[1]);  // Vel's last entity moves into slot 1
    return out;
}

}  // namespace

TEST(QueryIterators, TwoLiveIteratorsAndStandardAlgorithmsSeeTheirOwnItems) {
    World w;
    auto ents = spawn_row(w, 5);
    Query<Entity, const Pos, const Vel> q(w, 0, 1);

    // Both iterators are alive at once and stand on different rows. If the current item lived in
    // the query instead of the iterator, advancing the second would change what the first shows.
    auto first = q.begin();
    auto second = q.begin();
    ++second;
    ++second;
    auto [e0, p0, v0] = *first;
    auto [e2, p2, v2] = *second;
    EXPECT_EQ(p0.x, w.get<Pos>(e0)->x);
    EXPECT_EQ(v0.dx, w.get<Vel>(e0)->dx);
    EXPECT_EQ(p2.x, w.get<Pos>(e2)->x);
    EXPECT_EQ(v2.dx, w.get<Vel>(e2)->dx);
    EXPECT_NE(e0, e2);
    // A copy keeps its item while the original moves on.
    auto copy = first;
    ++first;
    EXPECT_EQ(std::get<0>(*copy), e0);
    EXPECT_NE(std::get<0>(*first), e0);

    // max_element keeps an iterator to the best row while another moves on, so it works only if
    // both keep their own item. The winner is the last entity, with dx 40 and x 4.
    auto best = std::max_element(q.begin(), q.end(),
                                 [](const auto& a, const auto& b) { return std::get<2>(a).dx < std::get<2>(b).dx; });
    ASSERT_NE(best, q.end());
    EXPECT_EQ(std::get<0>(*best), ents[4]);
    EXPECT_EQ(std::get<1>(*best).x, 4.0f);
    // Five entities less the one whose Vel was removed.
    EXPECT_EQ(std::distance(q.begin(), q.end()), 4);

    // A mutable term through the iterator marks only its own item.
    Query<Entity, Pos> mq(w, 1, w.increment_change_tick());
    auto a = mq.begin();
    auto b = std::next(mq.begin(), 3);
    // Writing through the mutable term stamps this row as changed. The first row, which was only
    // looked at, has to stay unstamped.
    std::get<1>(*b)->x = 99;
    EXPECT_EQ(w.get<Pos>(std::get<0>(*b))->x, 99);
    EXPECT_NE(w.get<Pos>(std::get<0>(*a))->x, 99);
    EXPECT_FALSE(std::get<1>(*a).is_changed());
}

namespace {

// The three edits that alter the set of rows in Pos's storage, which a running loop over that
// storage cannot tolerate.
enum class Change { Remove, InsertNew, Despawn };

// Remove and Despawn act on the visited entity. InsertNew uses the outsider, because inserting Pos
// where it already exists would only replace a value and add no row.
void change(World& w, Change c, Entity e, Entity outsider) {
    switch (c) {
        case Change::Remove: (void)w.remove<Pos>(e); break;
        case Change::InsertNew: w.insert(outsider, Pos{7}); break;
        case Change::Despawn: w.despawn(e); break;
    }
}

}  // namespace

// Runs twelve combinations: three edits, made directly or from an observer, in a loop written with
// each or with iterators. They must agree on the errors and leave the World as it was.
TEST(StructuralChanges, DuringIterationFailLoudlyAndChangeNothing) {
    const std::string pos_name(type_name<Pos>());
    for (Change c : {Change::Remove, Change::InsertNew, Change::Despawn}) {
        for (bool from_observer : {false, true}) {
            for (bool with_each : {false, true}) {
                SCOPED_TRACE(testing::Message() << int(c) << " observer " << from_observer << " each " << with_each);
                World w;
                Captured captured;
                capture_errors(w, captured);
                std::vector<Entity> ents;
                for (int i = 0; i < 4; ++i) ents.push_back(w.spawn(Pos{float(i)}));
                // Has no Pos, so the loop does not visit it and InsertNew would really add a row.
                Entity outsider = w.spawn(Vel{});
                if (from_observer)
                    add_named_observer(w, "on_tag", [&w, c, outsider](On<Add<Tag>> ev) { change(w, c, ev.target(), outsider); });
                int visited = 0;
                auto body = [&](Entity e, const Pos&) {
                    ++visited;
                    // Adding Tag touches a storage that is not being walked, so this insert is
                    // allowed. The forbidden edit then happens inside the Add observer it sets
                    // off.
                    if (from_observer) w.insert(e, Tag{});
                    else change(w, c, e, outsider);
                };
                Schedule schedule("Update");
                schedule.add(sys("walker", [&](World& world) {
                    Query<Entity, const Pos> q(world, 0, 1);
                    if (with_each) q.each(body);
                    else
                        for (auto [e, p] : q) body(e, p);
                }));
                // The panics are expected, so their reports are silenced for the run and the
                // former hook is restored afterwards.
                PanicHook previous = set_panic_hook([](const PanicInfo&) {});
                schedule.run(w);
                set_panic_hook(previous);
                const std::string who = from_observer ? "on_tag" : "walker";
                // A direct edit panics the walker itself, which stops at the first of four rows.
                // In an observer the panic ends only that observer, so the loop visits all four
                // rows and collects four errors.
                ASSERT_EQ(captured.errors.size(), from_observer ? 4u : 1u);
                EXPECT_EQ(visited, from_observer ? 4 : 1);
                for (auto& [context, text] : captured.errors) {
                    EXPECT_EQ(context, (from_observer ? "observer `" : "system `") + who + "`");
                    EXPECT_NE(text.find("panicked"), std::string::npos) << text;
                    EXPECT_NE(text.find(pos_name), std::string::npos) << text;
                    EXPECT_NE(text.find("(in " + who + ")"), std::string::npos) << text;
                }
                // Nothing changed, and outside the loop the same change goes through.
                for (Entity e : ents) EXPECT_TRUE(w.has<Pos>(e));
                EXPECT_FALSE(w.has<Pos>(outsider));
                // The count of running iterations must return to zero even when the loop was left
                // by an exception; otherwise the storage would go on refusing edits.
                EXPECT_EQ(w.storage<Pos>()->iteration_count(), 0u);
                // The same edit outside the loop takes four rows to five for InsertNew and to
                // three for the other two.
                change(w, c, ents[0], outsider);
                EXPECT_EQ(w.storage<Pos>()->size(), c == Change::InsertNew ? 5u : 3u);
            }
        }
    }
}

TEST(RunConditions, GroupAndSetConditionsAreEvaluatedOncePerRun) {
    World w;
    w.insert_resource(Flag{});
    std::vector<std::string> ran;
    int group_checks = 0, set_checks = 0, own_checks = 0;
    // Makes a system that records its own name. The name is captured by value because the system
    // outlives this call.
    auto log = [&ran](std::string name) {
        return sys(name, [&ran, name]() { ran.push_back(name); });
    };
    Schedule s("Update");
    // is_changed is measured from the condition's own last run. Checked again for each member, it
    // would be true for "a" and false for "b" and "c", so one answer has to serve the whole group.
    s.add(group(log("a"), log("b"), log("c")).run_if([&group_checks](Res<Flag> f) {
        ++group_checks;
        return f.is_changed();
    }));
    s.add(group(log("s1"), log("s2"), log("s3")).in_set("guarded"));
    // The condition sits on the set, not on the systems, and must likewise give one answer for its
    // three members.
    s.configure_set(system_set("guarded").run_if([&set_checks](Res<Flag> f) {
        ++set_checks;
        return f.is_changed();
    }));
    // A condition given to one system stays its own: two systems, two conditions, two checks.
    for (const char* name : {"own1", "own2"})
        s.add(log(name).run_if([&own_checks](Res<Flag> f) {
            // Unlike the group above, each system gets its own condition with its own last run, so
            // the counter rises by two per run.
            ++own_checks;
            return f.is_changed();
        }));

    s.run(w);  // Flag was added before any member ran: every member sees the change
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c", "s1", "s2", "s3", "own1", "own2"}));
    EXPECT_EQ(group_checks, 1);
    EXPECT_EQ(set_checks, 1);
    EXPECT_EQ(own_checks, 2);

    ran.clear();
    s.run(w);  // no change since
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(group_checks, 2);
    EXPECT_EQ(set_checks, 2);
    EXPECT_EQ(own_checks, 4);

    // A write through resource_mut stamps the resource again, so all eight systems become due once
    // more.
    w.resource_mut<Flag>()->value = 1;
    ran.clear();
    s.run(w);
    EXPECT_EQ(ran.size(), 8u);
}

namespace {
// Collects what the default logger prints while it lives.
struct LogCapture {
    // Holds up to 64 lines. It is shared with the logger, which keeps its own reference while the
    // capture lives.
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    LogCapture() { spdlog::default_logger()->sinks().push_back(sink); }
    // The logger outlives the capture, so the sink is taken out again; otherwise later tests would
    // keep writing into it.
    ~LogCapture() {
        auto& sinks = spdlog::default_logger()->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
    }
    std::vector<std::string> lines() const { return sink->last_formatted(); }
    std::size_t count(const std::string& needle) const {
        std::size_t n = 0;
        // Counts lines that contain the text, not occurrences: a line with two matches adds one.
        for (auto& l : lines()) n += l.find(needle) != std::string::npos;
        return n;
    }
};
}  // namespace

TEST(ScheduleLabels, EveryLabelThatNamesNothingIsOneWarningPerBuild) {
    World w;
    LogCapture log;
    Schedule s("PostUpdate");
    s.add(sys("engine::transform_propagate", []() {}).in_set(TRANSFORM_PROPAGATE));
    // The misspelt label is deliberate. It matches no system or set, while the before label next
    // to it is valid and must not be reported.
    s.add(sys("mover", []() {}).after("engine::TransfromPropagate").before(TRANSFORM_PROPAGATE));
    // Names a system rather than a set. Both are accepted as targets, so this one gives no
    // warning.
    s.add(sys("later", []() {}).after("engine::transform_propagate"));
    // Ordering given to a set is checked like that of a system, and the warning names the set.
    s.configure_set(system_set("ui").after("engine::Nowhere"));
    s.add(sys("ui_step", []() {}).in_set("ui"));
    s.run(w);
    s.run(w);  // no rebuild, no new warning
    EXPECT_EQ(log.count("warning"), 2u) << testing::PrintToString(log.lines());
    EXPECT_EQ(log.count("mover runs after \"engine::TransfromPropagate\", which names no system or set"), 1u);
    EXPECT_EQ(log.count("set ui runs after \"engine::Nowhere\""), 1u);
    EXPECT_EQ(log.count(std::string(TRANSFORM_PROPAGATE) + "\""), 0u);  // only the misspelt one is reported

    // Adding a system makes the next run rebuild the order, which is when labels are checked, so
    // the count for the misspelt one goes from 1 to 2.
    s.add(sys("extra", []() {}));  // a rebuild reports again
    s.run(w);
    EXPECT_EQ(log.count("TransfromPropagate"), 2u);
}

TEST(ObserverOrder, EntityObserversThenGlobalOnesEachInRegistrationOrder) {
    World w;
    std::vector<std::string> seen;
    Entity target = w.spawn(Tag{});
    // Makes an observer that logs its name, captured by value since the observer lives on in the
    // World.
    auto note = [&seen](std::string name) { return [&seen, name](On<Flag>) { seen.push_back(name); }; };
    // Global and entity observers are registered in turn, so plain registration order would give
    // g1, e1, g2 and fail the test.
    add_named_observer(w, "g1", note("g1"));
    w.observe(target, note("e1"));
    add_named_observer(w, "g2", note("g2"));
    // An observer is itself an entity, and despawning the returned one unregisters it.
    Entity e2 = w.observe(target, note("e2"));
    // Declared ahead of g0, whose body refers to it, and filled in once g3 is registered further
    // down.
    Entity g3 = Entity::null();
    // g0 removes e2's observer and g3, and adds another: removed ones do not run in this trigger,
    // the added one waits for the next.
    bool first = true;
    add_named_observer(w, "g0", [&](On<Flag>) {
        seen.push_back("g0");
        // The changes are made on the first trigger only; later ones just log.
        if (std::exchange(first, false)) {
            w.despawn(g3);
            w.despawn(e2);
            add_named_observer(w, "late", note("late"));
        }
    });
    g3 = add_named_observer(w, "g3", note("g3"));
    w.observe(target, note("e3"));

    w.trigger_targets(Flag{}, target);
    // e2 had already run when g0 removed it, so it still appears. g3 was due after g0 and is
    // skipped, and "late" is not yet taking part.
    EXPECT_EQ(seen, (std::vector<std::string>{"e1", "e2", "e3", "g1", "g2", "g0"}));
    seen.clear();
    w.trigger_targets(Flag{}, target);
    // The second trigger shows the lasting effect: e2 is gone and "late" runs at the end of the
    // global ones.
    EXPECT_EQ(seen, (std::vector<std::string>{"e1", "e3", "g1", "g2", "g0", "late"}));
    seen.clear();
    w.trigger(Flag{});  // global only
    EXPECT_EQ(seen, (std::vector<std::string>{"g1", "g2", "g0", "late"}));
}

TEST(ObserverOrder, RemovalObserversOnDespawnFollowComponentRegistrationOrder) {
    // The storages' hash map differs from run to run (more or fewer other storages, types first
    // stored in another order); the Remove observers must not.
    for (unsigned seed = 0; seed < 100; ++seed) {
        // Seeded by the loop counter, so a failure can be repeated from the seed printed with it.
        std::mt19937 rng(seed);
        World w;
        std::vector<int> order = {0, 1, 2, 3, 4, 5};
        std::shuffle(order.begin(), order.end(), rng);
        // Sometimes adds an unrelated storage and sometimes none, to vary the content of the hash
        // map.
        for (int k = 0; k < int(rng() % 8); ++k) w.spawn(Part<100>{});
        // Starts without components, so the shuffled inserts below alone decide in which order the
        // six types first reach this World.
        Entity e = w.spawn_empty();
        for (int k : order) {
            switch (k) {
                case 0: w.insert(e, Part<0>{}); break;
                case 1: w.insert(e, Part<1>{}); break;
                case 2: w.insert(e, Part<2>{}); break;
                case 3: w.insert(e, Part<3>{}); break;
                case 4: w.insert(e, Part<4>{}); break;
                case 5: w.insert(e, Part<5>{}); break;
            }
        }
        std::vector<int> seen;
        // Registered in the fixed order 0, 3, 1, 5, 2, 4, unrelated to the shuffle, so a result
        // that followed the observers' own order would not pass for all seeds.
        w.add_observer([&seen](On<Remove<Part<0>>>) { seen.push_back(0); });
        w.add_observer([&seen](On<Remove<Part<3>>>) { seen.push_back(3); });
        w.add_observer([&seen](On<Remove<Part<1>>>) { seen.push_back(1); });
        w.add_observer([&seen](On<Remove<Part<5>>>) { seen.push_back(5); });
        w.add_observer([&seen](On<Remove<Part<2>>>) { seen.push_back(2); });
        w.add_observer([&seen](On<Remove<Part<4>>>) { seen.push_back(4); });
        w.despawn(e);
        // The components leave in the order in which their types first entered this World,
        // whatever order the hash map yields.
        ASSERT_EQ(seen, order) << "seed " << seed;
    }
}

TEST(PanickingSystems, QueuedCommandsAreDroppedWholeWithTheirReservations) {
    World w;
    Captured captured;
    capture_errors(w, captured);
    Entity keep = w.spawn(Pos{1});
    const std::size_t before = w.entity_count();
    Entity spawned, child;
    // The queued command below holds a second reference, so the use count tells whether its state
    // was destroyed or merely forgotten.
    auto payload = std::make_shared<int>(5);
    Schedule s("Update");
    s.add(sys("spawner", [&](Commands cmds) {
        auto ec = cmds.spawn(Pos{2}, Vel{3});
        // The id is usable at once because spawn reserves it immediately, while the components
        // wait for the commands to be applied. That reservation is what has to be given back after
        // the panic.
        spawned = ec.id();
        ec.with_children([&](ChildSpawner& c) { child = c.spawn(Tag{}).id(); });
        // Targets an entity that existed before, to show that no part of the queue is applied and
        // not just that the new entities vanish.
        cmds.entity(keep).insert(Vel{4});
        cmds.queue("holds the payload", [payload](World&) -> platform::Result<void, Error> { return {}; });
        engine::panic("spawner failed");
    }));
    PanicHook previous = set_panic_hook([](const PanicInfo&) {});
    s.run(w);
    set_panic_hook(previous);
    ASSERT_EQ(captured.errors.size(), 1u);
    // Neither the spawned entity nor its child may remain as an empty entity from the reservation.
    EXPECT_EQ(w.entity_count(), before);
    EXPECT_FALSE(w.contains(spawned));
    EXPECT_FALSE(w.contains(child));
    EXPECT_FALSE(w.has<Vel>(keep));
    EXPECT_EQ(payload.use_count(), 1);  // the dropped command's state is freed

    // A system that does not panic keeps its spawns.
    Entity kept_spawn;
    Schedule ok("Update");
    // The counterpart without a panic: the same kind of reservation becomes a real entity with its
    // component.
    ok.add(sys("spawner", [&](Commands cmds) { kept_spawn = cmds.spawn(Pos{5}).id(); }));
    ok.run(w);
    EXPECT_TRUE(w.contains(kept_spawn));
    EXPECT_EQ(w.get<Pos>(kept_spawn)->x, 5);
}

TEST(TypeNames, CutFromRecordedSignaturesAndTheNamesErrorsCarry) {
    // __FUNCSIG__ texts as MSVC writes them.
    struct Recorded {
        // funcsig is the compiler's text, fn the marker in front of the template argument, and
        // name what should be left once the class, struct and enum words are gone.
        std::string_view funcsig, fn, name;
    };
    const Recorded cases[] = {
        {"class std::basic_string_view<char,struct std::char_traits<char> > __cdecl "
         "engine::detail::raw_type_name<struct engine::Transform>(void)",
         "raw_type_name<", "engine::Transform"},
        {"class std::basic_string_view<char,struct std::char_traits<char> > __cdecl "
         "engine::detail::raw_type_name<class engine::Query<struct engine::Entity,struct engine::Transform const ,"
         "struct engine::With<struct vakle::Pawn> > >(void)",
         "raw_type_name<", "engine::Query<engine::Entity,engine::Transform const ,engine::With<vakle::Pawn> >"},
        {"class std::basic_string_view<char,struct std::char_traits<char> > __cdecl "
         "engine::detail::raw_type_name<enum vakle::Seat>(void)",
         "raw_type_name<", "vakle::Seat"},
        {"class std::basic_string_view<char,struct std::char_traits<char> > __cdecl "
         "engine::detail::raw_type_name<int>(void)",
         "raw_type_name<", "int"},
    };
    for (const auto& c : cases) {
        // Cuts out the template argument: "raw_type_name<struct engine::Transform>(void)" yields
        // "struct engine::Transform". Arguments that contain angle brackets themselves must be
        // kept whole.
        auto raw = detail::funcsig_argument(c.funcsig, c.fn);
        // The buffer has a fixed size, so the length of the cleaned text is computed separately
        // and used to cut off the rest.
        std::array<char, 256> buf = detail::without_keywords<256>(raw);
        std::string cleaned(buf.data(), detail::without_keywords_size(raw));
        EXPECT_EQ(cleaned, c.name);
    }
    // Two spellings of a function argument: an address with a leading &, and a full signature with
    // return type, calling convention and parameters. Both must reduce to the qualified name.
    const std::pair<std::string_view, std::string_view> functions[] = {
        {"class std::basic_string_view<char,struct std::char_traits<char> > __cdecl "
         "engine::detail::raw_function_name<&vakle::show::run_stage>(void)",
         "vakle::show::run_stage"},
        {"class std::basic_string_view<char,struct std::char_traits<char> > __cdecl "
         "engine::detail::raw_function_name<void __cdecl vakle::show::run_stage(class engine::Commands)>(void)",
         "vakle::show::run_stage"},
    };
    for (const auto& [sig, name] : functions)
        EXPECT_EQ(detail::function_in_argument(detail::funcsig_argument(sig, "raw_function_name<")), name);

    // The names this compiler gives.
    EXPECT_EQ(type_name<Pos>(), "probe::Pos");
    EXPECT_EQ(type_name<Part<3>>(), "probe::Part<3>");
    // Compilers differ on the space before the bracket, so either spelling is accepted.
    EXPECT_TRUE(type_name<int[3]>() == "int [3]" || type_name<int[3]>() == "int[3]") << type_name<int[3]>();
    EXPECT_EQ(function_name<&failing_step>(), "probe::failing_step");

    World w;
    Captured captured;
    capture_errors(w, captured);
    Schedule s("Update");
    // The function is a template argument here, so the system gets its name from the code and
    // needs no string.
    s.add(sys<&failing_step>());
    // No such entity was made in this World, so the insert fails when it is applied. The error's
    // context then names the command and the component type.
    s.add(sys("inserter", [](Commands cmds) { cmds.entity(Entity{77, 0}).insert(Part<3>{}); }));
    s.run(w);
    ASSERT_EQ(captured.errors.size(), 2u);
    EXPECT_EQ(captured.errors[0], std::pair(std::string("system `probe::failing_step`"), std::string("step failed")));
    EXPECT_EQ(captured.errors[1].first, "command `insert probe::Part<3>`");
}

TEST(CommandArena, AFrameOfThousandsOfCommandsReusesItsBlocks) {
    World w;
    Captured captured;
    capture_errors(w, captured);
    constexpr int N = 5000;
    std::vector<Entity> ents;
    for (int i = 0; i < N; ++i) ents.push_back(w.spawn_empty());
    std::vector<int> applied;
    // Queues one frame's worth of commands and applies them. base shifts the stored values so that
    // frames can be told apart.
    auto frame = [&](int base) {
        (void)run_once(w, [&](Commands cmds) {
            for (int i = 0; i < N; ++i) {
                cmds.entity(ents[i]).insert(Flag{base + i});
                // Aims at an entity that does not exist. It happens for i = 0, 1000, 2000, 3000
                // and 4000, which makes five errors, and the commands around them must still be
                // applied.
                if (i % 1000 == 0) cmds.entity(Entity{999'999, 0}).remove<Flag>();
                if (i % 500 == 0)
                    cmds.queue("note", [&applied, i](World&) -> platform::Result<void, Error> {
                        applied.push_back(i);
                        return {};
                    });
            }
            // One command bigger than a block.
            std::array<int, CommandQueue::BLOCK_BYTES> big{};
            // The array has BLOCK_BYTES ints and so cannot fit in one block. Its last element
            // carries the value, so a copy that was cut short would be noticed.
            big.back() = base;
            cmds.queue("big", [big, &applied](World&) -> platform::Result<void, Error> {
                applied.push_back(big.back());
                return {};
            });
        });
    };
    // Stays unused to the end, where it shows that a queue makes no block before it holds a
    // command.
    CommandQueue probe_queue;
    frame(0);
    for (int i = 0; i < N; i += 777) EXPECT_EQ(w.get<Flag>(ents[i])->value, i);
    ASSERT_EQ(captured.errors.size(), 5u);
    EXPECT_EQ(captured.errors[0].first, "command `remove probe::Flag`");
    // Ten notes, for i = 0, 500, ..., 4500, then the big command: eleven entries, in the order
    // they were queued.
    ASSERT_EQ(applied.size(), 11u);
    EXPECT_EQ(applied.front(), 0);
    EXPECT_EQ(applied[9], 4500);
    EXPECT_EQ(applied.back(), 0);

    // One queue over several frames: its blocks are made once.
    CommandQueue queue;
    auto fill = [&](int base) {
        // Writes into a queue owned by the test, so its block count can be followed over several
        // frames.
        Commands cmds(w, queue);
        for (int i = 0; i < N; ++i) cmds.entity(ents[i]).insert(Flag{base + i});
    };
    fill(1);
    const std::size_t blocks = queue.block_allocations();
    EXPECT_GE(blocks, 1u);
    // Upper bound: N commands of one Flag, one Entity and at most 16 further bytes, divided by the
    // block size, plus one for the partly filled block.
    EXPECT_LE(blocks, N * (sizeof(Flag) + sizeof(Entity) + 16) / CommandQueue::BLOCK_BYTES + 1);
    w.apply_commands(queue);
    EXPECT_TRUE(queue.empty());
    for (int frame_no = 2; frame_no < 5; ++frame_no) {
        fill(frame_no * N);
        w.apply_commands(queue);
        // Each frame has its own range of values, so a stale command would show: frame 2 ends at 2
        // * 5000 + 4999 = 14999.
        EXPECT_EQ(w.get<Flag>(ents[N - 1])->value, frame_no * N + N - 1);
    }
    // Applying empties the queue but keeps its blocks, so four equal frames need no more than the
    // first did.
    EXPECT_EQ(queue.block_allocations(), blocks);
    EXPECT_EQ(probe_queue.block_allocations(), 0u);
}

TEST(QueryAgreement, NestedQueriesWithOtherDriversKeepTheOuterLoopsBlocks) {
    World w;
    std::vector<Entity> ents;
    for (int i = 0; i < 2000; ++i) ents.push_back(w.spawn(Part<1>{i}));
    // The three storages differ in size, 2000, 1200 and 300 rows, so the outer and the inner query
    // have different smallest storages to go by.
    for (int i = 0; i < 1200; ++i) w.insert(ents[i], Part<2>{i});
    for (int i = 0; i < 300; ++i) w.insert(ents[i], Part<0>{i});
    (void)w.remove<Part<0>>(ents[260]);  // the driver's second block is out of Part<1>'s order
    long outer = 0, inner = 0, sum = 0;
    Query<Entity, const Part<0>, const Part<1>> q(w, 0, 1);
    q.each([&](Entity e, const Part<0>& a, const Part<1>& b) {
        ++outer;
        // Adds one only if both components carry the same index and the direct lookup agrees. A
        // row taken from the wrong block would leave the sum below the row count.
        sum += (a.value == b.value) && (w.get<Part<1>>(e)->value == b.value);
        // The inner query runs once, in the middle of the outer loop, and also reads Part<1>. It
        // must not disturb what the outer loop has prepared for its remaining rows.
        if (outer == 1)
            Query<const Part<1>, const Part<2>>(w, 0, 1).each([&](const Part<1>&, const Part<2>&) { ++inner; });
    });
    // Of the 300 rows with Part<0>, one was removed.
    EXPECT_EQ(outer, 299);
    EXPECT_EQ(sum, 299);
    EXPECT_EQ(inner, 1200);
}

TEST(QueryAgreement, RandomInsertsRemovesAndDespawnsMatchANaiveLoop) {
    World w;
    // A fixed seed makes the run repeatable, and the traced step number shows where it went wrong.
    std::mt19937 rng(20261219);
    std::vector<Entity> ents;
    for (int i = 0; i < 700; ++i) ents.push_back(w.spawn(Part<0>{i}, Part<1>{i}));  // aligned at first
    for (int i = 0; i < 700; i += 3) w.insert(ents[i], Part<2>{i});
    // Start of the window for the added and changed checks; each step moves it on to its own end.
    Tick last = w.increment_change_tick();
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        // Taken ahead of the eight random edits, with now taken after them, so the two ticks
        // enclose what this step changed.
        const Tick before = w.increment_change_tick();
        for (int k = 0; k < 8; ++k) {
            const std::size_t at = rng() % ents.size();
            Entity e = ents[at];
            switch (rng() % 7) {
                case 0: w.insert(e, Part<0>{int(rng() % 100)}); break;
                case 1: w.insert(e, Part<1>{int(rng() % 100)}); break;
                case 2: w.insert(e, Part<2>{int(rng() % 100)}); break;
                case 3: (void)w.remove<Part<0>>(e); break;
                case 4: (void)w.remove<Part<1>>(e); break;
                case 5: (void)w.remove<Part<2>>(e); break;
                case 6:
                    // The slot gets a fresh entity, so later steps keep working on live ones. Its
                    // components are given in the other order, which keeps the storages from
                    // staying aligned.
                    if (w.despawn(e)) ents[at] = w.spawn(Part<1>{7}, Part<0>{7});
                    break;
            }
            // e may just have been despawned or have lost Part<1>, so has is asked before get_mut
            // is dereferenced. The increment is a change without an insert.
            if (w.has<Part<1>>(e) && rng() % 2) ++w.get_mut<Part<1>>(e)->value;
        }
        const Tick now = w.increment_change_tick();

        // Naive: every live entity, its components and ticks.
        auto ticks = [&](auto* storage, Entity e) { return storage->ticks_at(storage->dense_index(e)); };
        std::map<Entity, int> want_all, want_changed;
        for (Entity e : w.entities()) {
            if (!w.has<Part<0>>(e) || !w.has<Part<1>>(e)) continue;
            // -1 stands for a missing Part<2>, a value the inserts do not produce.
            const int c = w.has<Part<2>>(e) ? w.get<Part<2>>(e)->value : -1;
            // Packs the three values into one number for comparing: 5, 7 and no Part<2> give 5 *
            // 1000 + 7 - 1000000 = -994993.
            want_all[e] = w.get<Part<0>>(e)->value * 1000 + w.get<Part<1>>(e)->value + c * 1'000'000;
            // The plain form of the filters in the second query: has Part<0>, no Part<2>, and
            // Part<1> changed since before.
            if (!w.has<Part<2>>(e) && is_newer(ticks(w.storage<Part<1>>(), e).changed, before)) want_changed[e] = 0;
        }

        // Opt keeps entities without Part<2> in the result and hands a null pointer for them, so
        // the optional term does not narrow the match.
        Query<Entity, const Part<0>, Part<1>, Opt<const Part<2>>> q(w, last, now);
        std::map<Entity, int> by_each, by_iter;
        q.each([&](Entity e, const Part<0>& a, Mut<Part<1>> b, const Part<2>* c) {
            // Reading through b.get() must not stamp Part<1> as changed; want_changed is already
            // fixed, and the Changed query below would then find too many rows.
            by_each[e] = a.value * 1000 + b.get().value + (c ? c->value : -1) * 1'000'000;
            EXPECT_EQ(b.ticks().changed, ticks(w.storage<Part<1>>(), e).changed);
            EXPECT_EQ(b.is_added(), is_newer(ticks(w.storage<Part<1>>(), e).added, last));
        });
        // The iterator form has to yield the same rows and values as each.
        for (auto [e, a, b, c] : q) by_iter[e] = a.value * 1000 + b.get().value + (c ? c->value : -1) * 1'000'000;
        EXPECT_EQ(by_each, want_all);
        EXPECT_EQ(by_iter, want_all);

        std::map<Entity, int> changed_each, changed_iter;
        // The terms are filters except for Entity, so each row carries just the id. The window
        // starts at before, not last, to match the ticks the naive loop compared with.
        Query<Entity, With<Part<0>>, Changed<Part<1>>, Without<Part<2>>> cq(w, before, now);
        cq.each([&](Entity e) { changed_each[e] = 0; });
        for (auto [e] : cq) changed_iter[e] = 0;
        EXPECT_EQ(changed_each, want_changed);
        EXPECT_EQ(changed_iter, want_changed);
        // The next step's added checks count from here, so this step's inserts are no longer new
        // by then.
        last = now;
    }
}

}  // namespace probe
