#include "platform/scenegraph/Skinning.h"

#include "platform/scenegraph/Node.h"

#include <cstdio>

namespace pivora {

std::vector<std::shared_ptr<Node>> Skinner::bones() const {
    std::vector<std::shared_ptr<Node>> out;
    out.reserve(m_bones.size());
    for (const auto& b : m_bones) out.push_back(b.lock());
    return out;
}

void Skinner::setBones(const std::vector<std::shared_ptr<Node>>& bones) {
    m_bones.assign(bones.begin(), bones.end());
}

std::vector<glm::vec3> Skinner::deformedPositions(const Node& skinnedNode, double sceneTime) const {
    std::vector<glm::vec3> base;
    const Geometry* g = baseGeometry ? baseGeometry.get() : skinnedNode.geometry().get();
    if (!g) return base;
    if (const GeometrySource* s = g->source(GeometrySemantic::Vertex)) {
        base.resize(s->vertexCount());
        for (size_t i = 0; i < base.size(); ++i) base[i] = s->vec3At(i);
    }
    const auto joints = bones();
    for (const auto& j : joints)
        if (!j) return base;
    if (joints.empty() || boneWeights.vertexCount() < base.size() || boneIndices.vertexCount() < base.size())
        return base;

    // Joint matrices in the skinned node's space: inverse(node world) · joint world · inverse bind,
    // applied to the mesh as it was bound.
    const glm::mat4 toNode = glm::inverse(skinnedNode.presentationWorldTransform(sceneTime));
    std::vector<glm::mat4> jointMatrices(joints.size());
    for (size_t k = 0; k < joints.size(); ++k) {
        const glm::mat4 inverseBind = k < boneInverseBindTransforms.size() ? boneInverseBindTransforms[k] : glm::mat4(1.0f);
        jointMatrices[k] = toNode * joints[k]->presentationWorldTransform(sceneTime) * inverseBind *
                           baseGeometryBindTransform;
    }
    std::vector<glm::vec3> out(base.size());
    for (size_t i = 0; i < base.size(); ++i) {
        const glm::vec4 w = boneWeights.vec4At(i);
        const glm::vec4 idx = boneIndices.vec4At(i);
        glm::vec4 acc(0);
        float total = 0;
        for (int c = 0; c < std::min(4, boneWeights.componentCount); ++c) {
            const int j = int(idx[c]);
            if (w[c] <= 0 || j < 0 || size_t(j) >= jointMatrices.size()) continue;
            acc += w[c] * (jointMatrices[size_t(j)] * glm::vec4(base[i], 1));
            total += w[c];
        }
        out[i] = total > 0 ? glm::vec3(acc) / total : base[i];
    }
    return out;
}

std::vector<double> Morpher::presentationWeights(double sceneTime) const {
    std::vector<double> w = weights;
    w.resize(targets.size(), 0.0);
    for (const auto& v : animatedValues(sceneTime)) {
        unsigned index = 0;
        if (std::sscanf(v.keyPath->c_str(), "weights[%u]", &index) == 1 && index < w.size()) {
            if (auto d = std::get_if<double>(&v.value)) w[index] = *d;
        }
    }
    return w;
}

std::vector<glm::vec3> Morpher::morphedPositions(const Geometry& base, double sceneTime) const {
    std::vector<glm::vec3> out;
    const GeometrySource* s = base.source(GeometrySemantic::Vertex);
    if (!s) return out;
    out.resize(s->vertexCount());
    for (size_t i = 0; i < out.size(); ++i) out[i] = s->vec3At(i);
    const std::vector<double> w = presentationWeights(sceneTime);
    double sum = 0;
    for (double x : w) sum += x;
    std::vector<glm::vec3> result = out;
    if (calculationMode == CalculationMode::Normalized && sum > 0) {
        // Normalised: the base counts with weight 1 − Σw and each target with its weight.
        for (auto& p : result) p *= float(1 - sum);
    }
    for (size_t t = 0; t < targets.size(); ++t) {
        if (!targets[t] || w[t] == 0) continue;
        const GeometrySource* ts = targets[t]->source(GeometrySemantic::Vertex);
        if (!ts) continue;
        const size_t n = std::min(out.size(), ts->vertexCount());
        // Normalised targets hold whole positions (the base was scaled down above); additive
        // targets hold offsets from the base. Either way each adds its weighted positions.
        for (size_t i = 0; i < n; ++i) result[i] += float(w[t]) * ts->vec3At(i);
    }
    return result;
}

}  // namespace pivora
