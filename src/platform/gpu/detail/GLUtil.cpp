#include "platform/gpu/detail/GLUtil.h"

#include "platform/foundation/Error.h"

#include <utility>
#include <vector>

namespace pivora::gpu {

size_t& allocationCounter() {
    static thread_local size_t count = 0;
    return count;
}

GLuint genTexture() { GLuint id = 0; glGenTextures(1, &id); ++allocationCounter(); return id; }
GLuint genBuffer() { GLuint id = 0; glGenBuffers(1, &id); ++allocationCounter(); return id; }
GLuint genFramebuffer() { GLuint id = 0; glGenFramebuffers(1, &id); ++allocationCounter(); return id; }
GLuint genRenderbuffer() { GLuint id = 0; glGenRenderbuffers(1, &id); ++allocationCounter(); return id; }
GLuint genVertexArray() { GLuint id = 0; glGenVertexArrays(1, &id); ++allocationCounter(); return id; }

namespace {

std::string numbered(const std::string& source) {
    std::string out;
    int line = 1;
    size_t start = 0;
    while (start <= source.size()) {
        size_t end = source.find('\n', start);
        if (end == std::string::npos) end = source.size();
        out += std::to_string(line++) + ": " + source.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return out;
}

GLuint compile(GLenum type, const std::string& source, const std::string& label) {
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> log(size_t(std::max(length, 1)));
        glGetShaderInfoLog(shader, length, nullptr, log.data());
        glDeleteShader(shader);
        throw Error("The " + std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader of " + label +
                    " does not compile: " + std::string(log.data()) + "\n" + numbered(source));
    }
    return shader;
}

}  // namespace

Program::Program(const std::string& vertexSource, const std::string& fragmentSource, const std::string& label) {
    GLuint vs = compile(GL_VERTEX_SHADER, vertexSource, label);
    GLuint fs = 0;
    try {
        fs = compile(GL_FRAGMENT_SHADER, fragmentSource, label);
    } catch (...) {
        glDeleteShader(vs);
        throw;
    }
    m_id = glCreateProgram();
    ++allocationCounter();
    glAttachShader(m_id, vs);
    glAttachShader(m_id, fs);
    glLinkProgram(m_id);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(m_id, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetProgramiv(m_id, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> log(size_t(std::max(length, 1)));
        glGetProgramInfoLog(m_id, length, nullptr, log.data());
        glDeleteProgram(m_id);
        m_id = 0;
        throw Error("The shader program of " + label + " does not link: " + std::string(log.data()));
    }
}

Program::~Program() {
    if (m_id) glDeleteProgram(m_id);
}

Program::Program(Program&& other) noexcept
    : m_id(std::exchange(other.m_id, 0)), m_locations(std::move(other.m_locations)) {}

Program& Program::operator=(Program&& other) noexcept {
    if (this != &other) {
        if (m_id) glDeleteProgram(m_id);
        m_id = std::exchange(other.m_id, 0);
        m_locations = std::move(other.m_locations);
    }
    return *this;
}

GLint Program::location(const char* name) const {
    auto it = m_locations.find(std::string_view(name));
    if (it != m_locations.end()) return it->second;
    const GLint loc = glGetUniformLocation(m_id, name);
    m_locations.emplace(name, loc);
    return loc;
}

void checkGL(const char* what) {
    const GLenum e = glGetError();
    if (e != GL_NO_ERROR) {
        // Drain the queue so one fault is not reported again by the next check.
        while (glGetError() != GL_NO_ERROR) {}
        throw Error("The graphics driver reported error " + std::to_string(e) + " while " + what +
                    ". Try a smaller size or fewer samples.");
    }
}

}  // namespace pivora::gpu
