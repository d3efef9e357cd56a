#version 430
// brush_stamp_fragment: the three procedural brush tips, evaluated at the position inside the stamp's quad.
// Kind 0 a soft round tip (full inside 35 % of the radius, fading to nothing at the rim), kind 1 a bristle
// tip (streaks along the stamp's angle, each bristle with its own strength), kind 2 a splatter (a small
// core with droplets scattered by the grain). The stamp's opacity scales the tip; the pipeline blends the
// result over the trail target.
in vec2 local;
flat in vec4 stampColor;
flat in float tipKind;
flat in float grain;

out vec4 fragColor;

float hash(vec2 p) {
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

float softRound(vec2 p) {
    return 1.0 - smoothstep(0.35, 1.0, length(p));
}

float bristle(vec2 p) {
    float envelope = 1.0 - smoothstep(0.55, 1.0, length(p * vec2(0.75, 1.0)));
    float lanes = 9.0;
    float lane = floor((p.y * 0.5 + 0.5) * lanes);
    float strength = 0.35 + 0.65 * hash(vec2(lane, grain * 13.0));
    float across = fract((p.y * 0.5 + 0.5) * lanes);
    float hair = 1.0 - smoothstep(0.25, 0.5, abs(across - 0.5));
    // Bristles run out at different lengths along the stroke.
    float reach = 0.5 + 0.5 * hash(vec2(grain * 7.0, lane));
    float tip = 1.0 - smoothstep(reach - 0.2, reach, abs(p.x));
    return envelope * strength * hair * tip;
}

float splatter(vec2 p) {
    float coverage = 1.0 - smoothstep(0.2, 0.32, length(p));
    for (int i = 0; i < 7; ++i) {
        float fi = float(i);
        vec2 centre = vec2(hash(vec2(fi, grain)), hash(vec2(grain, fi + 0.5))) * 1.5 - 0.75;
        float r = 0.05 + 0.12 * hash(vec2(fi * 3.1, grain * 1.7));
        coverage = max(coverage, 1.0 - smoothstep(0.7 * r, r, length(p - centre)));
    }
    return coverage;
}

void main() {
    float coverage = tipKind < 0.5 ? softRound(local) : (tipKind < 1.5 ? bristle(local) : splatter(local));
    float alpha = clamp(stampColor.a, 0.0, 1.0) * coverage;
    if (alpha <= 0.0) {
        discard;
    }
    fragColor = vec4(stampColor.rgb, alpha);
}
