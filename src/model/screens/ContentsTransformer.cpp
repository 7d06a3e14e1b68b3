#include "model/screens/ContentsTransformer.h"

#include "platform/foundation/Log.h"

#include <glm/gtc/matrix_transform.hpp>


namespace pivora {

namespace {

std::string number(const std::optional<double>& value) { return shortestDoubleText(value.value_or(-1.0)); }

}  // namespace

const DeviceScreenLayout* ContentsTransformer::activeLayout() const {
    if (explicitLayout) return &*explicitLayout;
    if (videoLayout) return &*videoLayout;
    return nullptr;
}

void ContentsTransformer::resetOverrides() {
    rotationDegrees.reset();
    scaleX.reset();
    scaleY.reset();
    offsetY.reset();
    baseTranslateY.reset();
}

glm::mat4 ContentsTransformer::contentsTransform() const {
    if (const auto* layout = activeLayout()) return layout->contentsTransform(samplingRect, offsetY.value_or(0));
    glm::mat4 m(1.0f);
    if (scaleX) m = scaleOffsetTransform(*scaleX, 1, 0, 0) * m;
    if (scaleY) m = scaleOffsetTransform(1, *scaleY, 0, 0) * m;
    if (baseTranslateY) m = scaleOffsetTransform(1, 1, 0, *baseTranslateY) * m;
    if (offsetY) m = scaleOffsetTransform(1, 1, 0, *offsetY) * m;
    if (offsetX) m = scaleOffsetTransform(1, 1, *offsetX, 0) * m;
    if (rotationDegrees)
        m = glm::rotate(glm::mat4(1.0f), float(*rotationDegrees * 3.141592653589793 / 180), glm::vec3(0, 0, 1)) * m;
    if (samplingRect) m = scaleOffsetTransform(samplingRect->width(), samplingRect->height(), samplingRect->minX(), samplingRect->minY()) * m;
    return m;
}

std::string ContentsTransformer::summary() const {
    return "ct: rot: " + number(rotationDegrees) + ", scalex: " + number(scaleX) + ", scaleY: " + number(scaleY) +
           ", offsetY: " + number(offsetY) + ", offsetX: " + number(offsetX);
}

ContentsTransformer& ContentsTransformer::rotation(double degrees) {
    rotationDegrees = degrees;
    return *this;
}
ContentsTransformer& ContentsTransformer::setScaleX(std::optional<double> value) {
    if (value) scaleX = value;
    return *this;
}
ContentsTransformer& ContentsTransformer::setScaleY(std::optional<double> value) {
    if (value) scaleY = value;
    return *this;
}
ContentsTransformer& ContentsTransformer::setOffsetY(std::optional<double> value) {
    if (value) offsetY = value;
    return *this;
}
ContentsTransformer& ContentsTransformer::setBaseTranslateY(std::optional<double> value) {
    if (value) baseTranslateY = value;
    return *this;
}
ContentsTransformer& ContentsTransformer::setOffsetX(std::optional<double> value) {
    if (value) offsetX = value;
    return *this;
}

}  // namespace pivora
