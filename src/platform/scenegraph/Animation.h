// Keyframe animations and the players that attach them to scene objects.
//
// An `Animation` describes how one or more key paths ("position.x", "eulerAngles", "focusDistance",
// "contentsTransform", ...) change over its duration. An `AnimationPlayer` runs one animation on one
// target (`Animatable`: a node, camera, light or material property), which holds its players under
// string keys. Nothing here runs on a clock of its own: every value is evaluated against an explicit
// time that the caller passes in (the scene time that the canvas or a renderer is showing). Players
// whose animation uses the scene time base read that time directly; the others run on the animation
// clock of Transaction.h, from the moment they were played.
//
// Animations and players are reference types made with std::make_shared. Animations are treated as
// immutable once a player holds them; build a new one to change it.
#pragma once

#include "platform/archive/KeyedCodable.h"
#include "platform/scenegraph/TimingFunction.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace pivora {

// A value an animation can carry. Scalars are double; vectors are glm floats; orientations are
// quaternions (interpolated by slerp); matrices interpolate element by element.
using AnimationValue = std::variant<double, glm::vec2, glm::vec3, glm::vec4, glm::quat, glm::mat4>;

// Linear interpolation between two values of the same kind (a kind mismatch gives `a`).
AnimationValue interpolate(const AnimationValue& a, const AnimationValue& b, double t);

class Animation;

// One animated key path and its value at a time.
struct AnimatedValue {
    const std::string* keyPath = nullptr;  // owned by the animation, which `owner` keeps alive
    AnimationValue value;
    std::shared_ptr<const Animation> owner;
};

class Animation : public KeyedCodable {
public:
    ~Animation() override = default;

    double duration = 0.25;        // seconds of one cycle
    double beginTime = 0;          // start on the player's time line, seconds
    double repeatCount = 1;        // cycles; values <= 0 count as 1; infinity repeats for ever
    bool autoreverses = false;     // each cycle runs forwards then backwards
    bool fillsBackward = false;    // before beginTime the first value applies
    bool fillsForward = false;     // after the end the last value applies
    bool removedOnCompletion = true;
    bool appliedOnCompletion = false;  // after the end the last value applies (as fillsForward)
    bool usesSceneTimeBase = false;    // run on the scene time passed in, not the animation clock

    // Appends the values the animation gives at `time` on the player's time line; appends nothing
    // when it has no effect at that time (before its start, or after its end without a fill).
    void evaluate(double time, std::vector<AnimatedValue>& out) const;

    // The length from beginTime to the end of the last cycle (infinite for endless repeats).
    double activeDuration() const;

    virtual std::shared_ptr<Animation> copy() const = 0;

    // Values at a fraction of one cycle (0...1), the timing already resolved.
    virtual void evaluateAtFraction(double fraction, std::vector<AnimatedValue>& out) const = 0;
    // Keyed-archive form (SceneArchive.cpp); classes registered by registerSceneArchiveClasses().
    void encodeWithCoder(KeyedArchiveEncoder& coder) override;
    void initWithCoder(KeyedUnarchiver& coder) override;

protected:
    Animation() = default;
    Animation(const Animation&) = default;
    Animation& operator=(const Animation&) = default;
};

// Values at key times with one timing curve per interval between neighbouring keys.
class KeyframeAnimation : public Animation {
public:
    enum class CalculationMode { Linear, Discrete };

    KeyframeAnimation() = default;
    explicit KeyframeAnimation(std::string keyPath) : keyPath(std::move(keyPath)) {}

    std::string keyPath;
    std::vector<AnimationValue> values;
    // Fractions of the duration in [0, 1], one per value, not decreasing. Empty: evenly spaced.
    // Two equal key times make a jump: at that time the later value applies.
    std::vector<double> keyTimes;
    // Curve of the interval from key i to key i+1; missing entries are linear.
    std::vector<TimingFunction> timingFunctions;
    CalculationMode calculationMode = CalculationMode::Linear;

    // The value at a fraction of the duration (no fill or repeat logic); nullopt without values.
    std::optional<AnimationValue> valueAtFraction(double fraction) const;

    std::shared_ptr<Animation> copy() const override;
    void evaluateAtFraction(double fraction, std::vector<AnimatedValue>& out) const override;
    void encodeWithCoder(KeyedArchiveEncoder& coder) override;
    void initWithCoder(KeyedUnarchiver& coder) override;
};

// Several animations on one time line; each child's times are relative to the group's start and
// the group clips them to its own duration.
class AnimationGroup : public Animation {
public:
    std::vector<std::shared_ptr<Animation>> animations;

    std::shared_ptr<Animation> copy() const override;
    void evaluateAtFraction(double fraction, std::vector<AnimatedValue>& out) const override;
    void encodeWithCoder(KeyedArchiveEncoder& coder) override;
    void initWithCoder(KeyedUnarchiver& coder) override;
};

// Runs one animation on a target. A new player is stopped; play() starts it.
class AnimationPlayer {
public:
    explicit AnimationPlayer(std::shared_ptr<Animation> animation);
    static std::shared_ptr<AnimationPlayer> make(std::shared_ptr<Animation> animation) {
        return std::make_shared<AnimationPlayer>(std::move(animation));
    }

    const std::shared_ptr<Animation>& animation() const { return m_animation; }

    void play();
    void stop();
    bool isPlaying() const;
    // A paused player holds the value of the time it was last evaluated at.
    void setPaused(bool paused);
    bool isPaused() const;
    void setSpeed(double speed);
    double speed() const;

    // Appends the player's values at `sceneTime`; nothing while stopped. `clockTime` is the
    // animation clock for animations that do not use the scene time base.
    void evaluate(double sceneTime, double clockTime, std::vector<AnimatedValue>& out) const;

private:
    double localTime(double sceneTime, double clockTime) const;

    std::shared_ptr<Animation> m_animation;
    mutable std::mutex m_mutex;
    bool m_playing = false;
    bool m_paused = false;
    double m_speed = 1;
    double m_startClock = 0;
    mutable double m_lastLocalTime = 0;
};

// A scene object that holds animation players under string keys, in the order they were added.
class Animatable {
public:
    virtual ~Animatable() = default;

    // Removes any player under the key, then stores this one (it keeps its play state).
    void addAnimationPlayer(std::shared_ptr<AnimationPlayer> player, const std::string& key);
    // Wraps the animation in a new player, stores it and plays it; returns the player.
    std::shared_ptr<AnimationPlayer> addAnimation(std::shared_ptr<Animation> animation, const std::string& key);
    std::shared_ptr<AnimationPlayer> animationPlayer(const std::string& key) const;
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    std::vector<std::string> animationKeys() const;
    bool hasAnimations() const;

    // Every value that the playing players give at `sceneTime`, in player order (later players
    // override earlier ones on the same key path).
    std::vector<AnimatedValue> animatedValues(double sceneTime) const;

    // Writes and reads the players (animation, play state, speed) under "animations".
    void encodeAnimations(KeyedArchiveEncoder& coder) const;
    void decodeAnimations(KeyedUnarchiver& coder);

protected:
    Animatable() = default;
    // Copies share the players; callers that want a clean copy call
    // removeAllAnimations on it.
    Animatable(const Animatable& other);
    Animatable& operator=(const Animatable& other);

private:
    mutable std::mutex m_animationMutex;
    std::vector<std::pair<std::string, std::shared_ptr<AnimationPlayer>>> m_players;
};

// Helpers for applying animated values to vector properties addressed as "name" or "name.x".
// Returns true when keyPath names the property (or one of its components) and the value applied.
bool applyAnimatedVec3(glm::vec3& target, const std::string& property, const std::string& keyPath,
                       const AnimationValue& value);
bool applyAnimatedScalar(double& target, const std::string& property, const std::string& keyPath,
                         const AnimationValue& value);

}  // namespace pivora
