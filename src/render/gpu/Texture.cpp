// Texture and Sampler: immutable 2D storage, uploads, read-back, and the framebuffer of render targets.
#include "Texture.h"

#include "Error.h"

#include <epoxy/gl.h>

#include <string>

namespace gpu {

namespace {

// Per-format GL enums: the sized internal format for storage, then the client format and type used
// for uploads and read-backs, then the CPU bytes per pixel and the channel count.
struct FormatInfo {
    GLenum internal;
    GLenum format;
    GLenum type;
    std::size_t bytes;
    int channels;
};

// Maps each PixelFormat to its GL triple; the return after the switch gives RGBA8 for a value
// outside the enum.
FormatInfo info(PixelFormat format) {
    switch (format) {
    case PixelFormat::RGBA8:
        return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 4};
    case PixelFormat::RGBA16F:
        return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, 4};
    case PixelFormat::RG16F:
        return {GL_RG16F, GL_RG, GL_HALF_FLOAT, 4, 2};
    case PixelFormat::R8:
        return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, 1};
    case PixelFormat::R32F:
        return {GL_R32F, GL_RED, GL_FLOAT, 4, 1};
    }
    return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 4};
}

// These deleters are handed to GlObject together with the names they release.
void deleteTexture(unsigned id) {
    glDeleteTextures(1, &id);
}
void deleteFramebuffer(unsigned id) {
    glDeleteFramebuffers(1, &id);
}
void deleteSampler(unsigned id) {
    glDeleteSamplers(1, &id);
}

GLint filter(Filter f) {
    // Any value other than Nearest maps to linear filtering.
    return f == Filter::Nearest ? GL_NEAREST : GL_LINEAR;
}

GLint wrap(AddressMode mode) {
    switch (mode) {
    case AddressMode::Repeat:
        return GL_REPEAT;
    case AddressMode::ClampToEdge:
        return GL_CLAMP_TO_EDGE;
    case AddressMode::MirroredRepeat:
        return GL_MIRRORED_REPEAT;
    }
    // A value outside the enum falls back to repeat.
    return GL_REPEAT;
}

} // namespace

std::size_t bytesPerPixel(PixelFormat format) {
    return info(format).bytes;
}
int channelCount(PixelFormat format) {
    return info(format).channels;
}
unsigned internalFormat(PixelFormat format) {
    return info(format).internal;
}

Texture::Texture(Device&, const TextureDesc& desc, std::string_view label) : desc_(desc) {
    // A zero or negative size is rejected before any GL call is made, so no GL object is created
    // for it.
    if (desc.width <= 0 || desc.height <= 0) {
        throw Error("texture \"" + std::string(label) + "\" has an empty size " + std::to_string(desc.width) +
                    "x" + std::to_string(desc.height));
    }
    const FormatInfo f = info(desc.format);
    while (glGetError() != GL_NO_ERROR) {
        // Drop errors of earlier calls so that the check below judges this texture alone.
    }
    GLuint id = 0;
    glGenTextures(1, &id);
    name_ = GlObject(id, deleteTexture);
    glBindTexture(GL_TEXTURE_2D, id);
    // Immutable storage of exactly one level in the sized format; the texture's size and format
    // cannot change after this.
    glTexStorage2D(GL_TEXTURE_2D, 1, f.internal, desc.width, desc.height);
    // One level only: without these the texture would be incomplete for sampling.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Linear filtering by default; a Sampler bound to the same unit overrides these settings.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    // This catches any GL error from generation, storage or parameters, such as a size beyond the
    // driver's limit, and reports its code.
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        throw Error("texture \"" + std::string(label) + "\" of " + std::to_string(desc.width) + "x" +
                    std::to_string(desc.height) + " could not be created (GL error " + std::to_string(error) +
                    ")");
    }
    labelObject(GL_TEXTURE, id, label);

    // A render-target texture gets its own framebuffer with this texture as colour attachment 0.
    // Completeness is checked while the framebuffer is bound, and binding 0 is restored before
    // either throwing or going on.
    if ((desc.usage & RenderTarget) != 0) {
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        framebuffer_ = GlObject(fbo, deleteFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, id, 0);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            throw Error("texture \"" + std::string(label) +
                        "\" cannot be a render target (framebuffer status " + std::to_string(status) + ")");
        }
        labelObject(GL_FRAMEBUFFER, fbo, label);
    }
}

void Texture::replaceRegion(int x, int y, int w, int h, const void* pixels, std::size_t bytesPerRow) {
    // An empty region is a no-op, not an error. Only a region that reaches past the edges throws.
    if (w <= 0 || h <= 0) {
        return;
    }
    if (x < 0 || y < 0 || x + w > desc_.width || y + h > desc_.height) {
        throw Error("texture region " + std::to_string(w) + "x" + std::to_string(h) + " at (" +
                    std::to_string(x) + ", " + std::to_string(y) + ") lies outside the " +
                    std::to_string(desc_.width) + "x" + std::to_string(desc_.height) + " texture");
    }
    const FormatInfo f = info(desc_.format);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, id());
    // For example, RGBA8 with bytesPerRow 1024 gives a row length of 256 pixels and one upload.
    // With bytesPerRow 1026 the data goes up in h single-row uploads, each source pointer stepping
    // 1026 bytes.
    if (bytesPerRow % f.bytes == 0) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(bytesPerRow / f.bytes));
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, f.format, f.type, pixels);
    } else {
        // GL counts row lengths in whole pixels; other strides go up one row at a time.
        const auto* rows = static_cast<const std::byte*>(pixels);
        for (int row = 0; row < h; ++row) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, x, y + row, w, 1, f.format, f.type, rows + row * bytesPerRow);
        }
    }
    // Unbinds the texture and returns row length and alignment to the GL defaults (0 and 4), so
    // later uploads elsewhere see default unpack state.
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void Texture::readPixels(std::span<std::byte> out) const {
    const FormatInfo f = info(desc_.format);
    // The whole level in the texture's own layout; for example RGBA16F at 100x50 needs 8*100*50 =
    // 40000 bytes.
    const std::size_t needed =
        f.bytes * static_cast<std::size_t>(desc_.width) * static_cast<std::size_t>(desc_.height);
    if (out.size() != needed) {
        throw Error("texture read-back needs " + std::to_string(needed) + " bytes, got " +
                    std::to_string(out.size()));
    }
    // Makes earlier shader image stores and framebuffer writes visible to the read that follows.
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT | GL_FRAMEBUFFER_BARRIER_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, id());
    glGetTexImage(GL_TEXTURE_2D, 0, f.format, f.type, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

std::vector<float> Texture::readFloats() const {
    const FormatInfo f = info(desc_.format);
    // The buffer is sized here, so no caller size check is needed. GL converts every channel to
    // float, and 8-bit channels arrive normalised.
    std::vector<float> out(static_cast<std::size_t>(f.channels) * static_cast<std::size_t>(desc_.width) *
                           static_cast<std::size_t>(desc_.height));
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT | GL_FRAMEBUFFER_BARRIER_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, id());
    glGetTexImage(GL_TEXTURE_2D, 0, f.format, GL_FLOAT, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return out;
}

Sampler::Sampler(Device&, const SamplerDesc& desc, std::string_view label) {
    GLuint id = 0;
    glGenSamplers(1, &id);
    name_ = GlObject(id, deleteSampler);
    // The min filter is only ever plain nearest or linear, never a mipmap mode, which suits
    // textures with a single level.
    glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, filter(desc.minFilter));
    glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, filter(desc.magFilter));
    glSamplerParameteri(id, GL_TEXTURE_WRAP_S, wrap(desc.addressU));
    glSamplerParameteri(id, GL_TEXTURE_WRAP_T, wrap(desc.addressV));
    labelObject(GL_SAMPLER, id, label);
}

} // namespace gpu
