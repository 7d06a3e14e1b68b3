#include "platform/scenegraph/Animation.h"

#include "platform/scenegraph/Transaction.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

namespace pivora {

AnimationValue interpolate(const AnimationValue& a, const AnimationValue& b, double t) {
    if (a.index() != b.index()) return a;
    const float tf = float(t);
    return std::visit(
        [&](const auto& va) -> AnimationValue {
            using T = std::decay_t<decltype(va)>;
            const T& vb = std::get<T>(b);
            if constexpr (std::is_same_v<T, double>) {
                return va + (vb - va) * t;
            } else if constexpr (std::is_same_v<T, glm::quat>) {
                return glm::slerp(va, vb, tf);
            } else if constexpr (std::is_same_v<T, glm::mat4>) {
                glm::mat4 r;
                for (int c = 0; c < 4; ++c) r[c] = va[c] + (vb[c] - va[c]) * tf;
                return r;
            } else {
                return va + (vb - va) * tf;
            }
        },
        a);
}

double Animation::activeDuration() const {
    const double cycles = repeatCount > 0 ? repeatCount : 1;
    const double d = std::max(duration, 0.0) * (autoreverses ? 2 : 1);
    if (std::isinf(cycles)) return d > 0 ? INFINITY : 0;
    return d * cycles;
}

void Animation::evaluate(double time, std::vector<AnimatedValue>& out) const {
    const double local = time - beginTime;
    if (local < 0) {
        if (fillsBackward) evaluateAtFraction(0, out);
        return;
    }
    const double active = activeDuration();
    if (duration <= 0 || local >= active) {
        if (!(fillsForward || appliedOnCompletion)) return;
        // The end of the last cycle: forwards 1, or 0 when the cycle autoreverses.
        evaluateAtFraction(autoreverses ? 0 : 1, out);
        return;
    }
    const double cycleLength = duration * (autoreverses ? 2 : 1);
    double inCycle = std::fmod(local, cycleLength);
    double fraction = inCycle / duration;
    if (autoreverses && fraction > 1) fraction = 2 - fraction;
    evaluateAtFraction(std::clamp(fraction, 0.0, 1.0), out);
}

std::optional<AnimationValue> KeyframeAnimation::valueAtFraction(double f) const {
    const size_t n = values.size();
    if (n == 0) return std::nullopt;
    if (n == 1) return values[0];
    auto keyTime = [&](size_t i) {
        if (keyTimes.size() == n) return keyTimes[i];
        return double(i) / double(n - 1);
    };
    // The last key whose time is at or before f: equal key times make a jump to the later value.
    if (f < keyTime(0)) return values[0];
    size_t i = 0;
    for (size_t k = 0; k < n; ++k) {
        if (keyTime(k) <= f) i = k; else break;
    }
    if (i >= n - 1) return values[n - 1];
    const double t0 = keyTime(i), t1 = keyTime(i + 1);
    if (calculationMode == CalculationMode::Discrete) return values[i];
    if (t1 <= t0) return values[i + 1];
    double u = (f - t0) / (t1 - t0);
    if (i < timingFunctions.size()) u = timingFunctions[i].value(u);
    return interpolate(values[i], values[i + 1], u);
}

std::shared_ptr<Animation> KeyframeAnimation::copy() const {
    return std::make_shared<KeyframeAnimation>(*this);
}

void KeyframeAnimation::evaluateAtFraction(double fraction, std::vector<AnimatedValue>& out) const {
    if (auto v = valueAtFraction(fraction)) out.push_back({&keyPath, std::move(*v), nullptr});
}

std::shared_ptr<Animation> AnimationGroup::copy() const {
    auto g = std::make_shared<AnimationGroup>(*this);
    for (auto& a : g->animations) a = a ? a->copy() : nullptr;
    return g;
}

void AnimationGroup::evaluateAtFraction(double fraction, std::vector<AnimatedValue>& out) const {
    const double t = fraction * duration;
    for (const auto& a : animations) {
        if (a) a->evaluate(t, out);
    }
}

AnimationPlayer::AnimationPlayer(std::shared_ptr<Animation> animation) : m_animation(std::move(animation)) {}

void AnimationPlayer::play() {
    std::lock_guard lock(m_mutex);
    m_playing = true;
    m_paused = false;
    m_startClock = Transaction::animationClock();
}

void AnimationPlayer::stop() {
    std::lock_guard lock(m_mutex);
    m_playing = false;
}

bool AnimationPlayer::isPlaying() const {
    std::lock_guard lock(m_mutex);
    return m_playing;
}

void AnimationPlayer::setPaused(bool paused) {
    std::lock_guard lock(m_mutex);
    m_paused = paused;
}

bool AnimationPlayer::isPaused() const {
    std::lock_guard lock(m_mutex);
    return m_paused;
}

void AnimationPlayer::setSpeed(double speed) {
    std::lock_guard lock(m_mutex);
    m_speed = speed;
}

double AnimationPlayer::speed() const {
    std::lock_guard lock(m_mutex);
    return m_speed;
}

double AnimationPlayer::localTime(double sceneTime, double clockTime) const {
    if (m_paused) return m_lastLocalTime;
    const double base = m_animation->usesSceneTimeBase ? sceneTime : clockTime - m_startClock;
    m_lastLocalTime = base * m_speed;
    return m_lastLocalTime;
}

void AnimationPlayer::evaluate(double sceneTime, double clockTime, std::vector<AnimatedValue>& out) const {
    if (!m_animation) return;
    std::lock_guard lock(m_mutex);
    if (!m_playing) return;
    const size_t first = out.size();
    m_animation->evaluate(localTime(sceneTime, clockTime), out);
    // Another thread may drop the animation while the caller still reads the key paths.
    for (size_t i = first; i < out.size(); ++i) out[i].owner = m_animation;
}

Animatable::Animatable(const Animatable& other) {
    std::lock_guard lock(other.m_animationMutex);
    m_players = other.m_players;
}

Animatable& Animatable::operator=(const Animatable& other) {
    if (this == &other) return *this;
    std::scoped_lock lock(m_animationMutex, other.m_animationMutex);
    m_players = other.m_players;
    return *this;
}

void Animatable::addAnimationPlayer(std::shared_ptr<AnimationPlayer> player, const std::string& key) {
    if (!player) return;
    std::lock_guard lock(m_animationMutex);
    std::erase_if(m_players, [&](const auto& p) { return p.first == key; });
    m_players.emplace_back(key, std::move(player));
}

std::shared_ptr<AnimationPlayer> Animatable::addAnimation(std::shared_ptr<Animation> animation, const std::string& key) {
    auto player = AnimationPlayer::make(std::move(animation));
    player->play();
    addAnimationPlayer(player, key);
    return player;
}

std::shared_ptr<AnimationPlayer> Animatable::animationPlayer(const std::string& key) const {
    std::lock_guard lock(m_animationMutex);
    for (const auto& p : m_players)
        if (p.first == key) return p.second;
    return nullptr;
}

void Animatable::removeAnimation(const std::string& key) {
    std::lock_guard lock(m_animationMutex);
    std::erase_if(m_players, [&](const auto& p) { return p.first == key; });
}

void Animatable::removeAllAnimations() {
    std::lock_guard lock(m_animationMutex);
    m_players.clear();
}

std::vector<std::string> Animatable::animationKeys() const {
    std::lock_guard lock(m_animationMutex);
    std::vector<std::string> keys;
    keys.reserve(m_players.size());
    for (const auto& p : m_players) keys.push_back(p.first);
    return keys;
}

bool Animatable::hasAnimations() const {
    std::lock_guard lock(m_animationMutex);
    return !m_players.empty();
}

std::vector<AnimatedValue> Animatable::animatedValues(double sceneTime) const {
    std::vector<AnimatedValue> out;
    std::lock_guard lock(m_animationMutex);
    if (m_players.empty()) return out;
    const double clock = Transaction::animationClock();
    for (const auto& p : m_players) p.second->evaluate(sceneTime, clock, out);
    return out;
}

namespace {

int componentIndex(char c) {
    switch (c) {
    case 'x': return 0;
    case 'y': return 1;
    case 'z': return 2;
    case 'w': return 3;
    default: return -1;
    }
}

std::optional<double> scalarOf(const AnimationValue& v) {
    if (const double* d = std::get_if<double>(&v)) return *d;
    return std::nullopt;
}

}  // namespace

bool applyAnimatedVec3(glm::vec3& target, const std::string& property, const std::string& keyPath,
                       const AnimationValue& value) {
    if (keyPath.compare(0, property.size(), property) != 0) return false;
    if (keyPath.size() == property.size()) {
        if (const glm::vec3* v = std::get_if<glm::vec3>(&value)) {
            target = *v;
            return true;
        }
        if (const glm::vec4* v = std::get_if<glm::vec4>(&value)) {
            target = glm::vec3(*v);
            return true;
        }
        return false;
    }
    if (keyPath.size() != property.size() + 2 || keyPath[property.size()] != '.') return false;
    const int i = componentIndex(keyPath.back());
    const auto s = scalarOf(value);
    if (i < 0 || i > 2 || !s) return false;
    target[i] = float(*s);
    return true;
}

bool applyAnimatedScalar(double& target, const std::string& property, const std::string& keyPath,
                         const AnimationValue& value) {
    if (keyPath != property) return false;
    const auto s = scalarOf(value);
    if (!s) return false;
    target = *s;
    return true;
}

}  // namespace pivora
