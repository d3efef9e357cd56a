// Renderer: the particle field plus what every renderer of it needs: the GPU device, the ring of three
// frames in flight, the trail colour target and the text coordinator. Declares the drawing operations
// that StarRenderer implements. Presenting is the caller's business (the window swaps after DrawFrame).
#pragma once

#include "Device.h"
#include "Encoders.h"
#include "Fence.h"
#include "StarVertex.h"
#include "TextParticleCoordinator.h"
#include "Texture.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

// The drawable's size in pixels; the third value is always 0 and not read.
struct DrawableSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t unused = 0;
};

class Renderer : public StarVertex {
  public:
    static constexpr std::size_t maxFramesInFlight = 3;

    explicit Renderer(gpu::Device& device) : device(device) {}
    ~Renderer() override = default;

    virtual void DrawableSizeChanged(DrawableSize size) = 0;
    // One frame. `drawable` is where the finished image goes (the window's default framebuffer or an
    // offscreen texture), or null: the frame is then simulated but not drawn.
    // `paused` is not read.
    virtual void DrawFrame(bool paused, const gpu::ColorTarget* drawable) = 0;
    // Logs the device and readies it for work.
    virtual void InitDevice();

    // Null when no coordinator could be created; every call to it is then skipped.
    std::unique_ptr<TextParticleCoordinator> textCoordinator;

  protected:
    gpu::Device& device;
    // The trails: each frame fades it in place and adds its lines on top.
    std::optional<gpu::Texture> target;
    gpu::FramesInFlight<maxFramesInFlight> inFlight;
};
