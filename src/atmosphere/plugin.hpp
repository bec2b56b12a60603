// The atmosphere plugin: board audio, moments, fireworks, coin bursts and the vendors' cries.
#pragma once

#include <string>

#include "engine/app.hpp"

namespace vakle::atmosphere {

struct AtmospherePlugin : engine::PluginBase<AtmospherePlugin> {
    void build(engine::App& app) override;
};

}  // namespace vakle::atmosphere
