// A per-map load kept for the run: Loading (the background task), Ready (the shared result) or
// Failed (never retried), and the once-per-frame poll that moves a Loading entry on.
//
//   using State = MapLoad<Table>::State;
//   if (auto table = poll_map_load<Table>(state, [&](const std::string& e) { log()->warn(...); })) ...
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "engine/tasks.hpp"
#include "platform/result.hpp"

namespace quorvex_render {

template <class T>
struct MapLoad {
    // A task's result: the value or the error's display text.
    using Outcome = platform::Result<T, std::string>;
    struct Loading {
        engine::Task<Outcome> task;
    };
    struct Ready {
        std::shared_ptr<const T> value;
    };
    struct Failed {};
    using State = std::variant<Loading, Ready, Failed>;
};

// Polls a Loading state once without waiting: a finished error goes to `failed` (its text) and
// leaves Failed, a finished value Ready. The value when the state is (now) Ready, else null.
template <class T, class OnError>
std::shared_ptr<const T> poll_map_load(typename MapLoad<T>::State& state, OnError&& failed) {
    if (auto* loading = std::get_if<typename MapLoad<T>::Loading>(&state)) {
        auto done = loading->task.poll();
        if (!done) return nullptr;
        typename MapLoad<T>::Outcome outcome = done->ok() ? std::move(done->value())
                                                          : typename MapLoad<T>::Outcome(platform::err(done->error().text));
        if (!outcome) {
            failed(outcome.error());
            state = typename MapLoad<T>::Failed{};
            return nullptr;
        }
        state = typename MapLoad<T>::Ready{std::make_shared<const T>(std::move(*outcome))};
    }
    const auto* ready = std::get_if<typename MapLoad<T>::Ready>(&state);
    return ready ? ready->value : nullptr;
}

}  // namespace quorvex_render
