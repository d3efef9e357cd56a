#version 430
// fade_fragment: the colour the fade pipeline's blend works with. The blend multiplies the trail target by
// the RGB (the fade factor) and takes RGB x alpha off the product, so the previous frame's image is scaled
// without being read as a texture. Rounded to the nearest level alone, an 8-bit channel at 7/255 or below
// would never leave it (7 x 0.93 rounds back to 7); so one level (`step`) is taken off a share `share` of
// the pixels, chosen by an ordered dither that moves every frame. Each pixel then loses `share` of a level
// per frame on average (half a level at 60 frames per second: the product is rounded down) and every
// remainder reaches 0.
layout(std140, binding = FADE_BINDING) uniform Fade {
    float fade;  // the factor for this frame
    float step;  // the level taken off (0 in a float target)
    float share; // the share of pixels that lose it this frame
    float frame; // moves the dither pattern
};

out vec4 fragColor;

const float bayer[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0, 3.0, 11.0, 1.0, 9.0, 15.0, 7.0,
                                  13.0, 5.0);

void main() {
    uint k = uint(frame);
    uvec2 p = (uvec2(gl_FragCoord.xy) + uvec2(k, k >> 2u)) & 3u;
    float threshold = (bayer[p.y * 4u + p.x] + 0.5) / 16.0;
    float take = threshold < share ? step : 0.0;
    fragColor = vec4(vec3(fade), fade > 0.0 ? min(take / fade, 1.0) : 0.0);
}
