// Model files made to hurt the reader: offsets that wrap, nesting that would exhaust the stack,
// counts that ask for gigabytes, textures that declare huge sizes and buffers outside the model's
// folder. Each is refused with a sentence; shared vertex data stays shared through save and load.
#include "platform/foundation/Error.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/SceneFile.h"
#include "platform/scenegraph/Shapes.h"

#include <QByteArray>

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace pivora;

namespace {

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

std::string base64(const std::vector<uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toBase64().toStdString();
}

// One triangle: 36 bytes of positions, then 12 bytes of indices.
std::vector<uint8_t> triangleBuffer() {
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint32_t indices[] = {0, 1, 2};
    std::vector<uint8_t> b(48);
    std::memcpy(b.data(), positions, 36);
    std::memcpy(b.data() + 36, indices, 12);
    return b;
}

// A one-triangle model whose parts can be replaced: the accessors, the buffer's uri and extras.
std::string model(const std::string& accessors, const std::string& bufferUri, const std::string& more = "") {
    return R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0]}],"nodes":[{"name":"n","mesh":0}],)"
           R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
           R"("buffers":[{"byteLength":48,"uri":")" + bufferUri + R"("}],)"
           R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":12}],)"
           R"("accessors":)" + accessors + more + "}";
}

const std::string kGoodAccessors =
    R"([{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},{"bufferView":1,"componentType":5125,"count":3,"type":"SCALAR"}])";

std::string embedded() { return "data:application/octet-stream;base64," + base64(triangleBuffer()); }

// A real 2 x 2 PNG whose header now claims the given size.
std::vector<uint8_t> pngClaiming(uint32_t width, uint32_t height) {
    std::vector<uint8_t> png;
    const uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    stbi_write_png_to_func([](void* ctx, void* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(ctx);
        out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    }, &png, 2, 2, 4, px, 8);
    const size_t ihdr = 12;  // signature (8), length (4), then "IHDR"
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    };
    put(ihdr + 4, width);
    put(ihdr + 8, height);
    put(ihdr + 17, uint32_t(crc32(0, png.data() + ihdr, 17)));
    return png;
}

std::string texturedModel(const std::vector<uint8_t>& png) {
    return model(kGoodAccessors, embedded(),
                 R"(,"materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],"textures":[{"source":0}],)"
                 R"("images":[{"uri":"data:image/png;base64,)" + base64(png) + R"("}])");
}

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

void expectRefused(const std::string& text, const std::string& phrase) {
    try {
        loadSceneFromMemory(bytesOf(text), {}, "hostile.gltf");
        ADD_FAILURE() << "the model was read";
    } catch (const Error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("hostile.gltf"), std::string::npos) << message;
        EXPECT_NE(message.find(phrase), std::string::npos) << message;
    }
}

}  // namespace

TEST(HostileModels, AreRefusedWithASentence) {
    struct Case {
        const char* name;
        std::function<std::string()> text;
        const char* phrase;
    };
    const Case cases[] = {
        {"accessor offset that wraps past 2^64",
         [] {
             return model(R"([{"bufferView":0,"byteOffset":18446744073709551608,"componentType":5126,"count":1,"type":"VEC3"},)"
                          R"({"bufferView":1,"componentType":5125,"count":3,"type":"SCALAR"}])",
                          embedded());
         },
         "could not be read"},
        {"stride times count that wraps",
         [] {
             return model(R"([{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},)"
                          R"({"bufferView":1,"componentType":5125,"count":2305843009213693953,"type":"SCALAR"}])",
                          embedded());
         },
         "could not be read"},
        {"indices stored as floats of 1.7e37",
         [] {
             std::vector<uint8_t> b = triangleBuffer();
             const float huge[] = {1.7e37f, 0, 1};
             std::memcpy(b.data() + 36, huge, 12);
             return model(R"([{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},)"
                          R"({"bufferView":1,"componentType":5126,"count":3,"type":"SCALAR"}])",
                          "data:application/octet-stream;base64," + base64(b));
         },
         "indices are not single unsigned integers"},
        {"indices stored as floats of 1.7e37",
         [] {
             std::vector<uint8_t> b = triangleBuffer();
             const float huge[] = {1.7e37f, 0, 1};
             std::memcpy(b.data() + 36, huge, 12);
             return model(R"([{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},)"
                          R"({"bufferView":1,"componentType":5126,"count":3,"type":"SCALAR"}])",
                          "data:application/octet-stream;base64," + base64(b));
         },
         "indices are not single unsigned integers"},
        {"buffer view past its buffer",
         [] {
             std::string m = model(kGoodAccessors, embedded());
             const std::string view = R"("byteOffset":36,"byteLength":12)";
             m.replace(m.find(view), view.size(), R"("byteOffset":36,"byteLength":4000000000)");
             return m;
         },
         "could not be read"},
        {"zero-filled accessor of 4 GB",
         [] {
             return model(R"([{"componentType":5126,"count":268435455,"type":"MAT4"},)"
                          R"({"bufferView":1,"componentType":5125,"count":3,"type":"SCALAR"}])",
                          embedded());
         },
         "larger than the file's buffers"},
        {"extras nested 100000 deep",
         [] {
             return model(kGoodAccessors, embedded(), R"(,"extras":)" + repeated("[", 100000) + repeated("]", 100000));
         },
         "nested more than"},
        {"nodes nested 2000 deep",
         [] {
             std::string nodes;
             for (int i = 0; i < 2000; ++i) nodes += (i ? "," : "") + std::string(R"({"children":[)") + std::to_string(i + 1) + "]}";
             nodes += R"(,{"name":"leaf"})";
             return R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0]}],"nodes":[)" + nodes + "]}";
         },
         "levels deep"},
        {"node cycle",
         [] {
             return std::string(R"({"asset":{"version":"2.0"},"nodes":[{"children":[1]},{"children":[0]}]})");
         },
         "cycle"},
        {"texture declaring 16000 x 16001 pixels", [] { return texturedModel(pngClaiming(16000, 16001)); }, "textures are larger"},
        {"texture declaring 16385 x 2 pixels", [] { return texturedModel(pngClaiming(16385, 2)); }, "textures are larger"},
        {"texture declaring 65535 x 65535 pixels", [] { return texturedModel(pngClaiming(65535, 65535)); }, "could not be read"},
        {"external buffer without a folder", [] { return model(kGoodAccessors, "../../secret.bin"); }, "could not be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused(c.text(), c.phrase);
    }
}

TEST(HostileModels, ExternalFilesAreReadOnlyInsideTheModelsFolder) {
    const auto root = std::filesystem::temp_directory_path() / ("pivora-hostile-model-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "models" / "parts");
    const auto buffer = triangleBuffer();
    std::ofstream(root / "secret.bin", std::ios::binary).write(reinterpret_cast<const char*>(buffer.data()), 48);
    std::ofstream(root / "models" / "parts" / "mesh.bin", std::ios::binary).write(reinterpret_cast<const char*>(buffer.data()), 48);
    std::filesystem::create_symlink(root / "secret.bin", root / "models" / "link.bin");

    struct Case { const char* uri; bool readable; };
    const Case cases[] = {{"parts/mesh.bin", true},
                          {"../secret.bin", false},
                          {"../../secret.bin", false},
                          {"parts/../../secret.bin", false},
                          {"link.bin", false},  // a link inside that leads outside
                          {"/etc/passwd", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        const auto path = root / "models" / "model.gltf";
        std::ofstream(path) << model(kGoodAccessors, c.uri);
        if (c.readable) {
            auto scene = loadScene(path.string());
            ASSERT_TRUE(scene->findNode("n") && scene->findNode("n")->geometry());
            EXPECT_EQ(scene->findNode("n")->geometry()->vertexCount(), 3u);
        } else {
            try {
                loadScene(path.string());
                ADD_FAILURE() << "read a file outside the model's folder";
            } catch (const Error& e) {
                EXPECT_NE(std::string(e.what()).find("model.gltf"), std::string::npos) << e.what();
            }
        }
    }
    // Special files are not models.
    EXPECT_THROW(loadScene((root / "models").string()), Error);
    std::filesystem::remove_all(root);
}

TEST(HostileModels, SharedVertexDataStaysSharedThroughSaveAndLoad) {
    // One vertex list under three elements, as the device generators make them.
    auto scene = Scene::make();
    auto box = BoxGeometry::make(1, 2, 0.1);
    box->setMaterials({Material::make(), Material::make(), Material::make()});
    scene->rootNode()->addChildNode(Node::make(box, "Body"));
    auto plane = PlaneGeometry::make(1, 1);
    scene->rootNode()->addChildNode(Node::make(plane, "Glass"));

    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "glb" : "gltf");
        std::shared_ptr<Scene> current = scene;
        std::vector<size_t> vertices, indices, triangles;
        for (int round = 0; round < 3; ++round) {
            current = loadSceneFromMemory(writeSceneToMemory(*current, binary));
            size_t v = 0, i = 0, t = 0;
            current->rootNode()->enumerateChildNodes([&](const std::shared_ptr<Node>& n) {
                if (auto g = n->geometry()) {
                    v += g->vertexCount();
                    t += g->triangleCount();
                    for (const auto& e : g->elements()) i += e.indices.size();
                }
                return true;
            });
            vertices.push_back(v);
            indices.push_back(i);
            triangles.push_back(t);
        }
        EXPECT_EQ(vertices[0], box->vertexCount() + plane->vertexCount());
        EXPECT_EQ(vertices[1], vertices[0]);
        EXPECT_EQ(vertices[2], vertices[0]);
        EXPECT_EQ(indices[2], indices[0]);
        EXPECT_EQ(triangles[0], box->triangleCount() + plane->triangleCount());
        EXPECT_EQ(triangles[2], triangles[0]);
    }
}

TEST(HostileModels, PrimitivesWithTheirOwnAttributesKeepTheirOwnVertices) {
    // Two primitives share positions but not normals: each needs its own block of vertices.
    std::vector<uint8_t> b = triangleBuffer();
    const float up[] = {0, 0, 1, 0, 0, 1, 0, 0, 1}, down[] = {0, 0, -1, 0, 0, -1, 0, 0, -1};
    b.insert(b.end(), reinterpret_cast<const uint8_t*>(up), reinterpret_cast<const uint8_t*>(up) + 36);
    b.insert(b.end(), reinterpret_cast<const uint8_t*>(down), reinterpret_cast<const uint8_t*>(down) + 36);
    const std::string text =
        R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0]}],"nodes":[{"name":"n","mesh":0}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":2},"indices":1},)"
        R"({"attributes":{"POSITION":0,"NORMAL":3},"indices":1},{"attributes":{"POSITION":0,"NORMAL":2},"indices":1}]}],)"
        R"("buffers":[{"byteLength":120,"uri":"data:application/octet-stream;base64,)" + base64(b) + R"("}],)"
        R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":12},)"
        R"({"buffer":0,"byteOffset":48,"byteLength":36},{"buffer":0,"byteOffset":84,"byteLength":36}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},)"
        R"({"bufferView":1,"componentType":5125,"count":3,"type":"SCALAR"},)"
        R"({"bufferView":2,"componentType":5126,"count":3,"type":"VEC3"},{"bufferView":3,"componentType":5126,"count":3,"type":"VEC3"}]})";
    auto scene = loadSceneFromMemory(bytesOf(text));
    const auto g = scene->findNode("n")->geometry();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->vertexCount(), 6u);  // the third primitive reuses the first one's block
    ASSERT_EQ(g->elements().size(), 3u);
    const auto normals = g->source(GeometrySemantic::Normal);
    ASSERT_TRUE(normals);
    auto normalZ = [&](size_t element) { return normals->data[g->elements()[element].indices[0] * 3 + 2]; };
    EXPECT_EQ(normalZ(0), 1.0f);
    EXPECT_EQ(normalZ(1), -1.0f);
    EXPECT_EQ(normalZ(2), 1.0f);
}
