// The lights the export benchmarks put over their scenes: a directional key light from above right
// and a soft ambient fill, as a document's default export scene has.
#pragma once

#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Node.h"

namespace pivora {

inline void addKeyAndFillLights(Node& root) {
    auto key = Node::make("key");
    key->setLight(Light::make(Light::Type::Directional));
    key->setPosition({1, 2, 3});
    key->look({0, 0, 0});
    root.addChildNode(key);
    auto fill = Node::make("fill");
    auto ambient = Light::make(Light::Type::Ambient);
    ambient->intensity = 400;
    fill->setLight(ambient);
    root.addChildNode(fill);
}

}  // namespace pivora
