// The GPU layer on a real context: buffers seen by both sides, texture round trips in every format, render
// passes with their load actions and blending, compute dispatch shapes, fences and shader error reports.
#include "GpuTestBindings.h"
#include "GpuTestContext.h"
#include "GpuTestShaders.h"

#include "AsyncReadBack.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <vector>

using gputest::GpuTest;

// Passes only when the device reports a non-empty name and every limit at least the listed floor;
// the compute tests in this file rely on 64-thread groups and several storage bindings.
TEST_F(GpuTest, DeviceReportsNameAndGl43Limits) {
    EXPECT_FALSE(device().name().empty());
    // Minimums that OpenGL 4.3 guarantees.
    EXPECT_GE(device().limits().maxComputeWorkGroupInvocations, 1024);
    EXPECT_GE(device().limits().maxShaderStorageBufferBindings, 8);
    EXPECT_GE(device().limits().maxTextureSize, 1024);
}

// One shared buffer is written through its CPU span, changed by a compute dispatch, and read back
// through the same span without any copy in between.
TEST_F(GpuTest, ComputeSeesCpuWritesAndCpuSeesResultsWithinCount) {
    // 1000 floats, 4000 bytes, enough for the 999 threads plus one element that must stay
    // untouched.
    gpu::Buffer values(device(), 1000 * sizeof(float), "values");
    for (float v : values.as<float>()) {
        ASSERT_EQ(v, 0.0f); // new buffers are zero-filled
    }
    // The span aliases the buffer's memory, so the writes below are what the shader reads and the
    // reads after the wait see what it wrote.
    auto span = values.as<float>();
    for (std::size_t i = 0; i < span.size(); ++i) {
        span[i] = float(i);
    }
    gpu::ComputePipeline pipeline(device(), {"Double Values", gpu_tests_shaders::double_values_glsl});
    // Both figures must be 64, which makes 999 threads round up to 16 groups, 1024 threads, in the
    // dispatch below.
    EXPECT_EQ(pipeline.maxTotalThreadsPerThreadgroup(), 64u);
    EXPECT_EQ(pipeline.threadExecutionWidth(), 64u);
    // Mirrors the shader's 16-byte std140 block: factor, offset, the element count, and padding up
    // to 16 bytes.
    struct Params {
        float factor, offset;
        std::uint32_t count, pad;
    };
    // Factor 2, offset 1, count 999: element i becomes 2i + 1 for i below 999, and element 999 is
    // left alone.
    const Params params{2.0f, 1.0f, 999, 0};
    {
        gpu::ComputeEncoder encoder(device(), "double");
        encoder.setPipeline(pipeline);
        encoder.setBuffer(VALUES_BINDING, values);
        encoder.setBytes(PARAMS_BINDING, &params, sizeof params);
        encoder.dispatch1D(999); // 16 groups of 64: threads past the count must not write
    }
    // Reading the span before this wait could see the values from before the dispatch.
    device().waitUntilCompleted();
    // Worked values: 2 * 0 + 1 = 1, 2 * 998 + 1 = 1997, and element 999 still holds the 999
    // written above.
    EXPECT_EQ(span[0], 1.0f);
    EXPECT_EQ(span[998], 1997.0f);
    EXPECT_EQ(span[999], 999.0f);

    // The same parameters from a buffer bound as a uniform block.
    const Params addTen{1.0f, 10.0f, 1, 0};
    // The buffer is created already holding the 16 bytes of addTen.
    gpu::Buffer uniforms(device(), sizeof addTen, "params", &addTen);
    {
        gpu::ComputeEncoder encoder(device(), "add ten");
        encoder.setPipeline(pipeline);
        encoder.setBuffer(VALUES_BINDING, values);
        // The same binding as setBytes used, now fed from a buffer object instead of inline bytes.
        encoder.setUniformBuffer(PARAMS_BINDING, uniforms);
        // Count 1 limits the change to element 0: 1 * 1 + 10 = 11, while element 1 keeps 2 * 1 + 1
        // = 3 from the first dispatch.
        encoder.dispatch1D(1);
    }
    device().waitUntilCompleted();
    EXPECT_EQ(span[0], 11.0f);
    EXPECT_EQ(span[1], 3.0f);
}

TEST_F(GpuTest, InlineBytesSurviveRingReuse) {
    // Far more bytes than the ring holds: each dispatch must still read its own parameters.
    gpu::Buffer value(device(), sizeof(float), "value");
    value.as<float>()[0] = 0.0f;
    gpu::ComputePipeline pipeline(device(), {"Add", gpu_tests_shaders::double_values_glsl});
    // 3000 dispatches of 16 inline bytes each, 48000 bytes in all, with no wait in between.
    for (int i = 0; i < 3000; ++i) {
        struct {
            float factor, offset;
            std::uint32_t count, pad;
        } params{1.0f, 1.0f, 1, 0};
        // The encoder lives for one iteration only, so each one ends before the next is made.
        gpu::ComputeEncoder encoder(device(), "add");
        encoder.setPipeline(pipeline);
        encoder.setBuffer(VALUES_BINDING, value);
        encoder.setBytes(PARAMS_BINDING, &params, sizeof params);
        encoder.dispatch(1);
    }
    // A single wait after all 3000 dispatches, so many of them are queued while the ring's space
    // is handed out again.
    device().waitUntilCompleted();
    // Factor 1 and offset 1 add one per dispatch, so 0 + 3000 = 3000; a dispatch that read another
    // dispatch's bytes, or bytes overwritten in the ring, would change the sum.
    EXPECT_EQ(value.as<float>()[0], 3000.0f);
}

TEST_F(GpuTest, TextureRoundTripInEveryFormat) {
    struct Case {
        gpu::PixelFormat format;
        std::vector<std::uint8_t> pixel; // one pixel in the format's own layout
        // The value readFloats must give for channel 0 of a written pixel.
        float firstChannel;
    };
    const float half = 0.5f;
    // R32F's pixel is the raw bytes of the float 0.5, copied with memcpy instead of written as a
    // literal byte list.
    std::vector<std::uint8_t> r32f(4);
    std::memcpy(r32f.data(), &half, 4);
    const std::vector<Case> cases = {
        {gpu::PixelFormat::RGBA8, {255, 128, 0, 255}, 1.0f},
        {gpu::PixelFormat::RGBA16F,
         {0x00, 0x38, 0x00, 0x3C, 0x00, 0x00, 0x00, 0x3C},
         0.5f},                                                     // half 0.5, 1, 0, 1
        {gpu::PixelFormat::RG16F, {0x00, 0xB8, 0x00, 0x3C}, -0.5f}, // half -0.5, 1
        {gpu::PixelFormat::R8, {51}, 0.2f},
        {gpu::PixelFormat::R32F, r32f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        // A 5 x 3 texture, 15 pixels, so the 2 x 2 block at (3, 1) reaches the right and bottom
        // edges exactly.
        gpu::Texture texture(device(), {5, 3, c.format, gpu::Sampled | gpu::Storage}, "round trip");
        const std::size_t bpp = gpu::bytesPerPixel(c.format);
        // The case's pixel must be one whole pixel, e.g. 4 bytes for RGBA8 and 8 for RGBA16F.
        ASSERT_EQ(bpp, c.pixel.size());
        // Write a 2x2 block at (3, 1) from rows with padding, then read everything back.
        std::vector<std::uint8_t> rows(2 * (bpp * 2 + 3));
        for (int row = 0; row < 2; ++row) {
            for (int col = 0; col < 2; ++col) {
                // Only the pixel bytes are filled; the padding bytes stay zero.
                std::memcpy(&rows[row * (bpp * 2 + 3) + col * bpp], c.pixel.data(), bpp);
            }
        }
        // The last argument is the source row pitch in bytes, not in pixels.
        texture.replaceRegion(3, 1, 2, 2, rows.data(), bpp * 2 + 3);
        // The whole texture, tightly packed: 15 * bpp bytes.
        std::vector<std::byte> back(bpp * 15);
        texture.readPixels(back);
        // Pixel (3, 1) sits at index 1 * 5 + 3 = 8, the block's first corner.
        EXPECT_EQ(std::memcmp(&back[(1 * 5 + 3) * bpp], c.pixel.data(), bpp), 0);
        // Pixel (4, 2) sits at index 2 * 5 + 4 = 14, the texture's last pixel and the block's
        // opposite corner.
        EXPECT_EQ(std::memcmp(&back[(2 * 5 + 4) * bpp], c.pixel.data(), bpp), 0);
        const std::vector<float> floats = texture.readFloats();
        const int channels = gpu::channelCount(c.format);
        // readFloats gives channelCount floats per pixel; the tolerance of 1/255 covers the 8-bit
        // formats, e.g. R8 51 reads as 51 / 255 = 0.2.
        EXPECT_NEAR(floats[(2 * 5 + 4) * channels], c.firstChannel, 1.0 / 255);
        // Pixel (0, 0) was never written, so it must still read as zero.
        EXPECT_EQ(floats[0], 0.0f); // untouched pixel
    }
    gpu::Texture small(device(), {2, 2, gpu::PixelFormat::R8, gpu::Sampled}, "small");
    const std::uint8_t byte = 1;
    // Width 2 starting at column 1 covers columns 1 and 2 of a 2-wide texture, one column past its
    // edge, so the call must throw.
    EXPECT_THROW(small.replaceRegion(1, 1, 2, 1, &byte, 2), gpu::Error);
}

namespace {

// Keeps a pipeline together with the vertex buffer it draws, so both outlive the pass that uses
// them.
struct SolidDraw {
    gpu::RenderPipeline pipeline;
    gpu::Buffer triangle;
};

// A pipeline drawing a flat colour over the left half of the target (x < 0 in clip space).
SolidDraw makeSolid(gpu::Device& device, bool additive) {
    gpu::RenderPipelineDesc desc;
    desc.name = additive ? "Solid Additive" : "Solid";
    desc.vertexSource = gpu_tests_shaders::solid_vertex_glsl;
    desc.fragmentSource = gpu_tests_shaders::solid_fragment_glsl;
    // Only the additive pipeline blends; the plain one writes the fragment colour over the target.
    desc.blend.enabled = additive;
    // A destination factor of One keeps what the target already holds, so the fragment is added
    // onto it.
    desc.blend.dstRgb = additive ? gpu::BlendFactor::One : gpu::BlendFactor::Zero;
    desc.vertexLayout.attributes = {{0, gpu::VertexFormat::Float2, 0, 0}};
    // 8 bytes per vertex: the two floats of the Float2 position.
    desc.vertexLayout.strides[0] = 8;
    // Two triangles, six (x, y) vertices: (-1,-1),(0,-1),(0,1) and (-1,-1),(0,1),(-1,1), together
    // covering x from -1 to 0 over the full height.
    const std::array<float, 12> leftHalf = {-1, -1, 0, -1, 0, 1, -1, -1, 0, 1, -1, 1};
    return {gpu::RenderPipeline(device, desc),
            gpu::Buffer(device, sizeof leftHalf, "left half", leftHalf.data())};
}

std::array<std::uint8_t, 4> pixelAt(const std::vector<std::byte>& image, int width, int x, int y) {
    // Assumes 4 bytes per pixel in tightly packed rows of the given width, e.g. (1, 2) at width 8
    // starts at byte (2 * 8 + 1) * 4 = 68.
    const auto* p = reinterpret_cast<const std::uint8_t*>(&image[(y * width + x) * 4]);
    return {p[0], p[1], p[2], p[3]};
}

} // namespace

TEST_F(GpuTest, RenderPassLoadActionsAndAdditiveBlending) {
    // 8 x 4 pixels, so columns 0 to 3 form the left half that the triangles cover.
    gpu::Texture target(device(), {8, 4, gpu::PixelFormat::RGBA8, gpu::Sampled | gpu::RenderTarget},
                        "target");
    SolidDraw solid = makeSolid(device(), false);
    SolidDraw add = makeSolid(device(), true);
    const float4 quarter{0.25f, 0.5f, 0.0f, 1.0f};
    {
        // Clears to opaque blue before drawing, so the right half keeps (0, 0, 255, 255).
        gpu::RenderEncoder pass(device(), {gpu::ColorTarget::of(target),
                                           gpu::LoadAction::Clear,
                                           {0, 0, 1, 1},
                                           gpu::StoreAction::Store,
                                           "clear and draw"});
        pass.setPipeline(solid.pipeline);
        pass.setVertexBuffer(0, solid.triangle);
        pass.setFragmentBytes(0, &quarter, sizeof quarter);
        // Six vertices from the first one: both triangles.
        pass.draw(0, 6);
    }
    {
        // Load keeps the previous image; the additive pipeline adds RGB onto it.
        gpu::RenderEncoder pass(
            device(),
            {gpu::ColorTarget::of(target), gpu::LoadAction::Load, {}, gpu::StoreAction::Store, "add"});
        pass.setPipeline(add.pipeline);
        pass.setVertexBuffer(0, add.triangle);
        pass.setFragmentBytes(0, &quarter, sizeof quarter);
        pass.draw(0, 6);
        pass.draw(0, 0); // an empty draw is allowed and draws nothing
    }
    std::vector<std::byte> image(8 * 4 * 4);
    target.readPixels(image);
    // (1, 2) lies in the drawn left half and (6, 2) in the untouched right half.
    const auto left = pixelAt(image, 8, 1, 2);
    const auto right = pixelAt(image, 8, 6, 2);
    // Worked numbers: the first pass writes (0.25, 0.5, 0) over the blue, about (64, 128, 0); the
    // additive pass adds the same colour, giving about (128, 255, 0).
    EXPECT_NEAR(left[0], 128, 1);
    EXPECT_EQ(left[1], 255);
    EXPECT_EQ(left[2], 0);
    EXPECT_EQ(right[0], 0);
    EXPECT_EQ(right[2], 255); // the clear colour where nothing was drawn
}

TEST_F(GpuTest, FramesInFlightBoundsQueuedFrames) {
    // A ring of three frame slots.
    gpu::FramesInFlight<3> frames;
    // The ring holds exactly three frames: the fourth commit comes back to the first slot, still fenced.
    for (int i = 0; i < 3; ++i) {
        // A slot that has never held a frame counts as released.
        EXPECT_TRUE(frames.slotReleased()) << "slot " << i << " unused so far";
        frames.commitFrame();
    }
    EXPECT_FALSE(frames.slotReleased());
    for (int i = 0; i < 10; ++i) {
        // Ten commits wrap the ring three more times; after waitForSlot the current slot must be
        // free to reuse.
        frames.waitForSlot();
        EXPECT_TRUE(frames.slotReleased()) << "the slot's previous frame must be finished before reuse";
        frames.commitFrame();
    }
    // After drain no committed frame is left waiting.
    frames.drain();
    EXPECT_EQ(frames.pendingFrames(), 0u);
    // A fence on its own, outside the ring: after wait it must be neither pending nor unsignaled.
    gpu::Fence fence = gpu::Fence::insert();
    fence.wait();
    EXPECT_FALSE(fence.pending());
    EXPECT_TRUE(fence.signaled());
}

TEST_F(GpuTest, ShaderErrorNamesProgramWithLogAndNumberedSource) {
    gpu::RenderPipelineDesc desc;
    desc.name = "Broken Fill";
    desc.vertexSource = gpu_tests_shaders::solid_vertex_glsl;
    desc.fragmentSource = gpu_tests_shaders::broken_fragment_glsl;
    // The pipeline constructor must throw; reaching FAIL means it returned normally.
    try {
        gpu::RenderPipeline pipeline(device(), desc);
        FAIL() << "a broken shader compiled";
    } catch (const gpu::Error& error) {
        const std::string message = error.what();
        // The message must quote the pipeline's name and name the failing stage.
        EXPECT_NE(message.find("\"Broken Fill\""), std::string::npos) << message;
        EXPECT_NE(message.find("fragment"), std::string::npos) << message;
        EXPECT_NE(message.find("undeclaredValue"), std::string::npos) << message; // driver log and source
        // The binding header sits before the shader's own text, yet the driver and the listing both give
        // the line of the .glsl file.
        EXPECT_NE(message.find("   4 |     fragColor = vec4(undeclaredValue, 1.0);"), std::string::npos)
            << message;
        EXPECT_NE(message.find("0:4("), std::string::npos) << message; // Mesa's "source:line(column)"
        // The binding header's text must appear in the message too.
        EXPECT_NE(message.find("#define VALUES_BINDING 0"), std::string::npos) << message;
    }
}

TEST_F(GpuTest, DispatchRefusesAUniformRangeSmallerThanTheBlock) {
    gpu::ComputePipeline pipeline(device(), {"Double Values", gpu_tests_shaders::double_values_glsl});
    // Reflection must report exactly one uniform block, the 16-byte Params block at
    // PARAMS_BINDING.
    ASSERT_EQ(pipeline.uniformBlocks().size(), 1u);
    EXPECT_EQ(pipeline.uniformBlocks()[0].name, "Params");
    EXPECT_EQ(pipeline.uniformBlocks()[0].binding, unsigned{PARAMS_BINDING});
    EXPECT_EQ(pipeline.uniformBlocks()[0].size, 16u);

    gpu::Buffer values(device(), 4 * sizeof(float), "values");
    const float factorOnly = 2.0f; // 4 bytes of a 16-byte std140 block
    gpu::ComputeEncoder encoder(device(), "short range");
    encoder.setPipeline(pipeline);
    encoder.setBuffer(VALUES_BINDING, values);
    // Binding only 4 bytes is accepted here; the size check must happen at dispatch.
    encoder.setBytes(PARAMS_BINDING, &factorOnly, sizeof factorOnly);
    try {
        encoder.dispatch(1);
        FAIL() << "a dispatch ran with 4 of the block's 16 bytes bound";
    } catch (const gpu::Error& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("\"Double Values\""), std::string::npos) << message;
        // Together with the reflection check above, this string requires PARAMS_BINDING to be 3.
        EXPECT_NE(message.find("Params at binding 3 needs 16 bytes, but 4 are bound"), std::string::npos)
            << message;
    }
}

TEST_F(GpuTest, DebugContextHandsGlErrorsToTheHandler) {
    // The handler only gets driver messages from a debug context, so without one the test cannot
    // run.
    ASSERT_TRUE(device().debugContext());
    std::vector<std::string> failures;
    // Collects failure messages only; other debug messages are dropped.
    device().setDebugHandler([&](const gpu::DebugMessage& message) {
        if (message.isFailure()) {
            failures.push_back(message.describe());
        }
    });
    SolidDraw solid = makeSolid(device(), false);
    gpu::Texture target(device(), {4, 4, gpu::PixelFormat::RGBA8, gpu::Sampled | gpu::RenderTarget},
                        "target");
    {
        gpu::RenderEncoder pass(device(), {gpu::ColorTarget::of(target),
                                           gpu::LoadAction::Clear,
                                           {},
                                           gpu::StoreAction::Store,
                                           "bad binding"});
        pass.setPipeline(solid.pipeline);
        pass.setVertexBuffer(99, solid.triangle); // beyond GL_MAX_VERTEX_ATTRIB_BINDINGS: GL_INVALID_VALUE
    }
    // The fixture's handler goes back in before the checks, so later GL problems fail the test
    // again and the lambda, which holds a reference to the local vector, is no longer installed.
    device().setDebugHandler(gputest::failOnGlProblem);
    // Exactly one failure: the out-of-range vertex buffer binding and nothing else.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("GL error"), std::string::npos) << failures[0];
}

TEST_F(GpuTest, AsyncReadBackReturnsTheFrameThatWasDrawnTwoFramesLater) {
    constexpr int width = 32, height = 16;
    gpu::Texture target(device(), {width, height, gpu::PixelFormat::RGBA8, gpu::Sampled | gpu::RenderTarget},
                        "frames");
    // Read-backs the size of the target, with three buffers.
    gpu::AsyncReadBack sameSize(device(), width, height, 3);
    // 32 x 32 for a 32 x 16 picture: (32 - 16) / 2 = 8 black rows above and below.
    gpu::AsyncReadBack letterboxed(device(), width, width, 3); // the 2:1 picture with bars above and below
    // Truncated to 8 bits, e.g. frame 6 gives 6 * 7 + 1 = 43.
    auto counter = [](std::uint64_t frame) { return std::uint8_t(frame * 7 + 1); };
    auto check = [&](gpu::AsyncReadBack& readBack, std::uint64_t expected, int top, int rows) {
        const auto frame = readBack.oldest(true);
        ASSERT_TRUE(frame.has_value());
        // The tag is the frame number passed to request.
        EXPECT_EQ(frame->tag, expected);
        std::vector<std::byte> image(frame->pixels.begin(), frame->pixels.end());
        const int w = readBack.width();
        // The counter in the lower left corner and the frame's clear colour in the middle.
        EXPECT_EQ(pixelAt(image, w, 1, top + 1)[1], counter(expected));
        // The red channel of the clear colour, e.g. frame 6 gives 6 * 20 % 256 = 120.
        EXPECT_NEAR(pixelAt(image, w, w / 2, top + rows / 2)[0], int(expected * 20 % 256), 1);
        if (top > 0) {
            // Row 0 and row w - 1 = 31 lie in the bars and must be opaque black.
            EXPECT_EQ(pixelAt(image, w, w / 2, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
            EXPECT_EQ(pixelAt(image, w, w / 2, w - 1), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
        }
        // Frees the oldest buffer so a later request can use it.
        readBack.release();
    };
    // A 4 x 4 RGBA8 block, 64 bytes with rows of 16 bytes.
    std::vector<std::uint8_t> corner(4 * 4 * 4);
    for (std::uint64_t frame = 0; frame < 8; ++frame) {
        {
            const float red = float(frame * 20 % 256) / 255.0f;
            // A pass with no draws: only its clear reaches the target.
            gpu::RenderEncoder pass(device(), {gpu::ColorTarget::of(target),
                                               gpu::LoadAction::Clear,
                                               {red, 0, 0, 1},
                                               gpu::StoreAction::Store,
                                               "frame"});
        }
        for (std::size_t p = 0; p < corner.size(); p += 4) {
            corner[p] = 0;
            corner[p + 1] = counter(frame);
            corner[p + 2] = 0;
            corner[p + 3] = 255;
        }
        // Written after the clear pass, so the corner block holds this frame's counter on top of
        // its clear colour.
        target.replaceRegion(0, 0, 4, 4, corner.data(), 16);
        // Two reads stay in flight; the third frame's request waits for the first.
        if (sameSize.pending() == 2) check(sameSize, frame - 2, 0, height);
        if (letterboxed.pending() == 2) check(letterboxed, frame - 2, (width - height) / 2, height);
        ASSERT_TRUE(sameSize.request(gpu::ColorTarget::of(target), frame));
        ASSERT_TRUE(letterboxed.request(gpu::ColorTarget::of(target), frame));
    }
    // After the loop frames 6 and 7 are pending; frame 8 takes the third and last buffer.
    EXPECT_TRUE(sameSize.request(gpu::ColorTarget::of(target), 8));
    EXPECT_FALSE(sameSize.request(gpu::ColorTarget::of(target), 9)) << "every buffer is taken";
    // The oldest of the three pending reads is frame 6.
    check(sameSize, 6, 0, height);
}

namespace {
// BT.601 on the limited range, the reference the YUV read-back must match.
struct Yuv {
    int y, u, v;
};
// Inputs in 0 to 1; e.g. white gives Y 16 + 65.481 + 128.553 + 24.966 = 235 and U 128, red gives Y
// 81, U 90, V 240, and blue gives Y 41, U 240, V 110.
Yuv bt601(double r, double g, double b) {
    // Adding 0.5 and truncating rounds correctly only for non-negative values, which these
    // formulas give for inputs in 0 to 1.
    auto round = [](double v) { return int(v + 0.5); };
    return {round(16 + 65.481 * r + 128.553 * g + 24.966 * b),
            round(128 - 37.797 * r - 74.203 * g + 112.0 * b),
            round(128 + 112.0 * r - 93.786 * g - 18.214 * b)};
}
} // namespace

TEST_F(GpuTest, Yuv420ReadBackWritesThePlanesTopRowFirst) {
    // 21 x 11: the odd right column and the odd top row are left out, so 20 x 10 is encoded in rows of 24
    // bytes. Left of column 8 red, right of it blue; the kept top row white at columns 0-1; the cut top row
    // green, which must not show anywhere.
    constexpr int width = 21, height = 11;
    // Tightly packed rows; row height - 1 is the cut green row and row height - 2 the kept top
    // row.
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &rgba[(std::size_t(y) * width + std::size_t(x)) * 4];
            const bool white = y == height - 2 && x < 2;
            p[0] = y == height - 1 ? 0 : (x < 8 || white) ? 255 : 0;
            p[1] = y == height - 1 || white ? 255 : 0;
            p[2] = y == height - 1 ? 0 : (x >= 8 || white) ? 255 : 0;
            p[3] = 255;
        }
    }
    gpu::Texture picture(device(), {width, height, gpu::PixelFormat::RGBA8, gpu::Sampled | gpu::RenderTarget},
                         "picture");
    picture.replaceRegion(0, 0, width, height, rgba.data(), width * 4);
    gpu::AsyncReadBack sameSize(device(), width, height, 2, gpu::ReadBackFormat::Yuv420);
    // Twice the width: the picture scaled into the middle, black bars left and right.
    gpu::AsyncReadBack letterboxed(device(), 2 * width, height, 2, gpu::ReadBackFormat::Yuv420);
    // The odd 21 x 11 is encoded as 20 x 10.
    const gpu::Yuv420Layout l = sameSize.yuvLayout();
    ASSERT_EQ(l.width, 20);
    ASSERT_EQ(l.height, 10);
    ASSERT_EQ(l.lumaStride, 24u);
    // A 24 x 10 luma plane of 240 bytes plus two chroma planes of 12 x 5 = 60 bytes each, 360
    // bytes in all.
    ASSERT_EQ(sameSize.frameBytes(), 24u * 10 + 2 * 12 * 5);
    ASSERT_TRUE(sameSize.request(gpu::ColorTarget::of(picture), 1));
    ASSERT_TRUE(letterboxed.request(gpu::ColorTarget::of(picture), 2));

    const auto frame = sameSize.oldest(true);
    ASSERT_TRUE(frame.has_value());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame->pixels.data());
    // Row 0 of the luma plane must hold the white pixels, so the planes start with the picture's
    // top row.
    auto luma = [&](int x, int row) { return int(bytes[std::size_t(row) * l.lumaStride + std::size_t(x)]); };
    // U and V sit at the same position inside their own planes; the y field is left at 0.
    auto chroma = [&](int x, int row) {
        const std::size_t at = std::size_t(row) * l.chromaStride + std::size_t(x);
        return Yuv{0, int(bytes[l.uOffset + at]), int(bytes[l.vOffset + at])};
    };
    const Yuv red = bt601(1, 0, 0), blue = bt601(0, 0, 1), white = bt601(1, 1, 1);
    struct Case {
        int x, row, expected;
    };
    // Columns 0 and 1 of row 0 are white, every other column below 8 is red, and columns 8 and up
    // are blue.
    for (const Case c : {Case{0, 0, white.y}, Case{1, 0, white.y}, Case{2, 0, red.y}, Case{0, 1, red.y},
                         Case{7, 9, red.y}, Case{8, 0, blue.y}, Case{19, 9, blue.y}}) {
        EXPECT_NEAR(luma(c.x, c.row), c.expected, 1) << "Y at " << c.x << ", row " << c.row;
    }
    // Chroma: the mean of each 2 x 2 quad; the top-left quad is half white, half red.
    const Yuv mixed = bt601(1, 0.5, 0.5);
    EXPECT_NEAR(chroma(0, 0).u, mixed.u, 1);
    EXPECT_NEAR(chroma(0, 0).v, mixed.v, 1);
    // Chroma column 1 covers luma columns 2 and 3, column 3 columns 6 and 7, both red; columns 4
    // and 9 cover 8-9 and 18-19, both blue.
    for (const auto& [x, row, expected] : {std::tuple{1, 0, red}, {3, 4, red}, {4, 0, blue}, {9, 4, blue}}) {
        EXPECT_NEAR(chroma(x, row).u, expected.u, 1) << "U at " << x << ", row " << row;
        EXPECT_NEAR(chroma(x, row).v, expected.v, 1) << "V at " << x << ", row " << row;
    }
    sameSize.release();

    const auto boxed = letterboxed.oldest(true);
    ASSERT_TRUE(boxed.has_value());
    const gpu::Yuv420Layout b = letterboxed.yuvLayout();
    const auto* boxedBytes = reinterpret_cast<const std::uint8_t*>(boxed->pixels.data());
    const Yuv black = bt601(0, 0, 0);
    // Byte 0 is the top-left luma sample, inside the left bar, where black gives Y 16.
    EXPECT_EQ(boxedBytes[0], black.y) << "bar on the left";
    EXPECT_EQ(boxedBytes[b.width - 1], black.y) << "bar on the right";
    // The first U sample also lies in the bar: black gives U 128.
    EXPECT_EQ(boxedBytes[b.uOffset], black.u);
    // Row 5, five columns right of the centre, where the scaled picture is blue.
    EXPECT_NEAR(boxedBytes[std::size_t(5) * b.lumaStride + std::size_t(b.width / 2 + 5)], blue.y, 1)
        << "the picture in the middle";
    letterboxed.release();
}

// The headless render converts its trails before their inversion: an inverted conversion must give exactly
// the bytes of a plain conversion of the inverted picture, whatever alpha the source holds. Scaled into
// black bars (the banded copy), filtering before the inversion may round a byte the other way, no more,
// and the bars stay black.
TEST_F(GpuTest, Yuv420ReadBackInvertsAsThePictureInvertedWould) {
    constexpr int width = 34, height = 18;
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4), inverse(rgba.size());
    std::uint32_t seed = 12345;
    // The first 768 bytes are i / 3, so each value 0 to 255 appears three times, alpha bytes
    // included; the rest come from the generator's upper bits.
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        rgba[i] = std::uint8_t(i < 256 * 3 ? i / 3 : seed >> 16); // every byte value, then noise
        // The inverse flips every colour byte, 255 - v, and makes alpha opaque whatever the source
        // alpha was.
        inverse[i] = i % 4 == 3 ? 255 : std::uint8_t(255 - rgba[i]);
    }
    const gpu::TextureDesc desc{width, height, gpu::PixelFormat::RGBA8, gpu::Sampled | gpu::RenderTarget};
    gpu::Texture picture(device(), desc, "picture");
    gpu::Texture inverted(device(), desc, "inverted picture");
    picture.replaceRegion(0, 0, width, height, rgba.data(), width * 4);
    inverted.replaceRegion(0, 0, width, height, inverse.data(), width * 4);
    for (const int readWidth : {width, 2 * width}) {
        gpu::AsyncReadBack reads(device(), readWidth, height, 2, gpu::ReadBackFormat::Yuv420);
        ASSERT_TRUE(reads.request(gpu::ColorTarget::of(inverted), 1));
        // The third argument asks for the inverted conversion.
        ASSERT_TRUE(reads.request(gpu::ColorTarget::of(picture), 2, true));
        // Read-backs come out in request order: first the plain conversion of the inverted
        // picture, then the inverted conversion of the original.
        const auto expected = reads.oldest(true);
        const auto actual = reads.oldest(true);
        ASSERT_TRUE(expected && actual);
        // Exact at equal size; one step either way when the picture is scaled into bars.
        const int tolerance = readWidth == width ? 0 : 1;
        int off = 0;
        for (std::size_t i = 0; i < expected->pixels.size(); ++i) {
            // Counts the bytes, over all three planes, that differ by more than the tolerance.
            off += std::abs(int(expected->pixels[i]) - int(actual->pixels[i])) > tolerance ? 1 : 0;
        }
        EXPECT_EQ(off, 0) << "read width " << readWidth;
        // Two releases, one for each frame taken above.
        reads.release();
        reads.release();
    }
    gpu::AsyncReadBack plain(device(), width, height, 2, gpu::ReadBackFormat::Rgba8);
    // An RGBA read-back must refuse a request that asks for inversion.
    EXPECT_FALSE(plain.request(gpu::ColorTarget::of(picture), 1, true)) << "an RGBA read cannot invert";
}
