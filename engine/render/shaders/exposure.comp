#version 450
// Turns the histogram into the view's exposure: the filtered average brightness, the
// compensation curve's target for it, and a move towards that target at the set speeds.
layout(local_size_x = 1) in;
layout(std430, set = 0, binding = 1) buffer Histogram { uint bins[64]; };
layout(std430, set = 0, binding = 2) buffer ExposureState { float exposure_ev[]; };
layout(std430, set = 0, binding = 3) readonly buffer Curve { float curve[64]; };  // over the range
layout(push_constant) uniform ExposurePush {
    vec2 range;
    vec2 filter_fractions;
    float speed_brighten;
    float speed_darken;
    float transition;
    float delta;
    uint slot;
    uint first_frame;
} pc;

void main() {
    uint total = 0u;
    for (uint i = 0u; i < 64u; ++i) total += bins[i];
    float low = pc.filter_fractions.x * float(total);
    float high = pc.filter_fractions.y * float(total);
    float acc = 0.0;
    float weight = 0.0;
    float sum = 0.0;
    for (uint i = 0u; i < 64u; ++i) {
        float count = float(bins[i]);
        float start = acc;
        float end = acc + count;
        float used = max(0.0, min(end, high) - max(start, low));
        float ev = pc.range.x + (pc.range.y - pc.range.x) * (max(float(i), 1.0) - 1.0 + 0.5) / 62.0;
        sum += used * ev;
        weight += used;
        acc = end;
        bins[i] = 0u;
    }
    float average = weight > 0.0 ? sum / weight : pc.range.x;
    float t = clamp((average - pc.range.x) / (pc.range.y - pc.range.x), 0.0, 1.0) * 63.0;
    uint i0 = uint(floor(t));
    uint i1 = min(i0 + 1u, 63u);
    float shown = mix(curve[i0], curve[i1], fract(t));
    float target_ev = average - shown;
    float current = exposure_ev[pc.slot];
    if (pc.first_frame != 0u) {
        current = target_ev;
    } else {
        float delta = target_ev - current;
        float speed = delta > 0.0 ? pc.speed_darken : pc.speed_brighten;
        float step_ev = speed * pc.delta;
        if (abs(delta) < pc.transition) {
            current += delta * (1.0 - exp(-step_ev / max(pc.transition, 1e-4)));
        } else {
            current += sign(delta) * min(step_ev, abs(delta));
        }
    }
    exposure_ev[pc.slot] = current;
}
