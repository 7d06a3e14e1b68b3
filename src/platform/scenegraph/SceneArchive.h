// The keyed-archive form of scenes, used where a document carries a scene of its own (a custom
// scene) or a node. Every scene-graph class writes and reads itself through the keyed coder
// (encodeWithCoder / initWithCoder) under class names of our own: "PivoraScene", "PivoraNode",
// "PivoraGeometry" and one name per built-in shape ("PivoraBoxGeometry", ...), "PivoraMaterial",
// "PivoraMaterialProperty", "PivoraCamera", "PivoraLight", "PivoraSkinner", "PivoraMorpher",
// "PivoraKeyframeAnimation", "PivoraAnimationGroup" and "PivoraBillboardConstraint",
// "PivoraLookAtConstraint", "PivoraDistanceConstraint" (transform constraints hold code and are not
// stored). Shared geometry, materials and joints stay
// shared after a round trip; animations keep their players' keys, play state and speed.
//
// Material contents: colours and numbers as themselves, 8-bit images as PNG bytes (ArchivedImage),
// float images as raw little-endian floats. GPU textures and video sources cannot be stored and are
// written as nothing. A damaged archive throws pivora::Error; archives whose classes are not ours
// are not readable (their class names are not registered).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace pivora {

class Node;
class Scene;

// Registers the classes above with ArchiveClassRegistry; idempotent, call before decoding.
void registerSceneArchiveClasses();

std::vector<uint8_t> archiveScene(const std::shared_ptr<Scene>& scene);
std::shared_ptr<Scene> unarchiveScene(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> archiveNode(const std::shared_ptr<Node>& node);
std::shared_ptr<Node> unarchiveNode(const std::vector<uint8_t>& bytes);

}  // namespace pivora
