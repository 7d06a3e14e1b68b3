// Keyed-archive forms of the timeline's objects: easings ("Pivora.Easing"), property timings
// ("TimelinePropertyTiming", formerly "Pivora.TimelinePropertyTiming"), camera keyframes
// ("Pivora.Keyframe") and device transform units ("Pivora.DeviceTransformAnimationUnit", formerly
// "Pivora.DeviceKeyframe"), plus the timing curves they carry ("Pivora.TimingFunction", also read
// where older archives name it "CAMediaTimingFunction").
//
// The objects themselves stay free of the archive layer; these functions turn them into archive
// values and back. Call `registerTimelineArchiveClasses()` once before reading an archive that may
// hold them (writing registers them itself). Reading a keyframe fails (pivora::Error out of the
// unarchiver) when its "duration" or one of its required pose keys is missing or unusable; every
// other key falls back to its default.
#pragma once

#include "platform/archive/ArchiveValue.h"
#include "timeline/DeviceTransformAnimationUnit.h"
#include "timeline/Easing.h"
#include "timeline/Keyframe.h"
#include "timeline/TimelinePropertyTiming.h"

#include <string>
#include <vector>

namespace pivora {

class KeyedUnarchiver;

void registerTimelineArchiveClasses();

// The value under `key` of the object being read, with the timeline's archived objects in it (alone
// or in lists and dictionaries); coded objects of any other class read as nothing. Pass the result to
// the functions below.
ArchiveValue decodeTimelineValue(KeyedUnarchiver& coder, const std::string& key);

ArchiveValue archiveValue(const EasingRef& easing);
// None when the value is not an archived easing.
EasingRef easingFromArchiveValue(const ArchiveValue& value);

ArchiveValue archiveValue(const TimelinePropertyTimingRef& timing);
TimelinePropertyTimingRef propertyTimingFromArchiveValue(const ArchiveValue& value);

ArchiveValue archiveValue(const KeyframeRef& keyframe);
KeyframeRef keyframeFromArchiveValue(const ArchiveValue& value);
// An array of keyframes; reading skips elements that are not keyframes.
ArchiveValue archiveValue(const std::vector<KeyframeRef>& keyframes);
std::vector<KeyframeRef> keyframesFromArchiveValue(const ArchiveValue& value);

ArchiveValue archiveValue(const DeviceTransformAnimationUnitRef& unit);
DeviceTransformAnimationUnitRef transformUnitFromArchiveValue(const ArchiveValue& value);
ArchiveValue archiveValue(const std::vector<DeviceTransformAnimationUnitRef>& units);
std::vector<DeviceTransformAnimationUnitRef> transformUnitsFromArchiveValue(const ArchiveValue& value);

// The sentence a damaged keyframe or unit reports through the unarchiver.
inline constexpr const char* kTimelineArchiveCorruptMessage = "The data couldn’t be read because it isn’t in the correct format.";

}  // namespace pivora
