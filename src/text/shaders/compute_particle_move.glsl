#version 430 core
// Steers the particles of the text state, one thread per particle: each picks a character (in proportion to
// its covered area) and a small box inside it, flies there avoiding other characters, then circulates inside
// along the outline, orbits outside it, or floats in the background on the flow noise. Writes head, tail and
// colours straight into the particle field's buffers. Positions are drawable pixels, origin lower left.
layout(local_size_x = 256) in;

layout(std430, binding = MOVE_POSITION_BINDING) buffer PPos { vec4 p_pos[]; };
layout(std430, binding = MOVE_COLOR_BINDING) buffer PColor { vec4 p_color[]; };
layout(std430, binding = MOVE_POWER_BINDING) buffer PPower { vec4 p_power[]; };
layout(std430, binding = MOVE_ARRIVED_BINDING) buffer PArrived { uint p_has_arrived_target[]; };
layout(std430, binding = MOVE_REF_POS_BINDING) buffer PRefPos { vec2 p_ref_pos[]; };
layout(std430, binding = MOVE_MOVED_DISTANCE_BINDING) buffer PMovedDistance { float p_moved_distance[]; };
layout(std430, binding = MOVE_PERIOD_TICK_BINDING) buffer PPeriodTick { float p_period_tick[]; };
layout(std430, binding = MOVE_BEFORE_GRAD_BINDING) buffer PBeforeGrad { vec2 p_before_sdf_grad[]; };
layout(std430, binding = MOVE_START_LOCATION_BINDING) buffer PStartLocation { vec2 p_start_location[]; };
layout(std430, binding = MOVE_CHAR_POS_BINDING) readonly buffer RtPos { vec2 rt_pos[]; };
layout(std430, binding = MOVE_CHAR_SIZE_BINDING) readonly buffer RtWidthHeight { vec2 rt_width_height[]; };
layout(std430, binding = MOVE_CHAR_AREA_PREFIX_SUM_BINDING) readonly buffer RtPrefixSum { uint rt_foreground_area_prefix_sum[]; };
layout(std430, binding = MOVE_TOTAL_TICK_BINDING) buffer RtTotalTick { float rt_total_tick_after_update; };

// The frame's small values, in one block.
layout(std140, binding = MOVE_PARAMS_BINDING) uniform MoveParams {
    vec2 star_rect;
    float star_hypo;
    float now_tick;
    float total_tick;
    uint rt_num;
    uint rt_is_text_updated;
    uint p_num;
    float noise_scale_factor;
    uint is_first_frame;
    uint is_outward_background;
    uint is_outward_foreground;
    vec4 now_color;
    float outward_char_width;
} P;

// The distance field: (d, nearest character), with the pixel's coverage in their sign bits.
layout(binding = MOVE_DISTANCE_FIELD_BINDING) uniform sampler2D sdf_distance;
layout(binding = MOVE_NOISE_TEXTURE_BINDING) uniform sampler2D noise_angle_in;

const float PHI = 1.61803398874989484820459;
const int LOCAL_LOOP_DETECT_NUM = 4;
const float loopWindows[3] = float[3](3000.0, 5000.0, 8000.0);

float random(vec2 xy, float seed) { return fract(tan(distance(xy * PHI, xy) * seed) * xy.x); }

bool f_equal(float a, float b) { return abs(a - b) <= 1e-6; }

bool inStarRect(vec2 p) { return p.x >= 0.0 && p.x <= P.star_rect.x && p.y >= 0.0 && p.y <= P.star_rect.y; }

// Hermite ramp that also accepts e0 > e1 (then it falls from 1 at v <= e1 to 0 at v >= e0).
float ramp(float e0, float e1, float v) {
    float s = clamp((v - e0) / (e1 - e0), 0.0, 1.0);
    return s * s * (3.0 - 2.0 * s);
}

// normalize() of a zero vector is undefined; a particle without a direction gets none.
vec2 safeNormalize(vec2 v) {
    float l = length(v);
    return l > 0.0 ? v / l : vec2(0.0);
}

vec2 uvAt(vec2 p) { return p / P.star_rect; }

bool signBit(float v) { return (floatBitsToUint(v) & 0x80000000u) != 0u; }

// The field at the texel holding uv (the one a nearest sampler picks): the evasion direction (out of the
// character inside, along the outline outside) in rg, d in b, the nearest character in a; `covered` tells
// whether the text covers the texel. The direction comes from the gradient of d over the four neighbours
// (one-sided at the border); it is cut to half precision (ten mantissa bits, towards zero), the precision of
// a direction stored in a half-float field, which the steering was tuned with.
vec4 evasionAt(vec2 uv, out bool covered) {
    ivec2 size = textureSize(sdf_distance, 0);
    ivec2 last = size - 1;
    ivec2 c = clamp(ivec2(uv * vec2(size)), ivec2(0), last);
    ivec2 right = c.x + 1 > last.x ? c : c + ivec2(1, 0);
    ivec2 left = c.x < 1 ? c : c - ivec2(1, 0);
    ivec2 up = c.y + 1 > last.y ? c : c + ivec2(0, 1);
    ivec2 down = c.y < 1 ? c : c - ivec2(0, 1);
    vec2 centre = texelFetch(sdf_distance, c, 0).rg;
    float dRight = abs(texelFetch(sdf_distance, right, 0).r);
    float dLeft = abs(texelFetch(sdf_distance, left, 0).r);
    float dUp = abs(texelFetch(sdf_distance, up, 0).r);
    float dDown = abs(texelFetch(sdf_distance, down, 0).r);
    vec2 grad = (dRight == dLeft && dUp == dDown) ? vec2(0.0) : normalize(vec2(dRight - dLeft, dUp - dDown));
    vec2 evade = signBit(centre.g) ? grad : vec2(-grad.y, grad.x);
    covered = signBit(centre.r);
    vec2 halfEvade = uintBitsToFloat(floatBitsToUint(evade) & 0xFFFFE000u); // |components| are 0 or above 1e-4
    return vec4(halfEvade, abs(centre.r), abs(centre.g));
}

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= P.p_num) return;
    if (i == 0u) rt_total_tick_after_update += P.now_tick;

    float fi = float(i);
    float T = min(P.now_tick, 32.0);
    float tickDivisor = max(P.now_tick, 1.0); // a zero-length frame must not divide by zero
    vec4 head = p_pos[2u * i];
    vec4 tail = p_pos[2u * i + 1u];
    vec4 power = p_power[i];
    float lastStep = distance(head.xy, tail.xy);

    if (!inStarRect(head.xy)) {
        head.x = random(vec2(cos(fi + 1.0), sin(fi)), P.total_tick) * P.star_rect.x;
        head.y = random(vec2(cos(fi), sin(fi + 1.0)), P.total_tick) * P.star_rect.y;
        if (!inStarRect(head.xy)) head.xy = 0.5 * P.star_rect; // tan() overflowed
    }
    tail = head;
    if (P.rt_is_text_updated != 0u) p_has_arrived_target[i] = 0u;
    if (P.is_first_frame != 0u) p_start_location[i] = head.xy;

    float angle = texture(noise_angle_in, uvAt(head.xy)).r * 24.508;
    vec2 noise = vec2(cos(angle), sin(angle)) * 0.6;

    // Target character and box.
    int target = -1;
    vec2 targetPos = vec2(0.0);
    vec4 box = vec4(0.0); // left, bottom, right, top
    bool noArea = false;
    if (P.rt_num > 0u) {
        uint total = rt_foreground_area_prefix_sum[P.rt_num - 1u];
        if (total == 0u) {
            noArea = true; // nothing of the text is covered: nothing to pick in proportion to
        } else {
            float r = random(vec2(fi, sin(fi)), float(P.rt_num) * 0.00001);
            uint pick = uint(r * float(total)) % total;
            target = int(P.rt_num) - 1;
            for (uint k = 0u; k < P.rt_num; ++k) {
                if (pick <= rt_foreground_area_prefix_sum[k]) {
                    target = int(k);
                    break;
                }
            }
            float bx = random(vec2(cos(fi), cos(fi)), float(P.rt_num)) * rt_width_height[target].x + rt_pos[target].x;
            float by = random(vec2(sin(fi), sin(fi)), float(P.rt_num)) * rt_width_height[target].y + rt_pos[target].y;
            box = vec4(bx, by, bx + 20.0, by + 10.0);
            targetPos = vec2(bx + 10.0, by + 5.0);
        }
    }
    bool arrived = p_has_arrived_target[i] != 0u ||
                   (head.x >= box.x && head.x <= box.z && head.y >= box.y && head.y <= box.w);
    p_has_arrived_target[i] = arrived ? 1u : 0u;

    bool background = noArea || random(vec2(cos(fi), sin(fi)), float(P.rt_num) * 0.1) > 0.7;
    bool outer = !background && P.is_outward_foreground != 0u;

    bool inside;
    vec4 evade = evasionAt(uvAt(head.xy), inside);
    // The vector field is the evasion direction turned a quarter turn (both come from the one distance
    // gradient: along the outline inside, towards the characters outside).
    vec2 field = vec2(-evade.g, evade.r);

    if (background) {
        power.xy *= 0.95;
        power.xy += noise * T / 32.0;
        if (P.is_outward_background != 0u)
            power.xy += (1.0 - ramp(0.51, 0.50, evade.b)) * safeNormalize(head.xy - targetPos) * T / 32.0;
    } else {
        float w = ramp(0.51, 0.50, evade.b);
        if (f_equal(evade.a, float(target))) w = 0.0;
        vec2 evasionDir = evade.rg == vec2(0.0) ? safeNormalize(power.xy) : evade.rg;
        if (!arrived) {
            vec2 dir = safeNormalize(targetPos - head.xy);
            if (f_equal(evade.a, float(target))) power.xy *= 0.1;
            power.xy *= 0.3;
            power.xy += ((1.0 - w) * dir + w * evasionDir) * 8.0 * T / 32.0;
        } else if (outer) {
            float w2 = ramp(0.50 + P.outward_char_width / 1000.0, 0.502, evade.b);
            vec2 push = (1.0 - w2) * field + w2 * evade.rg;
            power.xy *= 0.9;
            power.xy += (push + noise * 0.5) * 8.0 * P.now_tick / 32.0;
        } else if (inside) {
            vec2 raw = field;
            vec2 f = field == vec2(0.0) ? noise : field;
            vec2 before = p_before_sdf_grad[i];
            float keep = 1.0;
            if (before != vec2(0.0) && raw != vec2(0.0)) keep = before == raw ? 1.0 : 0.0;
            float diversity = float(i % 3u) * 0.2 + 0.2;
            power.xy *= 0.9 * 6.0 / tickDivisor;
            if (keep == 0.0) power.xy *= 0.1;
            power.xy += (f * (1.0 + 2.0 * keep) + noise * keep * 0.05) * diversity * P.now_tick / 16.0;
            p_before_sdf_grad[i] = raw;
        } else {
            vec2 f = field == vec2(0.0) ? noise : field;
            power.xy *= 0.9 * 10.0 / max(T, 1.0);
            power.xy += (f + noise * 0.2) * T / 32.0;
        }
    }

    float maxLen = T / 16.0 + 2.0;
    float len = length(power.xy);
    if (len > maxLen) {
        power.xy *= maxLen / len;
        len = maxLen;
    }
    head += power;

    // Particles caught in a small loop for a whole window are put back (after 10 s without a text change).
    if (rt_total_tick_after_update > 10000.0) {
        bool looping = false;
        for (int w = 0; w < 3; ++w) {
            uint slot = i * uint(LOCAL_LOOP_DETECT_NUM) + uint(w);
            p_period_tick[slot] += P.now_tick;
            p_moved_distance[slot] += lastStep;
            if (p_period_tick[slot] > loopWindows[w]) {
                float path = p_moved_distance[slot];
                if ((path > 0.0 && distance(p_ref_pos[slot], head.xy) / path < 0.20) || path == 0.0) looping = true;
                p_ref_pos[slot] = head.xy;
                p_moved_distance[slot] = 0.0;
                p_period_tick[slot] = 0.0;
            }
        }
        if (looping && background) {
            head.xy = p_start_location[i];
            tail.xy = head.xy;
        } else if (looping && !arrived) {
            head.xy = targetPos;
            tail.xy = targetPos;
        }
    }

    vec3 phase = outer ? vec3(0.0, 0.33, 0.67) : vec3(0.33, 0.67, 0.0);
    vec3 rgb = 0.5 + 0.5 * cos(6.28318 * (len / maxLen + phase));
    float alpha = inside ? 0.6 : 0.5;
    if (background && inside) alpha = 0.0; // floating particles vanish over the characters
    p_color[2u * i] = vec4(rgb, alpha);
    p_color[2u * i + 1u] = vec4(rgb, alpha);
    p_pos[2u * i] = head;
    p_pos[2u * i + 1u] = tail;
    p_power[i] = power;
}
