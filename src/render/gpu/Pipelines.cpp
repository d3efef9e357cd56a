// Pipelines: program compilation with complete error reports, vertex layouts and the draw state each
// render pipeline owns.
#include "Pipelines.h"

#include "Error.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace gpu {

namespace {

// Plain functions, so they fit GlObject's Deleter function pointer.
void deleteProgram(unsigned id) {
    glDeleteProgram(id);
}
void deleteVertexArray(unsigned id) {
    glDeleteVertexArrays(1, &id);
}

// Deletes the compiled stages when linking is done (attached stages live on inside the program until then).
struct Shaders {
    std::vector<GLuint> ids;
    // Runs when link returns or throws, so stages made before a compile or link failure are
    // deleted too.
    ~Shaders() {
        for (GLuint id : ids) {
            glDeleteShader(id);
        }
    }
};

// The source with line numbers as the driver counts them: a `#line N` directive (the embedding step puts one
// after the shared binding header) makes the next line N, so the listing matches both the driver's messages
// and the .glsl file.
std::string numbered(std::string_view source) {
    std::string out;
    int line = 1;
    std::size_t start = 0;
    while (start <= source.size()) {
        const std::size_t end = source.find('\n', start);
        const std::string_view text =
            source.substr(start, end == std::string_view::npos ? source.size() - start : end - start);
        char prefix[16];
        // The number is right-aligned in four columns, such as "  12 | ".
        std::snprintf(prefix, sizeof prefix, "%4d | ", line++);
        out += prefix;
        out += text;
        out += '\n';
        constexpr std::string_view directive = "#line ";
        if (text.starts_with(directive)) {
            const std::string_view number = text.substr(directive.size());
            int next = 0;
            const auto parsed = std::from_chars(number.data(), number.data() + number.size(), next);
            if (parsed.ec == std::errc{} && next > 0) line = next;
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return out;
}

std::string shaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the terminating zero. A length of 0 gives an empty string, and
    // after reading, the string is cut at the first zero.
    std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) {
        glGetShaderInfoLog(shader, length, nullptr, log.data());
        log.resize(log.find('\0') == std::string::npos ? log.size() : log.find('\0'));
    }
    return log;
}

std::string programLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) {
        glGetProgramInfoLog(program, length, nullptr, log.data());
        log.resize(log.find('\0') == std::string::npos ? log.size() : log.find('\0'));
    }
    return log;
}

const char* stageName(GLenum stage) {
    switch (stage) {
    case GL_VERTEX_SHADER:
        return "vertex";
    case GL_FRAGMENT_SHADER:
        return "fragment";
    default:
        // Every stage other than vertex and fragment is named compute.
        return "compute";
    }
}

GLuint compile(const std::string& program, GLenum stage, std::string_view source) {
    const GLuint shader = glCreateShader(stage);
    const GLchar* text = source.data();
    const auto length = static_cast<GLint>(source.size());
    // The source goes in with an explicit length, so the view needs no terminating zero.
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        const std::string log = shaderLog(shader);
        // The failed shader is deleted before throwing. The message carries the driver's log and
        // the numbered source.
        glDeleteShader(shader);
        throw Error("shader program \"" + program + "\": the " + stageName(stage) +
                    " stage does not compile:\n" + log + "\nsource:\n" + numbered(source));
    }
    return shader;
}

// Links the given stages into a program; on failure the error carries every stage's numbered source.
GlObject link(const std::string& name, std::initializer_list<std::pair<GLenum, std::string_view>> stages) {
    // The program is owned from the start, so a compile or link failure deletes it. Shaders is
    // declared after it and is therefore destroyed first.
    GlObject program(glCreateProgram(), deleteProgram);
    Shaders shaders;
    for (const auto& [stage, source] : stages) {
        shaders.ids.push_back(compile(name, stage, source));
        glAttachShader(program.id(), shaders.ids.back());
    }
    glLinkProgram(program.id());
    GLint ok = GL_FALSE;
    glGetProgramiv(program.id(), GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        // A link error cannot be pinned to one stage, so the message lists every stage's numbered
        // source.
        std::string message = "shader program \"" + name + "\" does not link:\n" + programLog(program.id());
        for (const auto& [stage, source] : stages) {
            message += std::string("\n") + stageName(stage) + " source:\n" + numbered(source);
        }
        throw Error(message);
    }
    // Detaching after a successful link lets the Shaders destructor free the stages now, rather
    // than leaving them to live as long as the program.
    for (GLuint id : shaders.ids) {
        glDetachShader(program.id(), id);
    }
    labelObject(GL_PROGRAM, program.id(), name);
    return program;
}

// The program's active uniform blocks as the driver laid them out; read once, checked at every draw.
std::vector<UniformBlock> uniformBlocksOf(GLuint program) {
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &count);
    std::vector<UniformBlock> blocks;
    for (GLint i = 0; i < count; ++i) {
        const auto index = static_cast<GLuint>(i);
        GLint binding = 0;
        GLint size = 0;
        GLint nameLength = 0;
        glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_BINDING, &binding);
        glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_NAME_LENGTH, &nameLength);
        // The name length counts the terminating zero. max keeps the buffer at least one byte
        // long, and the resize to `written` drops the zero.
        std::string name(static_cast<std::size_t>(std::max(nameLength, 1)), '\0');
        GLsizei written = 0;
        glGetActiveUniformBlockName(program, index, static_cast<GLsizei>(name.size()), &written, name.data());
        name.resize(static_cast<std::size_t>(written));
        blocks.push_back({std::move(name), static_cast<unsigned>(binding), static_cast<std::size_t>(size)});
    }
    return blocks;
}

GLenum blendFactor(BlendFactor f) {
    switch (f) {
    case BlendFactor::Zero:
        return GL_ZERO;
    case BlendFactor::One:
        return GL_ONE;
    case BlendFactor::SourceColor:
        return GL_SRC_COLOR;
    case BlendFactor::OneMinusSourceColor:
        return GL_ONE_MINUS_SRC_COLOR;
    case BlendFactor::SourceAlpha:
        return GL_SRC_ALPHA;
    case BlendFactor::OneMinusSourceAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DestinationColor:
        return GL_DST_COLOR;
    case BlendFactor::OneMinusDestinationColor:
        return GL_ONE_MINUS_DST_COLOR;
    case BlendFactor::DestinationAlpha:
        return GL_DST_ALPHA;
    case BlendFactor::OneMinusDestinationAlpha:
        return GL_ONE_MINUS_DST_ALPHA;
    }
    // Reached only for a value outside the enum's listed cases; GL_ONE is returned then.
    return GL_ONE;
}

GLenum blendOp(BlendOp op) {
    switch (op) {
    case BlendOp::Add:
        return GL_FUNC_ADD;
    case BlendOp::Subtract:
        return GL_FUNC_SUBTRACT;
    case BlendOp::ReverseSubtract:
        return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOp::Min:
        return GL_MIN;
    case BlendOp::Max:
        return GL_MAX;
    }
    return GL_FUNC_ADD;
}

GLint componentCount(VertexFormat format) {
    switch (format) {
    case VertexFormat::Float:
        return 1;
    case VertexFormat::Float2:
        return 2;
    case VertexFormat::Float3:
        return 3;
    case VertexFormat::Float4:
        return 4;
    }
    // Reached only for a value outside the listed formats, which is then treated as four
    // components.
    return 4;
}

} // namespace

// The Device parameter is unused. Linking comes first, then the uniform blocks are read, then the
// vertex array is built from the layout.
RenderPipeline::RenderPipeline(Device&, const RenderPipelineDesc& desc)
    : name_(desc.name), blend_(desc.blend), cull_(desc.cull), strides_(desc.vertexLayout.strides) {
    program_ =
        link(desc.name, {{GL_VERTEX_SHADER, desc.vertexSource}, {GL_FRAGMENT_SHADER, desc.fragmentSource}});
    uniformBlocks_ = uniformBlocksOf(program_.id());
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    vertexArray_ = GlObject(vao, deleteVertexArray);
    glBindVertexArray(vao);
    for (const VertexAttribute& attribute : desc.vertexLayout.attributes) {
        // A binding at or past maxVertexBindings throws with the pipeline's name.
        if (attribute.binding >= maxVertexBindings) {
            throw Error("render pipeline \"" + desc.name + "\": vertex binding " +
                        std::to_string(attribute.binding) + " is out of range");
        }
        glEnableVertexAttribArray(attribute.location);
        // Each attribute is read as unnormalized floats at `offset` within its binding. The stride
        // is not set here; setVertexBuffer passes it from `strides_`.
        glVertexAttribFormat(attribute.location, componentCount(attribute.format), GL_FLOAT, GL_FALSE,
                             attribute.offset);
        glVertexAttribBinding(attribute.location, attribute.binding);
    }
    // Unbinding stops later vertex or buffer calls from changing this pipeline's vertex array.
    glBindVertexArray(0);
    labelObject(GL_VERTEX_ARRAY, vao, desc.name);
}

void RenderPipeline::apply() const {
    glUseProgram(program_.id());
    glBindVertexArray(vertexArray_.id());
    if (blend_.enabled) {
        glEnable(GL_BLEND);
        glBlendEquationSeparate(blendOp(blend_.rgbOp), blendOp(blend_.alphaOp));
        glBlendFuncSeparate(blendFactor(blend_.srcRgb), blendFactor(blend_.dstRgb),
                            blendFactor(blend_.srcAlpha), blendFactor(blend_.dstAlpha));
    } else {
        glDisable(GL_BLEND);
    }
    if (cull_ == CullMode::None) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(cull_ == CullMode::Front ? GL_FRONT : GL_BACK);
    }
    // Depth, stencil and scissor are turned off and the colour mask fully opened on every apply,
    // so no state left by an earlier pipeline or pass carries into this one.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

ComputePipeline::ComputePipeline(Device&, const ComputePipelineDesc& desc) : name_(desc.name) {
    program_ = link(desc.name, {{GL_COMPUTE_SHADER, desc.source}});
    uniformBlocks_ = uniformBlocksOf(program_.id());
    GLint size[3] = {1, 1, 1};
    glGetProgramiv(program_.id(), GL_COMPUTE_WORK_GROUP_SIZE, size);
    for (int i = 0; i < 3; ++i) {
        // A non-positive size in any dimension becomes 1. For example, a shader declaring a local
        // size of 16 x 16 gives 16, 16, 1.
        localSize_[i] = static_cast<unsigned>(size[i] > 0 ? size[i] : 1);
    }
}

} // namespace gpu
