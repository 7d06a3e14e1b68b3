// Small private helpers over raw GL: programs compiled from source with their uniform locations
// cached, and a counter of GPU objects made, so tests can see that frames allocate nothing.
#pragma once

#include <epoxy/gl.h>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <string>
#include <string_view>
#include <unordered_map>

namespace pivora::gpu {

// Every glGen*/glCreate* of the renderer goes through these, so the count stays honest.
size_t& allocationCounter();
GLuint genTexture();
GLuint genBuffer();
GLuint genFramebuffer();
GLuint genRenderbuffer();
GLuint genVertexArray();

class Program {
public:
    Program() = default;
    // Throws pivora::Error with the compiler's log when a stage fails to compile or link.
    Program(const std::string& vertexSource, const std::string& fragmentSource, const std::string& label);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    Program(Program&& other) noexcept;
    Program& operator=(Program&& other) noexcept;

    GLuint id() const { return m_id; }
    void use() const { glUseProgram(m_id); }
    GLint location(const char* name) const;

    void set(const char* name, int v) const { glUniform1i(location(name), v); }
    void set(const char* name, float v) const { glUniform1f(location(name), v); }
    void set(const char* name, const glm::vec2& v) const { glUniform2f(location(name), v.x, v.y); }
    void set(const char* name, const glm::vec3& v) const { glUniform3f(location(name), v.x, v.y, v.z); }
    void set(const char* name, const glm::vec4& v) const { glUniform4f(location(name), v.x, v.y, v.z, v.w); }
    void set(const char* name, const glm::mat3& m) const { glUniformMatrix3fv(location(name), 1, GL_FALSE, &m[0][0]); }
    void set(const char* name, const glm::mat4& m) const { glUniformMatrix4fv(location(name), 1, GL_FALSE, &m[0][0]); }

private:
    // Looked up by the name as given, without making a string of it: draws look up dozens a time.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    GLuint m_id = 0;
    mutable std::unordered_map<std::string, GLint, NameHash, std::equal_to<>> m_locations;
};

// Throws pivora::Error when GL reports an error, naming what was being done.
void checkGL(const char* what);

}  // namespace pivora::gpu
