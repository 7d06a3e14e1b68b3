// Stills through Blender's Cycles: the progress file's status and its texts, the job folder, surface
// welding, the run's failure messages and retries with stand-in Blender programs, and, where Blender
// is installed, a real render of a small scene.
#include "export/StillRenderError.h"
#include "platform/foundation/Color.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"
#include "render/CyclesStill.h"
#include "render/SurfaceWelding.h"

#include <QImage>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <thread>

namespace pivora {
namespace {

namespace fs = std::filesystem;

fs::path freshFolder(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / ("pivora-cycles-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string stillError(const std::function<void()>& run) {
    try {
        run();
    } catch (const StillRenderError& error) {
        return error.message();
    }
    return "(no error)";
}

// A red, lit square facing an orthographic camera, with a directional light, over a transparent background.
StillRenderScene squareScene(int width, int height) {
    auto scene = Scene::make();
    auto camera = Node::make("camera");
    camera->setCamera(Camera::make());
    camera->camera()->usesOrthographicProjection = true;
    camera->camera()->orthographicScale = 1;
    camera->setPosition({0, 0, 5});
    scene->rootNode()->addChildNode(camera);
    auto material = Material::make();
    material->diffuse()->setContents(Color::srgb(1, 0, 0));
    auto geometry = PlaneGeometry::make(1, 1);
    geometry->setMaterials({material});
    scene->rootNode()->addChildNode(Node::make(geometry, "square"));
    auto light = Node::make("sun");
    auto sun = Light::make(Light::Type::Directional);
    sun->intensity = 1000;
    light->setLight(sun);
    scene->rootNode()->addChildNode(light);
    StillCaptureOptions options;
    options.usesModelTree = true;
    options.width = width;
    options.height = height;
    return captureStillRenderScene(*scene, *camera, options);
}

TEST(CyclesStatus, DecodesWholeStatusesAndDerivesTextAndFraction) {
    struct Case {
        std::string json;
        bool decodes;
        std::string text;
        std::optional<double> fraction;
    };
    const std::string dot = " \u30FB ";
    for (const Case& c : std::vector<Case>{
             {R"({"phase":"sampling","stage":"Sampling","completedSamples":512,"totalSamples":1024,"remainingSeconds":65.4})", true,
              "512 of 1,024" + dot + "1m 5s", 0.5},
             {R"({"phase":"sampling","stage":"Sampling","completedSamples":1024,"totalSamples":1024})", true, "1,024 of 1,024", 0.99},
             {R"({"phase":"sampling","stage":"Sampling","completedSamples":5,"totalSamples":0})", true, "Sampling", std::nullopt},
             {R"({"phase":"sampling","stage":"Sampling","remainingSeconds":0.4})", true, "Sampling", std::nullopt},
             {R"({"phase":"sampling","stage":"Sampling","remainingSeconds":3725})", true, "Sampling" + dot + "1h 2m", std::nullopt},
             {R"({"phase":"denoising","stage":"Denoising","completedSamples":5,"totalSamples":10,"remainingSeconds":9})", true,
              "Denoising", std::nullopt},
             {R"({"phase":"preparing","stage":"Starting","completedSamples":null})", true, "Starting", std::nullopt},
             {R"({"phase":"rendering","stage":"Sampling"})", false, "", std::nullopt},
             {R"({"phase":"sampling","stage":"Sampling","completedSamples":1.5,"totalSamples":4})", false, "", std::nullopt},
             {R"({"phase":"sampling","stage":"Sampling","remainingSeconds":"soon"})", false, "", std::nullopt},
             {R"({"phase":"sampling"})", false, "", std::nullopt},
             {R"({"phase":"sampl)", false, "", std::nullopt}}) {
        const auto status = CyclesStatus::decode(c.json);
        ASSERT_EQ(status.has_value(), c.decodes) << c.json;
        if (!status) continue;
        EXPECT_EQ(status->progressText(), c.text) << c.json;
        EXPECT_EQ(status->fraction(), c.fraction) << c.json;
    }
}

TEST(CyclesJob, TheFolderHoldsEveryInputAndTheSceneDescription) {
    StillRenderScene scene = squareScene(40, 30);
    scene.materials[0].videoBounds = {0.1f, 0.2f, 0.9f, 0.7f};
    scene.cameraTransform = glm::translate(glm::mat4(1.0f), glm::vec3(2, 3, 4));
    const fs::path folder = freshFolder("job");
    writeCyclesJob(scene, folder, 32, StillDenoisingQuality::low);
    const auto json = nlohmann::json::parse(readText(folder / "scene.json"));
    EXPECT_EQ(json.size(), 19u);
    EXPECT_EQ(json["width"], 40);
    EXPECT_EQ(json["samples"], 32);
    EXPECT_EQ(json["denoising"], "low");
    EXPECT_EQ(json["textureCount"], 0);
    EXPECT_FALSE(json["hasEnvironment"]);
    EXPECT_EQ(json["environment"].size(), 4u) << "the colour is written without an image";
    EXPECT_FALSE(fs::exists(folder / "environment.tiff"));
    EXPECT_FALSE(fs::exists(folder / "texture-0.tiff"));
    EXPECT_EQ(json["camera"][0][3], 2);
    EXPECT_EQ(json["camera"][1][3], 3);
    EXPECT_EQ(json["camera"][2][3], 4);
    EXPECT_EQ(json["camera"][3], nlohmann::json({0, 0, 0, 1}));
    const auto bounds = json["materials"][0]["videoBounds"].get<std::vector<float>>();
    EXPECT_NEAR(bounds[0], 0.1f, 1e-6);
    EXPECT_NEAR(bounds[1], 0.3f, 1e-6);
    EXPECT_NEAR(bounds[2], 0.9f, 1e-6);
    EXPECT_NEAR(bounds[3], 0.8f, 1e-6);
    ASSERT_EQ(json["meshes"].size(), 1u);
    const auto& mesh = json["meshes"][0];
    EXPECT_FALSE(mesh.contains("backMaterial"));
    EXPECT_EQ(fs::file_size(folder / "vertices-0.bin"), 80u * mesh["vertices"].get<size_t>());
    EXPECT_EQ(fs::file_size(folder / "indices-0.bin"), 4u * mesh["indices"].get<size_t>());
    EXPECT_EQ(json["lights"].size(), 1u);
    fs::remove_all(folder);
}

TEST(SurfaceWelding, OppositeCoincidentSurfacesBecomeOneDoubleSidedMesh) {
    // Two triangles over four positions, and the same patch wound the other way.
    auto quad = [](bool flipped, glm::vec4 normal) {
        StillRenderScene::Mesh mesh;
        for (glm::vec4 p : {glm::vec4(0, 0, 0, 1), glm::vec4(1, 0, 0, 1), glm::vec4(1, 1, 0, 1), glm::vec4(0, 1, 0, 1)}) {
            StillRenderScene::Vertex v;
            v.position = p;
            v.normal = normal;
            mesh.vertices.push_back(v);
        }
        mesh.indices = flipped ? std::vector<uint32_t>{0, 2, 1, 0, 3, 2} : std::vector<uint32_t>{0, 1, 2, 0, 2, 3};
        return mesh;
    };
    auto sceneOf = [&](bool secondFlipped, auto editMaterial) {
        StillRenderScene s;
        s.materials.resize(2);
        editMaterial(s.materials[1]);
        s.meshes = {quad(false, {0, 0, 1, 0}), quad(secondFlipped, {0, 0, -1, 0})};
        s.meshes[1].material = 1;
        StillRenderScene::Mesh empty;
        s.meshes.push_back(empty);
        return s;
    };
    const auto welded = weldCoincidentSurfaces(sceneOf(true, [](auto&) {}));
    ASSERT_EQ(welded.meshes.size(), 1u) << "both halves and the empty mesh are gone";
    const auto& mesh = welded.meshes[0];
    EXPECT_EQ(mesh.vertices.size(), 6u);
    EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(mesh.material, 0) << "the front agrees with its normals";
    EXPECT_EQ(mesh.backMaterial, 1);
    ASSERT_TRUE(mesh.backVertices);
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_EQ((*mesh.backVertices)[k].position, mesh.vertices[k].position);
        EXPECT_EQ((*mesh.backVertices)[k].normal, glm::vec4(0, 0, -1, 0));
    }

    EXPECT_EQ(weldCoincidentSurfaces(sceneOf(false, [](auto&) {})).meshes.size(), 2u) << "the same winding stays";
    using Edit = std::function<void(StillRenderScene::Material&)>;
    for (const Edit& edit : std::vector<Edit>{[](auto& m) { m.options.z = 0; }, [](auto& m) { m.options.y = 1; },
                                              [](auto& m) { m.options.x = 0; }, [](auto& m) { m.color.w = 0.5f; },
                                              [](auto& m) {
                                                  m.options.w = 1;
                                                  m.textures.x = 0;
                                              }})
        EXPECT_EQ(weldCoincidentSurfaces(sceneOf(true, edit)).meshes.size(), 2u) << "a material that is no candidate";
    const auto noTexture = weldCoincidentSurfaces(sceneOf(true, [](auto& m) { m.options.w = 1; }));
    EXPECT_EQ(noTexture.meshes.size(), 1u) << "diffuse alpha without a diffuse texture does not prevent it";
}

// A stand-in for Blender: a shell script that reads the job folder from the arguments.
fs::path fakeBlender(const fs::path& folder, const std::string& body) {
    const fs::path file = folder / "blender";
    std::ofstream out(file);
    out << "#!/bin/sh\n"
        << "for last; do :; done\n"  // the last argument
        << "job=\"\"; cpu=0; seen=0\n"
        << "for a in \"$@\"; do if [ $seen = 1 ] && [ -z \"$job\" ]; then job=\"$a\"; fi; [ \"$a\" = \"--\" ] && seen=1; "
           "[ \"$a\" = \"--pivora-cpu\" ] && cpu=1; done\n"
        << "echo \"$job\" >> \"" << (folder / "jobs").string() << "\"\n"
        << body << "\n";
    out.close();
    fs::permissions(file, fs::perms::owner_all);
    return file;
}

TEST(CyclesRun, FailuresGiveTheLogsEndAndACrashRetriesOnTheCPU) {
    const fs::path folder = freshFolder("run");
    const auto png = folder / "made.png";
    QImage made(20, 10, QImage::Format_RGBA8888);
    made.fill(QColor(0, 0, 255));
    ASSERT_TRUE(made.save(QString::fromStdString(png.string())));
    const std::string longLog = "for i in $(seq 1 600); do printf 'line%05d ' $i; done; echo tail-end;";
    struct Case {
        std::string name, body, error;
        bool image;
    };
    const std::vector<Case> cases{
        {"exit 1", longLog + " exit 1", "Cycles GPU failed (exit 1).\n", false},
        {"no image", "echo quiet; exit 0", "Cycles GPU failed (exit 0).\nquiet\n", false},
        {"crash then fail", "echo crashed $cpu; if [ $cpu = 0 ]; then kill -SEGV $$; fi; exit 1",
         "Cycles GPU failed (exit 11).\ncrashed 0\n\n\nCycles CPU failed (exit 1).\ncrashed 1\n", false},
        {"crash then image",
         "if [ $cpu = 0 ]; then kill -SEGV $$; fi; echo '{\"phase\":\"sampling\",\"stage\":\"s\",\"completedSamples\":5,"
         "\"totalSamples\":10}' > \"$job/progress\"; sleep 0.4; cp \"" + png.string() + "\" \"$job/render.png\"; exit 0",
         "", true}};
    const StillRenderScene scene = squareScene(40, 30);
    for (const Case& c : cases) {
        const fs::path blender = fakeBlender(folder, c.body);
        fs::remove(folder / "jobs");
        std::vector<double> fractions;
        std::vector<CyclesStatus> statuses;
        CyclesRunSettings settings;
        settings.samples = 10;
        settings.progress = [&](double f) { fractions.push_back(f); };
        settings.onStatus = [&](const CyclesStatus& s) { statuses.push_back(s); };
        if (c.image) {
            const QImage image = runBlender(scene, blender, settings);
            EXPECT_EQ(image.size(), QSize(40, 30)) << "the scene's size whatever the file's";
            EXPECT_EQ(QColor(image.pixel(5, 5)).blue(), 255);
            EXPECT_EQ(fractions.back(), 1.0);
            EXPECT_NE(std::find(fractions.begin(), fractions.end(), 0.5), fractions.end());
            EXPECT_EQ(statuses.front().stage, "Preparing scene for Cycles…");
            EXPECT_NE(std::find_if(statuses.begin(), statuses.end(), [](auto& s) { return s.stage == "Restarting Cycles on CPU…"; }),
                      statuses.end());
        } else {
            const std::string error = stillError([&] { runBlender(scene, blender, settings); });
            if (c.name == "exit 1") {
                EXPECT_EQ(error.substr(0, c.error.size()), c.error);
                EXPECT_EQ(error.size(), c.error.size() + 1200) << "the last 1,200 characters of the log";
                EXPECT_NE(error.find("tail-end"), std::string::npos);
            } else {
                EXPECT_EQ(error, c.error) << c.name;
            }
        }
        // Every attempt's job folder is gone.
        std::istringstream jobs(readText(folder / "jobs"));
        int attempts = 0;
        for (std::string job; std::getline(jobs, job); ++attempts) {
            EXPECT_NE(job.find("PivoraStill-"), std::string::npos);
            EXPECT_FALSE(fs::exists(job)) << c.name;
        }
        EXPECT_EQ(attempts, c.name.starts_with("crash") ? 2 : 1) << c.name;
    }

    // Cancelling while Blender works stops it and leaves nothing.
    const fs::path slow = fakeBlender(folder, "sleep 30; exit 0");
    fs::remove(folder / "jobs");
    std::atomic<bool> cancel{false};
    CyclesRunSettings settings;
    settings.cancel = &cancel;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(runBlender(scene, slow, settings), StillRenderCancelled);
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    std::string job = readText(folder / "jobs");
    job.erase(job.find_last_not_of('\n') + 1);
    EXPECT_FALSE(fs::exists(job));

    EXPECT_FALSE(locateBlender({folder / "missing", folder / "jobs"})) << "a file that is not executable is no Blender";
    EXPECT_EQ(locateBlender({folder / "missing", slow}), slow);
    EXPECT_EQ(stillError([&] { requireBlender(locateBlender({folder / "missing"})); }), blenderMissingSentence());
    fs::remove_all(folder);
}

TEST(CyclesRun, TheInstalledBlenderRendersTheSceneAtItsSizeWithAlpha) {
    const auto blender = locateBlender();
    if (!blender) GTEST_SKIP() << "Blender is not installed";
    const StillRenderScene scene = squareScene(48, 32);
    CyclesRunSettings settings;
    settings.samples = 8;
    settings.denoising = StillDenoisingQuality::off;
    std::vector<CyclesStatus> statuses;
    settings.onStatus = [&](const CyclesStatus& s) { statuses.push_back(s); };
    const QImage image = runBlender(scene, *blender, settings);
    ASSERT_EQ(image.size(), QSize(48, 32));
    const QColor middle = image.pixelColor(24, 16);
    EXPECT_GT(middle.red(), 180) << "the lit red square";
    EXPECT_LT(middle.green(), 90) << "with a little white reflection of the sun";
    EXPECT_EQ(middle.alpha(), 255);
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0) << "the background stays transparent";
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back().phase, CyclesStatus::Phase::saving) << "the script's progress file was read";
}

}  // namespace
}  // namespace pivora
